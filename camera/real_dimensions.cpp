#include "camera/frame_size.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

Size ComputeRealDimensions(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const Size b = Binned(S);
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, p = PlusRows(S);
    const bool rs = cam.RealSize();
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, hd = S.nHdRoi;
    switch (model) {
    case 10:
    case 19:
    case 28:
    case 33: return {b.width + dc, (b.height + dr) / p};
    case 21: {
        Size r = b;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), b.width, b.height,
                            r.width, r.height);
        return r;
    }
    default: break;
    }
    if (IsJ3SOrHd(cam)) {
        if (rs) return b;
        const Size r = J3SHdReal(cam, S, b);
        return {r.width + dc, r.height + dr};
    }
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5: {
        const Size r = !rs && hd > 1 ? P5Index(hd, b) : b;
        return {r.width + dc, r.height / p};
    }
    case RoiFamily::Z5: {
        const Size r = hd > 1 ? Z5Index(hd, b) : rs ? b : Z5Real(b);
        return {r.width + dc, r.height / p};
    }
    default: break;
    }
    switch (model) {
    case 30:
    case 36: {
        const Size r = hd > 1 ? J10Index(hd, b) : (model == 30 && sub <= 4 && !rs) ? J10Real(b) : b;
        return {r.width + dc, (r.height + dr) / p};
    }
    case 31:
    case 34:
    case 35:
    case 37:
    case 41:
    case 44: {
        const Size r = rs ? b : model == 31 ? Z7Real(b) : (model == 34 || model == 35) ? TR7Real(b) : TR7MReal(cam, b);
        return {r.width + dc, r.height / p};
    }
    case 27:
    case 38:
    case 39:
    case 42:
    case 43:
    case 45: {
        const Size r = (model == 27 || model == 42 || model == 45) && !rs ? Z9Real(b) : b;
        return {r.width + dc, r.height / p};
    }
    default: break;
    }
    if (!rs && J3IndexRule(cam, S)) return J3Index(model == 9 && sub == 3 ? hd : 2, b);
    return {b.width, b.height / p};
}

uint32_t ComputeMagnificationFactor(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    constexpr uint32_t kOne = 10000;
    if (cam.RealSize()) return kOne;
    const Size roi{S.nRoiWidth, S.nRoiHeight};  // unbinned
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, hd = S.nHdRoi;
    Size r = roi;
    bool converted = true;
    if (IsJ3SOrHd(cam)) {
        r = J3SHdReal(cam, S, roi);
    } else if (J3IndexRule(cam, S)) {
        r = J3Index(model == 9 && sub == 3 ? hd : 2, roi);
    } else {
        switch (cam.traits.roiFamily) {
        case RoiFamily::P5:
            converted = hd > 1;
            if (converted) r = P5Index(hd, roi);
            break;
        case RoiFamily::Z5: r = hd > 1 ? Z5Index(hd, roi) : Z5Real(roi); break;
        case RoiFamily::J10: r = hd > 1 ? J10Index(hd, roi) : J10Real(roi); break;
        case RoiFamily::Z7: r = Z7Real(roi); break;
        case RoiFamily::TR7: r = TR7Real(roi); break;
        case RoiFamily::TR7M: r = TR7MReal(cam, roi); break;
        case RoiFamily::Z9:
        case RoiFamily::TR9M: r = Z9Real(roi); break;
        default: converted = false; break;
        }
    }
    if (!converted || r.width == 0) return kOne;
    return roi.width * kOne / r.width;
}
