// Bytes between two recorded frames in the camera memory, and in a recording
// played back (the raw-file player's memory configuration is the recording's
// raw format version). Legend: S the settings record; b S's binned ROI
// (W' x H'); e0 = W' x H'; dc, dr the camera's dark columns and rows; hd S's HD
// ROI index; mem the memory configuration; fw the firmware version; rs
// real-size mode (sizes in sensor pixels); r the window a frame is recorded
// in; w its width; k the binning factor.
#include <algorithm>

#include "camera/frame_header.h"
#include "camera/frame_size.h"
#include "camera/recorded_frame.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

// A camera that keeps and applies its own calibration (kCapsOwnCalibration)
// records its frames as packed 10-bit samples.
// Pixel depths of 8-bit samples (grey and colour), which the J6 sensor keeps as they are.
constexpr uint32_t kGrey8Depth = 8, kColour8Depth = 24;
// Memory configurations whose HD resizers store their output with its margins:
// up to 4, and for the J7 resizer from 2.
constexpr uint32_t kLastMarginMemoryConfig = 4;
constexpr uint32_t kFirstJ7MarginMemoryConfig = 2;
// The J6 sensor's 12-bit samples.
constexpr uint32_t kJ6SampleBits = 12;
using sizes::kSensor1016Width;
using sizes::kSuper1024Width;

// (h + dr) x 5 x (w + dc) / 4: a 10-bit frame with its dark rows and columns.
uint32_t Packed10WithDark(Size r, uint32_t dc, uint32_t dr) { return (r.height + dr) * 5 * (r.width + dc) / 4; }

// Samples of a frame of a new-generation camera played from a recording of an
// older raw format (the J group's), or of a camera the J group's rules do not
// place (any format).
uint32_t RecordedNewGenSamples(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const Size b = Binned(S);
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi, mem = cam.id.memConfig;
    const RoiFamily roi = cam.traits.roiFamily;
    const auto area = [](Size r) { return r.width * r.height; };
    switch (cam.traits.frame) {
    case FrameFamily::P5: {
        if (hd <= 1) return (b.width + dc) * b.height;
        const Size r = P5Index(hd, b);
        return (r.width + dc) * r.height;
    }
    case FrameFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, b) : SensorWindow(cam, S, b);
        return (r.width + dc) * r.height;
    }
    case FrameFamily::J4: {
        const uint32_t w = cam.file.bSuper1024 != 0 && b.width == kSensor1016Width ? kSuper1024Width : b.width;
        return (w + dc) * (b.height + dr);
    }
    case FrameFamily::J3SOrHd: {
        const bool j7 = roi == RoiFamily::J7;
        if (roi != RoiFamily::J3S && mem <= kLastMarginMemoryConfig && (!j7 || mem >= kFirstJ7MarginMemoryConfig)) {
            // The camera stores the resizer's output with its margins.
            uint32_t dx = 0, dy = 0, ox = 0, oy = 0;
            if (S.nHdZoom2R != 0) {
                if (j7)
                    J7ResizedToResizedDeltaX(S.nHdRoi, b.width, b.height, dx, dy, ox, oy);
                else
                    J8ResizedToResizedDeltaX(S.nHdRoi, b.width, b.height, dx, dy, ox, oy);
            } else {
                if (j7)
                    J7IndexToResizedDelta(S.nHdRoi, S.nHdZoom, dx, dy, ox, oy);
                else
                    J8IndexToResizedDelta(S.nHdRoi, S.nHdZoom, dx, dy, ox, oy);
            }
            return (b.width + dx) * (b.height + dy);
        }
        if (roi != RoiFamily::J3S && mem > kLastNarrowMemoryConfig) return (b.width + dc) * (b.height + dr);
        const Size r = SensorWindow(cam, S, b);
        return (r.width + dc) * (r.height + dr);
    }
    case FrameFamily::J6: {
        Size r = b;
        J6ResizedToRealSize(1, 0, b.width, b.height, r.width, r.height);
        return area(r);
    }
    case FrameFamily::J3: return area(J3IndexRule(cam, S) ? J3Index(hd, b) : b);
    case FrameFamily::Z10: {
        const Size r = hd > 1 ? J10Index(hd, b) : mem <= kLastNarrowMemoryConfig ? SensorWindow(cam, S, b) : b;
        return (r.width + dc) * (r.height + dr);
    }
    case FrameFamily::Z10Fixed: return (b.width + dc) * (b.height + dr);
    case FrameFamily::Z7:
    case FrameFamily::Z9:
    case FrameFamily::Z16: {
        if (roi == RoiFamily::Z7 || roi == RoiFamily::Z9) {
            const Size r = mem <= kLastNarrowMemoryConfig ? SensorWindow(cam, S, b) : b;
            return (r.width + dc) * r.height;
        }
        // The TR-M cameras store two bytes a pixel, or the whole frame where
        // its dark columns make it longer, as the download's records hold it.
        if (cam.traits.trMini) return std::max(2 * b.width * b.height, TrMiniFrameBytes(cam, S, b));
        return (b.width + dc) * b.height;
    }
    case FrameFamily::Other: break;
    }
    return area(b);
}

uint32_t RecordedNewGenSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t samples = RecordedNewGenSamples(cam, S);
    const uint32_t depth = S.nPixDepth;
    uint32_t bytes;
    if (cam.traits.frame == FrameFamily::J6 && depth != kGrey8Depth && depth != kColour8Depth)
        bytes = samples * 3 >> 1;
    else if (cam.traits.trMini)
        // The download stores a TR-M frame in a record of two bytes a pixel
        // whatever calibration the camera keeps: the player steps by that record.
        bytes = samples;
    else if ((cam.id.capabilities & kCapsOwnCalibration) != 0)
        bytes = samples * 5 >> 2;
    else
        bytes = PackByDepth(samples, depth);
    return RoundUp(bytes, MemoryAlign(cam));
}

