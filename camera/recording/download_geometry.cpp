// Legend (download_geometry.h names the quantities): S the settings record;
// b the binned region; dc, dr the dark columns and rows; hd the HD ROI index;
// L the sensor's row length; s a frame's size as stored, c its samples, w its
// width where the sensor variant widens it; x the compressed bytes of a
// length-prefixed frame; t the frame argument, doubled for a pair; g the
// geometry being filled; j a J-group frame; n a count of 10-bit samples;
// R4K(x) x raised to a multiple of 4096; v a model code looked for in a list.
#include "camera/recording/download_geometry.h"

#include <algorithm>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "camera/p_group_blocks.h"
#include "camera/roi_j6.h"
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
using sizes::kSensor1016Width;
using sizes::kSuper1024Width;
// Pixel depths of 8-bit samples, of 10-bit samples, of 9-bit samples.
constexpr uint32_t kEightBitDepths[] = {8, 24};
constexpr uint32_t kTenBitDepths[] = {9, 10, 27, 30};
constexpr uint32_t kNineBitDepths[] = {9, 27};
constexpr uint32_t kMonoFormats[] = {IMG_FMT_BGR48, IMG_FMT_MONO16};  // formats the J group stores by depth
// J3 windows: firmware above 66 packs the J3's samples.
constexpr uint32_t kJ3PackedAfter = 66;

