// Legend (recorded_frame.h names the quantities): b the binned region; s the
// window being sized, c its samples; wh the samples of the window the record
// counts; hd the HD ROI index; v a value looked for in a list.
#include "camera/recorded_frame.h"

#include <algorithm>

#include "Pixform.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

constexpr uint32_t kRecordAlign = 4096;
constexpr uint32_t R4K(uint64_t x) {
    return static_cast<uint32_t>((x + kRecordAlign - 1) / kRecordAlign * kRecordAlign);
}
// Above this sensor variant word the row length stands in for the region width.
constexpr uint32_t kWideVariant = 1;
// Pixel depths of 8-bit samples and of 9-bit samples (the 10-bit ones are
// sizes::kTenBitDepths).
constexpr uint32_t kEightBitDepths[] = {8, 24};
constexpr uint32_t kNineBitDepths[] = {9, 27};
constexpr uint32_t kMonoFormats[] = {IMG_FMT_BGR48, IMG_FMT_MONO16};  // formats the J group stores by depth
// J3 windows: firmware above 66 packs the J3's samples.
constexpr uint32_t kJ3PackedAfter = 66;
using sizes::kSensor1016Width;
using sizes::kSuper1024Width;

template <size_t N>
bool OneOf(uint32_t v, const uint32_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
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

}  // namespace

bool StoresJGroupFrames(const CameraView& cam) {
    switch (cam.traits.group) {
    case ModelGroup::J: return true;
    case ModelGroup::P: return cam.id.newGen != 0;
    case ModelGroup::Z: return cam.id.newGen != 0 && !cam.traits.trMini;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::KF:
    case ModelGroup::BN:
    case ModelGroup::PciX: break;
    }
    return false;
}

JGroupFrame RecordedJGroupFrame(const CameraView& cam, const _CAMERA_SETTINGS& S) {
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
    return {.stride = bytes, .frameSize = frameSize, .pixelDepth = depth, .width = s.width, .height = s.height};
}