// Bytes of E0 samples of depth bits each.
uint32_t DepthBytes(uint32_t e0, uint32_t depth) {
    if (depth >= 9 && depth <= 23) return (e0 * depth + 7) / 8;
    if (depth > 24) return (e0 * (depth / 3) + 7) / 8;
    return e0;
}

// Frame stride of every camera but a new-generation one played from a
// recording. done is set when the result skips the player's plus-mode step.
uint32_t CameraSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S, bool& done) {
    const Size b = Binned(S);
    const uint32_t e0 = b.width * b.height;
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi, fw = cam.id.firmware;
    const uint32_t maxW = cam.file.nMaxWidth, variant = cam.file.nSensorVariant;
    const bool rs = cam.RealSize(), newGen = cam.id.newGen != 0;
    const auto window = [&] { return rs ? b : SensorWindow(cam, S, b); };

    // A TR-M frame of either generation is downloaded into a record of two
    // bytes a pixel: the player steps by that record.
    if (cam.traits.trMini && cam.RawPlayer()) return 2 * e0;
    switch (cam.traits.group) {
    case ModelGroup::PciX:
        if (cam.RawPlayer()) return RoundUp(2 * e0, kPciXRecordedAlign);
        done = true;
        return (dc + b.width) * b.height;
    case ModelGroup::KF:
    case ModelGroup::BN: return e0;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z: break;
    }
    if (cam.traits.depthFrames) return DepthBytes(e0, S.nPixDepth);
    switch (cam.traits.frame) {
    case FrameFamily::J6: {
        Size r{S.nRoiWidth, S.nRoiHeight};
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), S.nRoiWidth,
                            S.nRoiHeight, r.width, r.height);
        const uint32_t k = Binning(S);
        return (r.width * r.height * kJ6SampleBits * k * k + 7) / 8;
    }
    case FrameFamily::P5: {
        if (!rs && hd > 1) {
            const Size r = P5Index(hd, b);
            return Ceil10((r.width + dc) * r.height);
        }
        return Ceil10(variant != 0 ? (b.width + dc) * b.height : e0);
    }
    case FrameFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, b) : window();
        return Ceil10(r.height * (r.width + dc));
    }
    case FrameFamily::J3: {
        if (cam.traits.group == ModelGroup::P && !newGen)
            return PGroupBlocks(fw, Ceil10(e0), kPGroupBlockPayload, kPGroupBlockBytes);
        const Size r = !rs && J3IndexRule(cam, S) ? J3Index(hd, b) : b;
        return Ceil10(r.width * r.height);
    }
    case FrameFamily::J3SOrHd: return Packed10WithDark(window(), dc, dr);
    case FrameFamily::J4: {
        if (newGen) {
            const bool super1024 = cam.file.bSuper1024 != 0 && !rs && S.nRoiWidth == kSensor1016Width;
            return (b.height + dr) * 5 * ((super1024 ? kSuper1024Width : b.width) + dc) / 4;
        }
        if (cam.traits.group == ModelGroup::P) {
            const uint32_t w = variant > 1 ? maxW + dc : b.width + dc;
            return PGroupBlocks(fw, (b.height + dr) * 5 * w / 4, kPGroupJ4BlockPayload, kPGroupBlockBytes);
        }
        return (b.height + dr) * (variant <= 1 ? b.width + dc : dc + maxW);
    }
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: return Packed10WithDark(hd > 1 ? J10Index(hd, b) : window(), dc, dr);
    case FrameFamily::Z7: {
        const Size r = window();
        const uint32_t bytes = Ceil10(r.height * (r.width + dc));
        return cam.traits.trMini && fw >= kTrMiniFrameHeaderFirmware ? bytes + kFrameHeaderBytes : bytes;
    }
    case FrameFamily::Z9:
    case FrameFamily::Z16: {
        const Size r = window();
        const uint32_t bytes = Ceil10(r.height * (r.width + dc));
        return cam.traits.trMini ? bytes + kFrameHeaderBytes : bytes;
    }
    case FrameFamily::Other: break;
    }
    return DepthBytes(e0, S.nPixDepth);  // the oldest families
}

}  // namespace

uint32_t ComputeFrameSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    if (cam.id.newGen != 0 && cam.RawPlayer()) {
        // The recordings of the download's own raw format: each frame a
        // record of its stored size. The read-out halves a plus-mode address,
        // but not a player's frame the camera processed itself: the stride
        // doubles only where the address is halved, so that frame i is record
        // i either way. Older formats laid their frames out by the rules of
        // their own.
        if (StoresJGroupFrames(cam) && cam.id.memConfig > kLastNarrowMemoryConfig) {
            const bool halved = (cam.file.Settings.nPipeFlags & kPipe12BitFlag) == 0;
            return (halved ? PlusRows(S) : 1) * RecordedJGroupFrame(cam, S).frameSize;
        }
        return RecordedNewGenSourceSize(cam, S);
    }
    bool done = false;
    uint32_t size = CameraSourceSize(cam, S, done);
    // The raw-file player finds frame i where the download wrote it: each
    // record raised to the recording's alignment, and a plus-mode frame as
    // two such records, one per half.
    if (!done && cam.RawPlayer()) {
        const uint32_t halves = S.bPlus != 0 ? 2 : 1;
        size = halves * RoundUp(size / halves, MemoryAlign(cam));
    }
    return size;
}
