#include "camera/recording/download_geometry.h"

#include <algorithm>

#include "Pixform.h"
#include "camera/frame_header.h"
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
constexpr uint32_t kP4Model = 19;
// Models whose row length stands in for the region width when the sensor variant word is above 1.
constexpr uint32_t kWideVariant = 1;
// The QV3 stores 10 bits of every 8-bit sample group as 5 bytes per 4.
constexpr uint32_t kQv3Model = 1;
// The TRMH variant of model 43 stores 10-bit samples.
constexpr uint32_t kTrmhModel = 43;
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

// How the J group's frame size is found, one rule per sensor layout; the rows
// below are the only place that names model codes.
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
enum class JBytes : uint8_t {
    J3Early,   // firmware above 66: 5c/4, depth 10; else c, depth 8
    Packed10,  // 5c/4
    Twelve,    // 3c/2, depth 12
    NewGen10,  // new generation 5c/4; else c, or h (DC + L) for the wide variant
    Hd10,      // 5c/4; HD ROI 0 or 1 sizes the frame from the plain region
    ByFormat,  // 9c/8, 5c/4 or c by format and depth
};

struct JRule {
    uint32_t model;
    uint32_t subMin, subMax;  // sub-models the row covers
    JSize size;
    JBytes bytes;
    bool hdRoi2Only = false;  // the size rule holds only with HD ROI 2 (J3 windows of sub-model 0, P3)
};
constexpr uint32_t kAnySub = 0xFFFFFFFFu;

// clang-format off
constexpr JRule kJRules[] = {
    {.model = 9,  .subMin = 0, .subMax = 0,       .size = JSize::J3ByIndex, .bytes = JBytes::J3Early, .hdRoi2Only = true},
    {.model = 9,  .subMin = 3, .subMax = 3,       .size = JSize::J3ByIndex, .bytes = JBytes::Packed10},
    {.model = 9,  .subMin = 1, .subMax = 2,       .size = JSize::J3S,       .bytes = JBytes::NewGen10},
    {.model = 9,  .subMin = 4, .subMax = kAnySub, .size = JSize::Unchanged, .bytes = JBytes::ByFormat},
    {.model = 10, .subMin = 0, .subMax = kAnySub, .size = JSize::Super1024, .bytes = JBytes::NewGen10},
    {.model = 11, .subMin = 0, .subMax = kAnySub, .size = JSize::P5ByIndex, .bytes = JBytes::Packed10},
    {.model = 18, .subMin = 0, .subMax = 2,       .size = JSize::J3ByIndex, .bytes = JBytes::Packed10, .hdRoi2Only = true},
    {.model = 18, .subMin = 3, .subMax = kAnySub, .size = JSize::J3S,       .bytes = JBytes::NewGen10},
    {.model = 19, .subMin = 0, .subMax = kAnySub, .size = JSize::Super1024, .bytes = JBytes::NewGen10},
    {.model = 20, .subMin = 0, .subMax = kAnySub, .size = JSize::P5ByIndex, .bytes = JBytes::Packed10},
    {.model = 21, .subMin = 0, .subMax = kAnySub, .size = JSize::J6,        .bytes = JBytes::Twelve},
    {.model = 22, .subMin = 0, .subMax = kAnySub, .size = JSize::J7,        .bytes = JBytes::Hd10},
    {.model = 23, .subMin = 0, .subMax = kAnySub, .size = JSize::J7,        .bytes = JBytes::Hd10},
    {.model = 24, .subMin = 0, .subMax = kAnySub, .size = JSize::J8,        .bytes = JBytes::Hd10},
    {.model = 25, .subMin = 0, .subMax = kAnySub, .size = JSize::J8,        .bytes = JBytes::Hd10},
    {.model = 26, .subMin = 0, .subMax = kAnySub, .size = JSize::Unchanged, .bytes = JBytes::ByFormat},
    {.model = 27, .subMin = 0, .subMax = kAnySub, .size = JSize::Z9,        .bytes = JBytes::Hd10},
    {.model = 28, .subMin = 0, .subMax = kAnySub, .size = JSize::Super1024, .bytes = JBytes::NewGen10},
    {.model = 29, .subMin = 0, .subMax = 0,       .size = JSize::P5ByIndex, .bytes = JBytes::Packed10},
    {.model = 29, .subMin = 1, .subMax = kAnySub, .size = JSize::Z5,        .bytes = JBytes::Packed10},
    {.model = 30, .subMin = 0, .subMax = 4,       .size = JSize::J10,       .bytes = JBytes::Hd10},
    {.model = 30, .subMin = 5, .subMax = 5,       .size = JSize::J10,       .bytes = JBytes::Packed10},
    {.model = 30, .subMin = 6, .subMax = kAnySub, .size = JSize::J10,       .bytes = JBytes::ByFormat},
    {.model = 31, .subMin = 0, .subMax = kAnySub, .size = JSize::Z7,        .bytes = JBytes::Hd10},
    {.model = 32, .subMin = 0, .subMax = kAnySub, .size = JSize::J8,        .bytes = JBytes::Hd10},
    {.model = 33, .subMin = 0, .subMax = kAnySub, .size = JSize::Super1024, .bytes = JBytes::NewGen10},
    {.model = 34, .subMin = 0, .subMax = kAnySub, .size = JSize::TR7,       .bytes = JBytes::Hd10},
    {.model = 35, .subMin = 0, .subMax = kAnySub, .size = JSize::TR7,       .bytes = JBytes::Hd10},
    {.model = 36, .subMin = 0, .subMax = kAnySub, .size = JSize::J10,       .bytes = JBytes::Packed10},
    {.model = 38, .subMin = 0, .subMax = kAnySub, .size = JSize::Z9Fixed,   .bytes = JBytes::Packed10},
    {.model = 39, .subMin = 0, .subMax = kAnySub, .size = JSize::Z9Fixed,   .bytes = JBytes::Packed10},
    {.model = 40, .subMin = 0, .subMax = kAnySub, .size = JSize::J3S,       .bytes = JBytes::NewGen10},
};
// clang-format on

