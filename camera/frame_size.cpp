#include "camera/frame_size.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

// Sample window of a new-generation camera played from a recording.
Size RecordedNewGenWindow(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel;
    const bool rs = cam.RealSize();
    const bool wideMemory = cam.id.memConfig > 5;
    const Size plain{full.width + dc, full.height + dr};
    if (cam.traits.roiFamily == RoiFamily::J6) {
        Size r = full;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), 0, full.width, full.height, r.width, r.height);
        return {r.width + dc, r.height + dr};
    }
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5: {
        if (rs || hd <= 1) return plain;
        const Size r = P5Index(hd, full);
        return {r.width + dc, r.height};
    }
    case RoiFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, full) : Z5Real(full);
        return {r.width + dc, r.height};
    }
    case RoiFamily::J3S: {
        const Size r = J3SReal(full);
        return {r.width + dc, r.height + dr};
    }
    case RoiFamily::J7:
    case RoiFamily::J8: {
        if (wideMemory) return plain;
        const Size r = J3SHdReal(cam, S, full);
        return {r.width + dc, r.height + dr};
    }
    default: break;
    }
    if (J3IndexRule(cam, S)) return J3Index(model == 9 && sub == 3 ? hd : 2, full);
    switch (model) {
    case 30: {
        if (sub > 4 || wideMemory) return plain;
        const Size r = hd > 1 ? J10Index(hd, full) : J10Real(full);
        return {r.width + dc, r.height + dr};
    }
    case 31:
    case 27: {
        const Size r = cam.id.memConfig <= 5 ? (model == 31 ? Z7Real(full) : Z9Real(full)) : full;
        return {r.width + dc, r.height};
    }
    case 34:
    case 35:
    case 37:
    case 38:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45: return {full.width + dc, full.height};
    default: return plain;
    }
}

uint32_t RecordedNewGenFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const Size w = RecordedNewGenWindow(cam, S, full);
    return RoundUp(PackByDepth(w.width * w.height, S.nPixDepth), MemoryAlign(cam));
}

uint32_t CameraFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, Size full) {
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, hd = S.nHdRoi;
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, fw = cam.id.firmware;
    const uint32_t maxW = cam.file.nMaxWidth;
    const uint32_t B = TransferBlock(cam);
    const bool rs = cam.RealSize(), newGen = cam.id.newGen != 0;
    const uint32_t W = full.width, H = full.height;
    // The older P-family firmware packs a frame into 1280-byte blocks of
    // perBlock bytes.
    const auto blocks = [&](uint32_t t, uint32_t perBlock) {
        return fw <= 72 ? RoundUp(t, B) : (t + perBlock - 1) / perBlock * 1280;
    };
    const auto packed = [&](Size r) { return RoundUp(Ceil10(r.height * (r.width + dc)), B); };

    if (model >= 12 && model <= 17) return W * H;
    if (model == 46 || model == 47) return cam.id.interfaceType == 4 ? RoundUp(2 * W * H, 4096) : (W + dc) * H;
    if (model <= 8 || model > 47) return (dc + maxW) * H;
    if (!newGen) {
        if (model == 19) return blocks(Ceil10((dc + maxW) * (H + dr)), 1240);
        if (model == 18 || model == 20 || model == 23 || model == 25)
            return blocks(Ceil10(H * (W + dc)) * S.nCmpRatio / 100, 1260);
        if (model >= 27 && model <= 45) return (dc + maxW) * H;
    }
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5: return packed(!rs && hd > 1 ? P5Index(hd, full) : full);
    case RoiFamily::Z5: return packed(rs ? full : hd > 1 ? Z5Index(hd, full) : Z5Real(full));
    default: break;
    }
    switch (model) {
    case 30:
    case 36: {
        const Size r = rs ? full : hd > 1 ? J10Index(hd, full) : (model == 30 && sub <= 4) ? J10Real(full) : full;
        return RoundUp(Ceil10((r.width + dc) * (r.height + dr)), B);
    }
    case 31: return packed(rs ? full : Z7Real(full));
    case 34:
    case 35:
    case 37:
    case 41:
    case 44: {
        const bool keep = rs || (fw <= 179 && cam.file.Settings.nRecMode == 2);
        return packed(keep ? full : TR7Real(full));
    }
    case 27:
    case 38:
    case 39:
    case 42:
    case 43:
    case 45: return packed((model == 27 || model == 42 || model == 45) && !rs ? Z9Real(full) : full);
    case 21: {
        Size r = full;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), W, H, r.width,
                            r.height);
        const uint32_t k = Binning(S);
        return RoundUp((r.width * r.height * 12 * k * k + 7) / 8, 2048);
    }
    default: break;
    }
    const uint32_t j3Block = newGen ? B : 512;
    if (model == 9 && sub == 3) {
        const Size r = rs ? full : J3Index(hd, full);
        return RoundUp(Ceil10(r.width * r.height), j3Block);
    }
    if ((model == 9 && sub == 0 && fw > 66) || (model == 18 && sub <= 2)) {
        const Size r = hd == 2 && !rs ? J3Index(2, full) : full;
        return RoundUp(Ceil10(r.width * r.height), j3Block);
    }
    if ((model == 9 && (sub == 0 || sub >= 4)) || model == 26) {  // sub-model 0 here: firmware up to 66
        const uint32_t d = S.nPixDepth;
        const uint32_t bits = d > 16 ? W * H * (d / 3) : W * d * H;
        return RoundUp((bits + 7) / 8, 512);
    }
    if (cam.traits.roiFamily == RoiFamily::J4 && newGen) {
        uint32_t t;
        if ((cam.id.capabilities & (1u << 9)) != 0) {
            t = Ceil10((H + dr) * (W == maxW ? maxW + 40 : W + 64));
        } else {
            const uint32_t w = cam.file.bSuper1024 != 0 && !rs && W == 1016 ? 1024 : W;
            t = Ceil10((H + dr) * (w + dc));
        }
        return RoundUp(t, B);
    }
    if (model == 10)  // not new generation
        return RoundUp(cam.file.nSensorVariant <= 1 ? (W + dc) * H : (H + dr) * (dc + maxW), B);
    if (IsJ3SOrHd(cam)) {
        // Aligned to the transfer block: firmware word 24, else 2048 for codes 9, 22
        // and 24 (the J group) and 1280 for the others of these families.
        const Size r = rs ? full : J3SHdReal(cam, S, full);
        return RoundUp(Ceil10((r.width + dc) * (r.height + dr)), B);
    }
    return W * H;  // every code is covered above
}

}  // namespace

uint32_t ComputeFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, int fullSize) {
    const Size full = fullSize != 0 ? Size{cam.file.nMaxWidth, cam.file.nMaxHeight} : Binned(S);
    const uint32_t bytes = cam.id.newGen != 0 && cam.id.interfaceType == 4 ? RecordedNewGenFrameSize(cam, S, full)
                                                                           : CameraFrameSize(cam, S, full);
    return S.nExpMode == 3 ? 2 * bytes : bytes;
}
