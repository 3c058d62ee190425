// Legend (download_geometry.h names the quantities): S the settings record;
// b the binned region; dc, dr the dark columns and rows; hd the HD ROI index;
// L the sensor's row length; s a frame's size as stored, c its samples, w its
// width where the sensor variant widens it; x the compressed bytes of a
// length-prefixed frame; t the frame argument, doubled for a pair; g the
// geometry being filled; j a J-group frame; n a count of 10-bit samples;
// R4K(x) x raised to a multiple of 4096.
#include "camera/recording/download_geometry.h"

#include <algorithm>

#include "Pixform.h"
#include "camera/frame_header.h"
#include "camera/models/interface_types.h"
#include "camera/p_group_blocks.h"
#include "camera/recorded_frame.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

constexpr uint32_t kRecordAlign = 4096;
constexpr uint32_t R4K(uint64_t x) {
    return static_cast<uint32_t>((x + kRecordAlign - 1) / kRecordAlign * kRecordAlign);
}
// Bytes of n 10-bit samples.
constexpr uint64_t Pack10(uint64_t n) { return (10 * n + 7) / 8; }

// A KF or BN frame carries its 1024-byte metadata block.
constexpr uint32_t kTextFrameExtra = 1024;
// Firmware from which the cameras pipeline single reads: the J family after 123,
// the new-generation P and Z cameras after 153, the TR-M cameras after 196.
constexpr uint32_t kJPipelinedAfter = 123;
constexpr uint32_t kZPipelinedAfter = 153;
constexpr uint32_t kTrMiniPipelinedAfter = 196;
// Above this sensor variant word the row length stands in for the region width.
constexpr uint32_t kWideVariant = 1;

DownloadFamily FamilyOf(const CameraView& cam) {
    if (StoresJGroupFrames(cam)) return DownloadFamily::JGroup;
    switch (cam.traits.group) {
    case ModelGroup::KF:
    case ModelGroup::BN: return DownloadFamily::Text;
    case ModelGroup::PciX: return DownloadFamily::PciX;
    case ModelGroup::P: return DownloadFamily::LengthPrefixed;
    case ModelGroup::Z: return cam.traits.trMini ? DownloadFamily::TrMini : DownloadFamily::Oldest;
    case ModelGroup::J:
    case ModelGroup::RegisterWord:
    case ModelGroup::Other: break;
    }
    return DownloadFamily::Oldest;
}

bool Pipelined(const CameraView& cam, DownloadFamily family) {
    if (cam.FlashPlayer()) return false;
    const uint32_t fw = cam.id.firmware;
    if (family == DownloadFamily::TrMini) return fw > kTrMiniPipelinedAfter;
    if (family != DownloadFamily::JGroup || cam.file.Settings.nExpMode == 3) return false;
    if (cam.traits.group == ModelGroup::J) return fw > kJPipelinedAfter;
    if (cam.traits.group == ModelGroup::Z) return fw > kZPipelinedAfter;
    return false;
}

}  // namespace

uint32_t LengthPrefixedRecordBytes(uint32_t frameSize, uint32_t plus) {
    return R4K(uint64_t{frameSize} / (plus != 0 ? 2 : 1) + sizeof(uint32_t));
}

