// The sensor window a settings record reads, and the output magnification.
// Legend: S the settings record; b S's binned ROI; dc, dr the camera's dark
// columns and rows; p sensor rows per output row (2 in plus mode); hd S's HD ROI
// index; rs real-size mode (sizes in sensor pixels); r the frame's real size.
#include "camera/frame_size.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

// Starts from the binned region and lets the frame family pick the window rule. Dark columns and
// rows are added after the window lookup, so the lookup sees the region's own size. Division by p
// comes last and drops a remainder.
Size ComputeRealDimensions(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const Size b = Binned(S);
    const uint32_t dc = cam.darkCols, dr = cam.darkRows, p = PlusRows(S), hd = S.nHdRoi;
    const bool rs = cam.RealSize();
    switch (cam.traits.frame) {
    case FrameFamily::J4: return {b.width + dc, (b.height + dr) / p};
    // r starts as the binned region and the call overwrites it through its last two arguments.
    case FrameFamily::J6: {
        Size r = b;
        J6ResizedToRealSize(static_cast<int>(cam.id.newGen), static_cast<int>(cam.file.bRealSize), b.width, b.height,
                            r.width, r.height);
        return r;
    }
    case FrameFamily::J3SOrHd: {
        // Real-size mode leaves here without the dark columns and rows; in the P5 and Z families
        // below it skips the window lookup but still adds dc.
        if (rs) return b;
        const Size r = SensorWindow(cam, S, b);
        return {r.width + dc, r.height + dr};
    }
    case FrameFamily::P5: {
        const Size r = !rs && hd > 1 ? P5Index(hd, b) : b;
        return {r.width + dc, r.height / p};
    }
    case FrameFamily::Z5: {
        // An HD ROI index above 1 wins even in real-size mode, whereas P5 ignores its index there.
        const Size r = hd > 1 ? Z5Index(hd, b) : rs ? b : SensorWindow(cam, S, b);
        return {r.width + dc, r.height / p};
    }
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: {
        const Size r = hd > 1 ? J10Index(hd, b) : rs ? b : SensorWindow(cam, S, b);
        return {r.width + dc, (r.height + dr) / p};
    }
    case FrameFamily::Z7:
    case FrameFamily::Z9:
    case FrameFamily::Z16: {
        const Size r = rs ? b : SensorWindow(cam, S, b);
        return {r.width + dc, r.height / p};
    }
    case FrameFamily::J3:
    case FrameFamily::Other: break;
    }
    // J3 and Other arrive here. A J3 index window is returned as it is, with neither dark pixels
    // added nor rows divided by p.
    if (!rs && J3IndexRule(cam, S)) return J3Index(hd, b);
    return {b.width, b.height / p};
}

// The result is region width over window width in ten-thousandths, rounded down: a 1920-wide
// region read from a 2560-wide window gives 1920 * 10000 / 2560 = 7500.
uint32_t ComputeMagnificationFactor(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    constexpr uint32_t kOne = 10000;
    if (cam.RealSize()) return kOne;
    const Size roi{S.nRoiWidth, S.nRoiHeight};  // unbinned
    const uint32_t hd = S.nHdRoi;
    Size r = roi;
    switch (cam.traits.roiFamily) {
    case RoiFamily::J3:
        if (!J3IndexRule(cam, S)) return kOne;
        r = J3Index(hd, roi);
        break;
    case RoiFamily::P5:
        if (hd <= 1) return kOne;
        r = P5Index(hd, roi);
        break;
    case RoiFamily::Z5: r = hd > 1 ? Z5Index(hd, roi) : SensorWindow(cam, S, roi); break;
    case RoiFamily::J10: r = hd > 1 ? J10Index(hd, roi) : SensorWindow(cam, S, roi); break;
    case RoiFamily::J3S:
    case RoiFamily::J7:
    case RoiFamily::J8:
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::TR7M:
    case RoiFamily::Z9:
    case RoiFamily::TR9M: r = SensorWindow(cam, S, roi); break;
    case RoiFamily::None:
    case RoiFamily::J6:
    case RoiFamily::J4: return kOne;
    }
    // A window of width 0 counts as unscaled, which also keeps the division below from dividing by
    // zero.
    if (r.width == 0) return kOne;
    return roi.width * kOne / r.width;
}
