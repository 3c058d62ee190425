#include "camera/frame_size.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

// (h + dr) x 5 x (w + dc) / 4: a 10-bit frame with its dark rows and columns.
uint32_t Packed10WithDark(Size r, uint32_t dc, uint32_t dr) { return (r.height + dr) * 5 * (r.width + dc) / 4; }

// Samples of a frame of a new-generation camera played from a recording.
uint32_t RecordedNewGenSamples(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const Size b = Binned(S);
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi, mem = cam.id.memConfig;
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel;
    const auto area = [](Size r) { return r.width * r.height; };
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5: {
        if (hd <= 1) return (b.width + dc) * b.height;
        const Size r = P5Index(hd, b);
        return (r.width + dc) * r.height;
    }
    case RoiFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, b) : Z5Real(b);
        return (r.width + dc) * r.height;
    }
    case RoiFamily::J4: {
        const uint32_t w = cam.file.bSuper1024 != 0 && b.width == 1016 ? 1024 : b.width;
        return (w + dc) * (b.height + dr);
    }
    case RoiFamily::J3S: {
        const Size r = J3SReal(b);
        return (r.width + dc) * (r.height + dr);
    }
    case RoiFamily::J7:
    case RoiFamily::J8: {
        const bool j7 = cam.traits.roiFamily == RoiFamily::J7;
        if (mem <= 4 && (!j7 || mem >= 2)) {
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
        if (mem > 5) return (b.width + dc) * (b.height + dr);
        const Size r = J3SHdReal(cam, S, b);
        return (r.width + dc) * (r.height + dr);
    }
    case RoiFamily::J6: {
        Size r = b;
        J6ResizedToRealSize(1, 0, b.width, b.height, r.width, r.height);
        return area(r);
    }
    default: break;
    }
    if (J3IndexRule(cam, S)) return area(J3Index(model == 9 && sub == 3 ? hd : 2, b));
    switch (model) {
    case 30: {
        const Size r = hd > 1 ? J10Index(hd, b) : (sub <= 4 && mem <= 5) ? J10Real(b) : b;
        return (r.width + dc) * (r.height + dr);
    }
    case 36: return (b.width + dc) * (b.height + dr);
    case 31:
    case 27: {
        const Size r = mem <= 5 ? (model == 31 ? Z7Real(b) : Z9Real(b)) : b;
        return (r.width + dc) * r.height;
    }
    case 34:
    case 35:
    case 38:
    case 39: return (b.width + dc) * b.height;
    case 37:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45: return 2 * b.width * b.height;
    default: return area(b);
    }
}

uint32_t RecordedNewGenSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t samples = RecordedNewGenSamples(cam, S);
    const uint32_t depth = S.nPixDepth;
    uint32_t bytes;
    if (cam.traits.roiFamily == RoiFamily::J6 && depth != 8 && depth != 24)
        bytes = samples * 3 >> 1;
    else if ((cam.id.capabilities & 0x4200u) != 0)
        bytes = samples * 5 >> 2;
    else if (cam.traits.trMini)
        bytes = samples;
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
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, fw = cam.id.firmware;
    const uint32_t maxW = cam.file.nMaxWidth, variant = cam.file.nSensorVariant;
    const bool rs = cam.RealSize(), newGen = cam.id.newGen != 0;
    // The older P-family firmware packs a frame into 1280-byte blocks of perBlock bytes.
    const auto blocks = [&](uint32_t t, uint32_t perBlock) {
        return fw <= 72 ? RoundUp(t, 1280) : (t + perBlock - 1) / perBlock * 1280;
    };

    if (model == 46 || model == 47) {
        if (cam.id.interfaceType == 4) return RoundUp(2 * e0, 4096);
        done = true;
        return (dc + b.width) * b.height;
    }
    if (model >= 12 && model <= 17) return e0;
    switch (cam.traits.roiFamily) {
    case RoiFamily::J6: {
        Size r{S.nRoiWidth, S.nRoiHeight};
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), S.nRoiWidth,
                            S.nRoiHeight, r.width, r.height);
        const uint32_t k = Binning(S);
        return (r.width * r.height * 12 * k * k + 7) / 8;
    }
    case RoiFamily::P5: {
        if (!rs && hd > 1) {
            const Size r = P5Index(hd, b);
            return Ceil10((r.width + dc) * r.height);
        }
        return Ceil10(variant != 0 ? (b.width + dc) * b.height : e0);
    }
    case RoiFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, b) : rs ? b : Z5Real(b);
        return Ceil10(r.height * (r.width + dc));
    }
    default: break;
    }
    if ((model == 9 && sub == 0 && fw > 66) || (model == 18 && sub <= 2 && newGen)) {
        if (rs || hd != 2) return Ceil10(e0);
        const Size r = J3Index(2, b);
        return Ceil10(r.width * r.height);
    }
    if (model == 9 && sub == 3) {
        const Size r = rs ? b : J3Index(hd, b);
        return Ceil10(r.width * r.height);
    }
    if (model == 18 && sub <= 2) return blocks(Ceil10(e0), 1260);  // not new generation
    if (IsJ3SOrHd(cam)) return Packed10WithDark(rs ? b : J3SHdReal(cam, S, b), dc, dr);
    if (cam.traits.roiFamily == RoiFamily::J4) {
        if (newGen) {
            const uint32_t w = cam.file.bSuper1024 != 0 && !rs && S.nRoiWidth == 1016 ? 1024 : b.width;
            return (b.height + dr) * 5 * (w + dc) / 4;
        }
        if (model == 19) {
            const uint32_t w = variant > 1 ? maxW + dc : b.width + dc;
            return blocks((b.height + dr) * 5 * w / 4, 1240);
        }
        return (b.height + dr) * (variant <= 1 ? b.width + dc : dc + maxW);
    }
    switch (model) {
    case 30:
    case 36: {
        const Size r = hd > 1 ? J10Index(hd, b) : (model == 30 && sub <= 4 && !rs) ? J10Real(b) : b;
        return Packed10WithDark(r, dc, dr);
    }
    case 31:
    case 34:
    case 35:
    case 37:
    case 41:
    case 44: {
        const Size r = rs ? b : model == 31 ? Z7Real(b) : cam.traits.trMini ? TR7MReal(cam, b) : TR7Real(b);
        const uint32_t bytes = Ceil10(r.height * (r.width + dc));
        return cam.traits.trMini && fw >= 197 ? bytes + 128 : bytes;
    }
    case 27:
    case 38:
    case 39:
    case 42:
    case 43:
    case 45: {
        const bool convert = !rs && (model == 27 || model == 42 || model == 45);
        const Size r = convert ? Z9Real(b) : b;
        const uint32_t bytes = Ceil10(r.height * (r.width + dc));
        return cam.traits.trMini ? bytes + 128 : bytes;
    }
    default:  // 9 with sub-model 0 up to firmware 66 or 4 and above, 26, 0-8, above 47
        return DepthBytes(e0, S.nPixDepth);
    }
}

}  // namespace

uint32_t ComputeFrameSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    if (cam.id.newGen != 0 && cam.id.interfaceType == 4) return RecordedNewGenSourceSize(cam, S);
    bool done = false;
    uint32_t size = CameraSourceSize(cam, S, done);
    // The raw-file player keeps plus-mode frames as two aligned halves.
    if (!done && cam.id.interfaceType == 4 && S.bPlus != 0) size = 2 * RoundUp(size / 2, MemoryAlign(cam));
    return size;
}
