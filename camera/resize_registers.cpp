// Legend: s the settings record; W, H the window's width and height (unbinned
// where the zoom route says so); x, y its corner; dx, dy the columns and rows a
// resize adds, ox, oy its offsets; v a value to zoom.
#include "camera/resize_registers.h"

#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "camera/zoom.h"

namespace {

constexpr uint32_t kUnzoomed = 100;
constexpr uint32_t kResizeStepScale = 0x7FE00;
constexpr uint32_t kSensor1016Width = 1016, kSuper1024Width = 1024;
constexpr uint32_t kDarkCols = 32;                // the dark columns a window carries without correction
constexpr uint32_t kTrMiniMargin = 24;            // columns of the TR-M resizer's margin
constexpr uint32_t kP5Rows = 8;                   // rows below a P5 window
constexpr uint32_t kZRows = 4, kZRowsShrunk = 8;  // rows below a Z5, Z7 or TR7 window (zoom below 100: 8)

int Zoomed(uint32_t zoom, uint32_t v) { return ZoomedValue(static_cast<int>(zoom), static_cast<int>(v)); }

bool TakesResizedRoute(const CameraView& cam, const _CAMERA_SETTINGS& s) {
    if (cam.RealSize()) return false;
    switch (cam.traits.resizeRoute) {
    case ResizeRoute::Zoom: return false;
    case ResizeRoute::Resized: return true;
    case ResizeRoute::Super1024: return cam.file.bSuper1024 != 0;
    case ResizeRoute::NewGenIndex: return cam.id.newGen != 0 && s.nHdRoi > 1;
    case ResizeRoute::IndexAbove1: return s.nHdRoi > 1;
    case ResizeRoute::Index2: return s.nHdRoi == 2;
    }
    return false;
}

// The sensor window and the margins the zoom route adds to it.
std::optional<roi::Size> ZoomRoute(const CameraView& cam, const _CAMERA_SETTINGS& s) {
    const uint32_t zoom = s.nImgZoom;
    if (zoom == kUnzoomed) return std::nullopt;
    const int dkcol = static_cast<int>(s.bNoiseDkCol);
    uint32_t W = s.nRoiWidth * (s.nBinning + 1), H = s.nRoiHeight * (s.nBinning + 1);
    const bool j4Variant = cam.RealSize() && cam.id.sensorType == kSensorJ4Variant;
    uint32_t offset = 0;
    if (cam.traits.zoomAdjust == ZoomAdjust::J4Delta || j4Variant) {
        uint32_t dx = 0, dy = 0, ox = 0, oy = 0;
        J4RealToRealDelta(W, H, dkcol, dx, dy, ox, oy);
        W += dx;
        H += dy;
        offset = ox;
    }
    switch (cam.traits.zoomAdjust) {
    case ZoomAdjust::None:
    case ZoomAdjust::J4Delta: break;
    case ZoomAdjust::J6Dark:
        if (!J6IsPredefinedROI(W, H)) W += kDarkCols;
        break;
    case ZoomAdjust::Dark32:
        if (dkcol == 0) W += kDarkCols;
        break;
    case ZoomAdjust::DarkRowsCols:
        H += cam.darkRows;
        if (dkcol == 0) W += kDarkCols;
        break;
    case ZoomAdjust::TrMini: W += kTrMiniMargin; break;
    }
    roi::Size out{static_cast<uint32_t>(Zoomed(zoom, W)), static_cast<uint32_t>(Zoomed(zoom, H))};
    // In real-size mode the J4 variant's height carries the zoomed column offset of its margins.
    if (j4Variant) out.height += zoom * offset / 100;
    return out;
}

// The output window and the family's resizer margins.
roi::Size ResizedRoute(const CameraView& cam, const _CAMERA_SETTINGS& s) {
    const uint32_t zoom = s.nImgZoom, index = s.nHdRoi;
    const int dkcol = static_cast<int>(s.bNoiseDkCol);
    uint32_t W = s.nRoiWidth, H = s.nRoiHeight, x = 0, y = 0, dx = 0, dy = 0, ox = 0, oy = 0;
    auto addDelta = [&] {
        W += dx;
        H += dy;
    };
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5:
        P5IndexToResizedROI(index, x, y, W, H);
        H += kP5Rows;
        break;
    case RoiFamily::Z5:
        if (index > 1) Z5IndexToResizedROI(index, x, y, W, H);
        Z5ResizedToResizedDelta(W, H, dkcol, dx, dy);
        addDelta();
        H += kZRows;
        break;
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::TR7M:
        (cam.traits.roiFamily == RoiFamily::Z7 ? Z7ResizedToResizedDelta : TR7ResizedToResizedDelta)(W, H, dkcol, dx,
                                                                                                     dy);
        addDelta();
        H += zoom < kUnzoomed ? kZRowsShrunk : kZRows;
        break;
    case RoiFamily::Z9:
    case RoiFamily::TR9M:
        Z9ResizedToResizedDelta(W, H, dkcol, dx, dy);
        addDelta();
        break;
    case RoiFamily::J3: J3IndexToResizedROI(index, x, y, W, H); break;
    case RoiFamily::J10:
        if (index > 1) J10IndexToResizedROI(index, x, y, W, H);
        J10ResizedToResizedDelta(W, H, dkcol, dx, dy);
        addDelta();
        break;
    case RoiFamily::J6: break;
    case RoiFamily::J7:
    case RoiFamily::J8: {
        const bool j7 = cam.traits.roiFamily == RoiFamily::J7;
        if (s.nHdZoom2R != 0)
            (j7 ? J7ResizedToResizedDelta : J8ResizedToResizedDelta)(index, W, H, dx, dy, ox, oy);
        else
            (j7 ? J7IndexToResizedDelta : J8IndexToResizedDelta)(index, s.nHdZoom, dx, dy, ox, oy);
        addDelta();
        break;
    }
    case RoiFamily::J4:
        if (W == kSensor1016Width) W = kSuper1024Width;
        J4ResizedToResizedDelta(W, H, dkcol, dx, dy);
        addDelta();
        break;
    case RoiFamily::None:
    case RoiFamily::J3S:
        J3SResizedToResizedDelta(W, H, dkcol, dx, dy);
        addDelta();
        break;
    }
    return {static_cast<uint32_t>(Zoomed(zoom, W)), static_cast<uint32_t>(Zoomed(zoom, H))};
}

}  // namespace

std::optional<roi::Size> ResizerInput(const CameraView& cam) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    if (TakesResizedRoute(cam, s)) return ResizedRoute(cam, s);
    return ZoomRoute(cam, s);
}

std::optional<ResizeRegisterValues> ResizeRegistersOf(uint32_t width, uint32_t height) {
    // A side of 0 or 1 has no scale step.
    if (width < 2 || height < 2) return std::nullopt;
    return ResizeRegisterValues{.width = width,
                                .lastRow = height - 1,
                                .columnStep = kResizeStepScale / (width - 1),
                                .rowStep = kResizeStepScale / (height - 1)};
}