DownloadGeometry ComputeDownloadGeometry(const CameraView& cam, uint64_t start, uint32_t frame) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    const Size b = Binned(S);
    const uint32_t dc = cam.darkCols, dr = cam.darkRows;
    const uint32_t L = cam.file.nMaxWidth;
    const bool pair = S.nExpMode == 3;
    DownloadGeometry g;
    // The families that convert nothing send the binned region.
    g.width = b.width;
    g.height = b.height;
    g.family = FamilyOf(cam);
    g.pipelined = Pipelined(cam, g.family);
    switch (g.family) {
    case DownloadFamily::Text:
        g.byFrameNumber = true;
        g.address = frame;
        g.frameSize = R4K(uint64_t{b.width} * b.height + kTextFrameExtra);
        g.pixelDepth = 8;
        g.synchronous = true;
        g.pairsSupported = false;
        break;
    case DownloadFamily::TrMini: {
        // The TRMH body has no resizer: its frame is the binned region.
        const Size s = SensorWindow(cam, S, b);
        const uint64_t stride = TrMiniFrameBytes(cam, S, b);
        g.address = static_cast<int64_t>(start + uint64_t{frame} * stride);
        g.secondStep = stride;
        // Two bytes a pixel of the region, or the whole frame where its dark
        // columns make it longer: a record never cuts a frame short.
        g.frameSize = R4K(std::max(2 * uint64_t{b.width} * b.height, stride));
        g.pixelDepth = cam.TrmhFirmware() ? 10 : 12;
        g.width = s.width;
        g.height = s.height;
        break;
    }
    case DownloadFamily::LengthPrefixed: {
        // The P4, the family's 1024-wide sensor of the super-1024 mode, has its
        // own wide variant and packet fill.
        const bool p4 = cam.traits.resizeRoute == ResizeRoute::Super1024;
        const uint32_t w = p4 && cam.file.nSensorVariant > kWideVariant ? L : b.width;
        const uint64_t cnt = uint64_t{w + dc} * (b.height + dr);
        g.address = static_cast<int64_t>(start);
        if (frame != 0) {
            g.frameSize = frame;
        } else {
            const uint64_t x = Pack10(cnt) * S.nCmpRatio / 100;
            const uint32_t fill = cam.id.firmware <= kPGroupAlignedLastFirmware ? kPGroupBlockBytes
                                  : p4                                          ? kPGroupJ4BlockPayload
                                                                                : kPGroupBlockPayload;
            g.frameSize = static_cast<uint32_t>((x + fill - 1) / fill * kPGroupBlockBytes);
        }
        g.readBytes = static_cast<uint32_t>(2 * cnt / (S.bPlus != 0 ? 2 : 1));
        g.pixelDepth = 10;
        g.width = w;
        g.synchronous = true;
        g.pairsSupported = false;
        break;
    }
    case DownloadFamily::PciX:
        g.byFrameNumber = true;
        g.address = frame;
        g.frameSize = R4K(2 * uint64_t{b.width} * b.height);
        g.pixelDepth = 10;
        g.synchronous = true;
        g.pairsSupported = false;
        break;
    case DownloadFamily::Oldest: {
        const uint64_t t = pair ? 2 * uint64_t{frame} : frame;
        const uint64_t cnt = uint64_t{dc + L} * b.height;
        if (cam.traits.port == PortFamily::Grabber) {
            g.byFrameNumber = true;
            g.address = static_cast<int64_t>(t);
            g.secondStep = 1;
        } else {
            g.address = static_cast<int64_t>(start + t * cnt);
            g.secondStep = cnt;
        }
        // The QV3 stores 10-bit samples, 5 bytes per 4.
        g.frameSize = cam.traits.line == SensorLine::Qv3 ? R4K(cnt / 4 * 5) : R4K(cnt) / (S.bPlus != 0 ? 2 : 1);
        g.pixelDepth = 8;
        break;
    }
    case DownloadFamily::JGroup: {
        const JGroupFrame j = RecordedJGroupFrame(cam, S);
        const uint64_t t = pair ? 2 * uint64_t{frame} : frame;
        g.address = static_cast<int64_t>(start + t * j.stride);
        g.secondStep = j.stride;
        g.frameSize = j.frameSize;
        g.pixelDepth = j.pixelDepth;
        g.width = j.width;
        g.height = j.height;
        break;
    }
    }
    g.readBytes = std::max(g.readBytes, g.frameSize);
    return g;
}

DownloadLayout ComputeDownloadLayout(uint64_t storedFrameSize, uint32_t total, bool pipelined, uint64_t segmentBytes) {
    DownloadLayout layout;
    const uint64_t perSegment = storedFrameSize == 0 ? total : std::max<uint64_t>(1, segmentBytes / storedFrameSize);
    layout.framesPerSegment = static_cast<uint32_t>(std::min<uint64_t>(perSegment, 0xFFFFFFFFu));
    layout.segmented = layout.framesPerSegment < total;
    if (layout.segmented && pipelined)
        while (layout.framesPerSegment > 1 && total % layout.framesPerSegment == 1) --layout.framesPerSegment;
    return layout;
}
