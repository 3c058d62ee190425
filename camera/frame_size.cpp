// Bytes of one frame in the camera memory, for capacity, live buffer and disk
// streaming. Legend: S the settings record; W x H the frame's size (S's binned
// ROI, or the maximum size); full that size as a pair; dc, dr the camera's dark
// columns and rows; hd S's HD ROI index; B the transfer block; k the binning
// factor; fw the firmware version; rs real-size mode (sizes in sensor pixels);
// r, w the window a frame is recorded in; d the pixel depth; t a J4 frame's
// bytes before their alignment.
#include "camera/frame_size.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

// Capability bit 9 (product code F): the J4 sensor's frame carries 40 columns
// more at the full width, 64 more otherwise.
constexpr uint32_t kCapsWideJ4Frame = 1u << 9;
constexpr uint32_t kWideJ4FullWidthColumns = 40;
constexpr uint32_t kWideJ4Columns = 64;
using sizes::kSensor1016Width;
using sizes::kSuper1024Width;
// The J3 sensor's frames before the new generation align to 512 bytes; frames
// stored by pixel depth too.
constexpr uint32_t kOldJ3Align = 512;
constexpr uint32_t kDepthFrameAlign = 512;
// The J6 sensor: 12-bit samples, frames in 2048-byte blocks.
constexpr uint32_t kJ6SampleBits = 12;
constexpr uint32_t kJ6Block = 2048;
// Older TR firmware keeps the full output in the frames of record mode 2.
constexpr uint32_t kTrFullFrameLastFirmware = 179;
constexpr uint32_t kTrFullFrameRecMode = 2;

// Sample window of a new-generation camera played from a recording.
Size RecordedNewGenWindow(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const bool rs = cam.RealSize();
    const bool wideMemory = cam.id.memConfig > kLastNarrowMemoryConfig;
    const RoiFamily roi = cam.traits.roiFamily;
    const Size plain{full.width + dc, full.height + dr};
    switch (cam.traits.frame) {
    case FrameFamily::J6: {
        Size r = full;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), 0, full.width, full.height, r.width, r.height);
        return {r.width + dc, r.height + dr};
    }
    case FrameFamily::P5: {
        if (rs || hd <= 1) return plain;
        const Size r = P5Index(hd, full);
        return {r.width + dc, r.height};
    }
    case FrameFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, full) : SensorWindow(cam, S, full);
        return {r.width + dc, r.height};
    }
    case FrameFamily::J3SOrHd: {
        // The wide memory configurations keep the HD resizers' output.
        if (wideMemory && roi != RoiFamily::J3S) return plain;
        const Size r = SensorWindow(cam, S, full);
        return {r.width + dc, r.height + dr};
    }
    case FrameFamily::J3: return J3IndexRule(cam, S) ? J3Index(S.nHdRoi, full) : plain;
    case FrameFamily::Z10: {
        if (roi != RoiFamily::J10 || wideMemory) return plain;
        const Size r = hd > 1 ? J10Index(hd, full) : SensorWindow(cam, S, full);
        return {r.width + dc, r.height + dr};
    }
    case FrameFamily::Z7:
    case FrameFamily::Z9: {
        if (roi != RoiFamily::Z7 && roi != RoiFamily::Z9) return {full.width + dc, full.height};
        const Size r = wideMemory ? full : SensorWindow(cam, S, full);
        return {r.width + dc, r.height};
    }
    case FrameFamily::J4:
    case FrameFamily::Z10Fixed:
    case FrameFamily::Z16:
    case FrameFamily::Other: break;
    }
    return plain;
}

uint32_t RecordedNewGenFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const Size w = RecordedNewGenWindow(cam, S, full);
    return RoundUp(PackByDepth(w.width * w.height, S.nPixDepth), MemoryAlign(cam));
}

// Bytes of a frame stored by pixel depth: a third of a colour depth per sample.
uint32_t DepthFrameBytes(const _CAMERA_SETTINGS& S, Size full) {
    const uint32_t d = S.nPixDepth, W = full.width, H = full.height;
    const uint32_t bits = d > 16 ? W * H * (d / 3) : W * d * H;
    return RoundUp((bits + 7) / 8, kDepthFrameAlign);
}