template <size_t N>
bool OneOf(uint32_t v, const uint32_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

DownloadFamily FamilyOf(const CameraView& cam) {
    const bool newGen = cam.id.newGen != 0;
    switch (cam.traits.group) {
    case ModelGroup::KF:
    case ModelGroup::BN: return DownloadFamily::Text;
    case ModelGroup::PciX: return DownloadFamily::PciX;
    case ModelGroup::J: return DownloadFamily::JGroup;
    case ModelGroup::P: return newGen ? DownloadFamily::JGroup : DownloadFamily::LengthPrefixed;
    case ModelGroup::Z:
        if (cam.traits.trMini) return DownloadFamily::TrMini;
        return newGen ? DownloadFamily::JGroup : DownloadFamily::Oldest;
    case ModelGroup::RegisterWord:
    case ModelGroup::Other: break;
    }
    return DownloadFamily::Oldest;
}

// How the J group's frame size is found, one rule per sensor layout.
enum class JSize : uint8_t {
    Unchanged,  // (bW + DC, bH + DR)
    J6,
    P5ByIndex,  // not native and HD ROI > 1: P5 window plus DC
    Z5,
    J3ByIndex,  // not native: the J3 window, without dark columns or rows
    J3S,
    J7,
    J8,
    Super1024,
    J10,
    Z7,
    TR7,
    Z9,
    Z9Fixed,
};

// The size rule follows the camera's ROI family; the cameras without one that
// store the region as it is go by their frame family.
JSize JSizeOf(const CameraTraits& traits) {
    switch (traits.roiFamily) {
    case RoiFamily::J3: return JSize::J3ByIndex;
    case RoiFamily::J3S: return JSize::J3S;
    case RoiFamily::J7: return JSize::J7;
    case RoiFamily::J8: return JSize::J8;
    case RoiFamily::J4: return JSize::Super1024;
    case RoiFamily::P5: return JSize::P5ByIndex;
    case RoiFamily::J6: return JSize::J6;
    case RoiFamily::Z5: return JSize::Z5;
    case RoiFamily::J10: return JSize::J10;
    case RoiFamily::Z7: return JSize::Z7;
    case RoiFamily::TR7: return JSize::TR7;
    case RoiFamily::Z9: return JSize::Z9;
    case RoiFamily::TR7M:
    case RoiFamily::TR9M: return JSize::Unchanged;
    case RoiFamily::None: break;
    }
    switch (traits.frame) {
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: return JSize::J10;
    case FrameFamily::Z9:
    case FrameFamily::Z16: return JSize::Z9Fixed;
    case FrameFamily::Other:
    case FrameFamily::J3:
    case FrameFamily::J3SOrHd:
    case FrameFamily::J4:
    case FrameFamily::J6:
    case FrameFamily::P5:
    case FrameFamily::Z5:
    case FrameFamily::Z7: break;
    }
    return JSize::Unchanged;
}

struct JFrame {
    uint64_t stride;  // c in bytes
    uint32_t frameSize;
    uint32_t depth;
    Size size;  // (w, h)
};

JFrame JGroupFrame(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    const JSize size = JSizeOf(cam.traits);
    const bool native = cam.RealSize();
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const Size b = Binned(S);
    const Size plain{b.width + dc, b.height + dr};
    const auto plusDark = [&](Size s) { return Size{s.width + dc, s.height + dr}; };
    const auto plusDc = [&](Size s) { return Size{s.width + dc, s.height}; };
    Size s = plain;
    switch (size) {
    case JSize::Unchanged: break;
    case JSize::J6: J6ResizedToRealSize(cam.id.newGen != 0, native, s.width, s.height, s.width, s.height); break;
    case JSize::P5ByIndex:
        if (!native && hd > 1) s = plusDc(P5Index(hd, b));
        break;
    case JSize::Z5: s = hd > 1 ? plusDc(Z5Index(hd, b)) : plusDc(native ? b : Z5Real(b)); break;
    case JSize::J3ByIndex:
        // The J3 HD body takes its window by every index, the others only by index 2.
        if ((cam.traits.j3ByHdRoi || hd == 2) && !native) s = J3Index(hd, b);
        break;
    case JSize::J3S: s = plusDark(native ? b : J3SReal(b)); break;
    case JSize::J7: s = plusDark(native ? b : J7Rule(S, b)); break;
    case JSize::J8: s = plusDark(native ? b : J8Rule(S, b)); break;
    case JSize::Super1024:
        if (cam.file.bSuper1024 != 0 && !native)
            s.width = (b.width == kSensor1016Width ? kSuper1024Width : b.width) + dc;
        break;
    case JSize::J10:
        if (hd > 1)
            s = plusDark(J10Index(hd, b));
        else
            s = plusDark(cam.traits.roiFamily == RoiFamily::J10 && !native ? J10Real(b) : b);
        break;
    case JSize::Z7: s = plusDc(native ? b : Z7Real(b)); break;
    case JSize::TR7: s = plusDc(native ? b : TR7Real(b)); break;
    case JSize::Z9: s = plusDc(native ? b : Z9Real(b)); break;
    case JSize::Z9Fixed: s = plusDc(b); break;
    }

    const uint64_t c = uint64_t{s.width} * s.height;
    uint64_t bytes = c;
    uint32_t depth = 10;
    switch (cam.traits.downloadBytes) {
    case DownloadBytes::J3Early:
        if (cam.id.firmware > kJ3PackedAfter)
            bytes = 5 * c / 4;
        else
            depth = 8;
        break;
    case DownloadBytes::Packed10: bytes = 5 * c / 4; break;
    case DownloadBytes::Twelve:
        bytes = 3 * c / 2;
        depth = 12;
        break;
    case DownloadBytes::NewGen10:
        if (cam.id.newGen != 0)
            bytes = 5 * c / 4;
        else if (cam.file.nSensorVariant > kWideVariant)
            bytes = uint64_t{s.height} * (dc + cam.file.nMaxWidth);
        break;
    case DownloadBytes::Hd10:
        bytes = 5 * c / 4;
        if (hd <= 1) s = plain;
        break;
    case DownloadBytes::ByFormat:
        if (OneOf(S.nImgFormat, kMonoFormats)) bytes = OneOf(S.nPixDepth, kNineBitDepths) ? 9 * c / 8 : 5 * c / 4;
        break;
    }

    const uint64_t wh = uint64_t{s.width} * s.height;
    uint32_t frameSize;
    if (cam.id.newGen == 0 || cam.OwnCalibration()) {
        frameSize = R4K(bytes / (S.bPlus != 0 ? 2 : 1));
    } else if (S.nExpMode == 2 || S.nExpMode == 3) {
        frameSize = R4K(5 * wh / 4);
        depth = 10;
    } else if (OneOf(S.nPixDepth, kEightBitDepths)) {
        frameSize = R4K(wh);
        depth = 8;
    } else if (OneOf(S.nPixDepth, kTenBitDepths) && size != JSize::J6) {
        frameSize = R4K(5 * wh / 4);
        depth = 10;
    } else {
        frameSize = R4K(3 * wh / 2);
        depth = 12;
    }
    return {bytes, frameSize, depth, s};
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
        const JFrame j = JGroupFrame(cam);
        const uint64_t t = pair ? 2 * uint64_t{frame} : frame;
        g.address = static_cast<int64_t>(start + t * j.stride);
        g.secondStep = j.stride;
        g.frameSize = j.frameSize;
        g.pixelDepth = j.depth;
        g.width = j.size.width;
        g.height = j.size.height;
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