JRule JRuleOf(const CameraView& cam) {
    for (const JRule& r : kJRules)
        if (r.model == cam.id.modelCode && cam.id.subModel >= r.subMin && cam.id.subModel <= r.subMax) return r;
    return {
        .model = cam.id.modelCode, .subMin = 0, .subMax = kAnySub, .size = JSize::Unchanged, .bytes = JBytes::ByFormat};
}

struct JFrame {
    uint64_t stride;  // c in bytes
    uint32_t frameSize;
    uint32_t depth;
    Size size;  // (w, h)
};

JFrame JGroupFrame(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    const JRule rule = JRuleOf(cam);
    const bool native = cam.RealSize();
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const Size b = Binned(S);
    const Size plain{b.width + dc, b.height + dr};
    const auto plusDark = [&](Size s) { return Size{s.width + dc, s.height + dr}; };
    const auto plusDc = [&](Size s) { return Size{s.width + dc, s.height}; };
    Size s = plain;
    switch (rule.size) {
    case JSize::Unchanged: break;
    case JSize::J6: J6ResizedToRealSize(cam.id.newGen != 0, native, s.width, s.height, s.width, s.height); break;
    case JSize::P5ByIndex:
        if (!native && hd > 1) s = plusDc(P5Index(hd, b));
        break;
    case JSize::Z5: s = hd > 1 ? plusDc(Z5Index(hd, b)) : plusDc(native ? b : Z5Real(b)); break;
    case JSize::J3ByIndex:
        if ((!rule.hdRoi2Only || hd == 2) && !native) s = J3Index(hd, b);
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
    switch (rule.bytes) {
    case JBytes::J3Early:
        if (cam.id.firmware > kJ3PackedAfter)
            bytes = 5 * c / 4;
        else
            depth = 8;
        break;
    case JBytes::Packed10: bytes = 5 * c / 4; break;
    case JBytes::Twelve:
        bytes = 3 * c / 2;
        depth = 12;
        break;
    case JBytes::NewGen10:
        if (cam.id.newGen != 0)
            bytes = 5 * c / 4;
        else if (cam.file.nSensorVariant > kWideVariant)
            bytes = uint64_t{s.height} * (dc + cam.file.nMaxWidth);
        break;
    case JBytes::Hd10:
        bytes = 5 * c / 4;
        if (hd <= 1) s = plain;
        break;
    case JBytes::ByFormat:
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
    } else if (OneOf(S.nPixDepth, kTenBitDepths) && rule.size != JSize::J6) {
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
    const uint32_t model = cam.id.modelCode;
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
        Size s = b;
        if (cam.traits.roiFamily == RoiFamily::TR7M)
            s = TR7MReal(cam, b);
        else if (model != kTrmhModel)
            s = Z9Real(b);
        uint64_t stride = 5 * uint64_t{s.height} * (s.width + dc) / 4;
        if (cam.id.firmware >= kTrMiniFrameHeaderFirmware) stride += kFrameHeaderBytes;
        g.address = static_cast<int64_t>(start + uint64_t{frame} * stride);
        g.secondStep = stride;
        g.frameSize = R4K(2 * uint64_t{b.width} * b.height);
        g.pixelDepth = cam.TrmhFirmware() ? 10 : 12;
        g.width = s.width;
        g.height = s.height;
        break;
    }
    case DownloadFamily::LengthPrefixed: {
        const uint32_t w = model == kP4Model && cam.file.nSensorVariant > kWideVariant ? L : b.width;
        const uint64_t cnt = uint64_t{w + dc} * (b.height + dr);
        g.address = static_cast<int64_t>(start);
        if (frame != 0) {
            g.frameSize = frame;
        } else {
            const uint64_t x = Pack10(cnt) * S.nCmpRatio / 100;
            const uint32_t fill = cam.id.firmware <= kPGroupAlignedLastFirmware ? kPGroupBlockBytes
                                  : model == kP4Model                           ? kPGroupJ4BlockPayload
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
        g.frameSize = model == kQv3Model ? R4K(cnt / 4 * 5) : R4K(cnt) / (S.bPlus != 0 ? 2 : 1);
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