uint32_t CameraFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const uint32_t fw = cam.id.firmware;
    const uint32_t maxW = cam.file.nMaxWidth;
    const uint32_t B = TransferBlock(cam);
    const bool rs = cam.RealSize(), newGen = cam.id.newGen != 0;
    const uint32_t W = full.width, H = full.height;
    const auto packed = [&](Size r) { return RoundUp(Ceil10(r.height * (r.width + dc)), B); };
    const auto window = [&] { return rs ? full : SensorWindow(cam, S, full); };

    switch (cam.traits.group) {
    case ModelGroup::KF:
    case ModelGroup::BN: return W * H;
    case ModelGroup::PciX: return cam.RawPlayer() ? RoundUp(2 * W * H, kPciXRecordedAlign) : (W + dc) * H;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord: return (dc + maxW) * H;
    case ModelGroup::J: break;
    case ModelGroup::P:
        if (newGen) break;
        if (cam.traits.frame == FrameFamily::J4)
            return PGroupBlocks(fw, Ceil10((dc + maxW) * (H + dr)), kPGroupJ4BlockPayload, B);
        return PGroupBlocks(fw, Ceil10(H * (W + dc)) * S.nCmpRatio / 100, kPGroupBlockPayload, B);
    case ModelGroup::Z:
        if (!newGen) return (dc + maxW) * H;
        break;
    }
    if (cam.traits.depthFrames) return DepthFrameBytes(S, full);
    switch (cam.traits.frame) {
    case FrameFamily::P5: return packed(!rs && hd > 1 ? P5Index(hd, full) : full);
    case FrameFamily::Z5: return packed(rs ? full : hd > 1 ? Z5Index(hd, full) : SensorWindow(cam, S, full));
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: {
        const Size r = rs ? full : hd > 1 ? J10Index(hd, full) : SensorWindow(cam, S, full);
        return RoundUp(Ceil10((r.width + dc) * (r.height + dr)), B);
    }
    case FrameFamily::Z7: {
        if (cam.traits.roiFamily == RoiFamily::Z7) return packed(window());
        // The TR cameras size their frames by the TR7 window, mini or not.
        const bool keep = rs || (fw <= kTrFullFrameLastFirmware && cam.file.Settings.nRecMode == kTrFullFrameRecMode);
        return packed(keep ? full : TR7Real(full));
    }
    case FrameFamily::Z9:
    case FrameFamily::Z16: return packed(window());
    case FrameFamily::J6: {
        Size r = full;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), W, H, r.width,
                            r.height);
        const uint32_t k = Binning(S);
        return RoundUp((r.width * r.height * kJ6SampleBits * k * k + 7) / 8, kJ6Block);
    }
    case FrameFamily::J3: {
        const Size r = !rs && J3IndexRule(cam, S) ? J3Index(hd, full) : full;
        return RoundUp(Ceil10(r.width * r.height), newGen ? B : kOldJ3Align);
    }
    case FrameFamily::J4: {
        if (!newGen) return RoundUp(cam.file.nSensorVariant <= 1 ? (W + dc) * H : (H + dr) * (dc + maxW), B);
        uint32_t t;
        if ((cam.id.capabilities & kCapsWideJ4Frame) != 0) {
            t = Ceil10((H + dr) * (W == maxW ? maxW + kWideJ4FullWidthColumns : W + kWideJ4Columns));
        } else {
            const bool super1024 = cam.file.bSuper1024 != 0 && !rs && W == kSensor1016Width;
            t = Ceil10((H + dr) * ((super1024 ? kSuper1024Width : W) + dc));
        }
        return RoundUp(t, B);
    }
    case FrameFamily::J3SOrHd: {
        // Aligned to the transfer block: the camera's, else 2048 on the J group
        // and 1280 on the others.
        const Size r = window();
        return RoundUp(Ceil10((r.width + dc) * (r.height + dr)), B);
    }
    case FrameFamily::Other: break;
    }
    return W * H;  // every new-family camera is covered above
}

}  // namespace

uint32_t ComputeFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, int fullSize) {
    const Size full = fullSize != 0 ? Size{cam.file.nMaxWidth, cam.file.nMaxHeight} : Binned(S);
    const uint32_t bytes =
        cam.id.newGen != 0 && cam.RawPlayer() ? RecordedNewGenFrameSize(cam, S, full) : CameraFrameSize(cam, S, full);
    return S.nExpMode == kExpModeExdr ? 2 * bytes : bytes;
}
