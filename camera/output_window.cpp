// Legend: S the settings record written; W, H the binned ROI's width and
// height (w, h those of the real-size window behind a TR mini resizer, H2 the
// height with its margins); dc the dark columns; zoom the image zoom in
// percent, z, iw, ih the zoom and W, H as signed numbers; E the left edge and
// O the full width of the window before the zoom, L and D its left margin and
// all its extra columns after it; d the resizer's extra columns; dx, dy the
// columns and rows a resize adds; ox, oy the window's left and top offsets, o
// the three together; m a margin of columns the zoom scales; rs real-size
// mode; v a value to zoom.
#include "camera/output_window.h"

#include <algorithm>

#include "camera/roi_hd.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "camera/size_rules.h"
#include "camera/zoom.h"

namespace {

constexpr uint32_t kPipeResizerBits = 0xC0;  // pipeline bits 6 and 7: the TR-mini resizer is in use

struct Offsets {
    uint32_t ox = 0, oy = 0;
    uint32_t width;  // the window width, W unless a rule widens it
};

uint32_t Zoomed(uint32_t zoom, uint32_t v) {
    return static_cast<uint32_t>(ZoomedValue(static_cast<int>(zoom), static_cast<int>(v)));
}

// Left margin of a TR mini window from the resizer's extra columns d: the
// resizer's own share of them (5/6 behind the TR7M window, 17/18 otherwise),
// rounded to even.
uint32_t TrMiniLeft(RoiFamily family, uint32_t d) {
    if (family == RoiFamily::TR7M) return (d / 6 * 5 + 1) & 0xFFFE;
    const uint32_t share = static_cast<uint32_t>(d * 17.0 / 18 + 0.5);
    return (share + 1) & 0xFFFE;
}

void TrMiniWindow(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t W, uint32_t H) {
    const uint32_t dc = cam.darkCols, zoom = S.nImgZoom;
    const RoiFamily family = cam.traits.roiFamily;
    const bool hw220 = cam.id.hwVersion >= 220;
    const bool resizer = (cam.file.Settings.nPipeFlags & kPipeResizerBits) != 0;
    if (!cam.RealSize() && !resizer) {
        uint32_t w = W, h = H;
        if (family == RoiFamily::TR7M)
            TR7MResizedToRealSize(cam.TrMiniWindow(), W, H, w, h);
        else if (family == RoiFamily::TR9M)
            Z9ResizedToRealSize(W, H, w, h);
        S.anOutWindow[3] = h;
        S.anOutWindow[2] = w + dc;
        if (cam.TrmhFirmware()) {
            S.anOutWindow[0] = S.anOutWindow[1] = S.nOutMargins = 0;
            return;
        }
        S.anOutWindow[0] = S.anOutWindow[1] = 4;
        if (hw220) S.nOutMargins = 0x00040004;
        return;
    }
    uint32_t E, O, extra = 0, top = 0, H2 = H;
    if (cam.RealSize()) {
        E = dc + 4;
        O = W + dc + 8;
        if (hw220) {
            H2 = H + 8;
            top = 4;
        }
    } else {
        uint32_t dx = 0, dy = 0;
        if (family == RoiFamily::TR7M) {
            TR7MResizedToResizedDelta(cam.TrMiniWindow(), W, H, dx, dy, 1, hw220);
            E = TrMiniLeft(family, dx);
            O = W + dx;
        } else if (family == RoiFamily::TR9M) {
            TR9MResizedToResizedDelta(W, H, dx, dy, 1, hw220);
            E = TrMiniLeft(family, dx);
            O = W + dx;
        } else {  // no resizer of its own: the full window with its margins
            dy = 8;
            E = dc + 4;
            O = W + dc + 8;
        }
        extra = 4;
        if (hw220) {
            extra = 0;
            top = 6;
            H2 = H + std::max(dy, 12u);
        }
    }
    const uint32_t width = Zoomed(zoom, W);
    const uint32_t height = Zoomed(zoom, H) + extra;
    uint32_t L = (E * zoom / 100 + 1) & 0xFFFE;
    const uint32_t D = Zoomed(zoom, O) - width;
    if (D < L) L = TrMiniLeft(family, D);
    S.anOutWindow[0] = L;
    S.anOutWindow[1] = D - L;
    S.anOutWindow[2] = width;
    S.anOutWindow[3] = height;
    S.nOutMargins = hw220 ? ((Zoomed(zoom, H2) - height - Zoomed(zoom, top)) << 16) | (Zoomed(zoom, top) & 0xFFFF) : 0;
}

Offsets JpegOffsets(const CameraView& cam, const _CAMERA_SETTINGS& S, uint32_t W, uint32_t H) {
    using namespace sizes;
    const uint32_t zoom = S.nImgZoom;
    const int z = static_cast<int>(zoom), iw = static_cast<int>(W), ih = static_cast<int>(H);
    const bool rs = cam.RealSize(), dkcol = S.bNoiseDkCol != 0;
    const RoiFamily family = cam.traits.roiFamily;
    Offsets o{.width = W};
    if (family == RoiFamily::P5) {
        o.oy = S.nHdRoi > 1 ? 4 : 0;
        return o;
    }
    if (family == RoiFamily::Z5) {
        o.oy = rs ? 0 : 4;
        return o;
    }
    if (cam.traits.frame == FrameFamily::J3SOrHd) {
        uint32_t dx = 0, dy = 0;
        if (rs) {
            if (W == 1016) {
                o.width = 1024;
                o.oy = 8;
            } else {
                o.ox = dkcol ? 2 : 34;
                o.oy = 8;
            }
        } else if (family == RoiFamily::J3S) {
            J3SResizedToResizedDelta(W, H, dkcol, dx, dy);
            ZoomAdjustDelta(z, iw, ih, dx, dy);
            o.oy = dy - 2;
            const uint32_t m = 42 * zoom / 100;
            o.ox = dkcol ? (dx >> 1) & 0xFFFE : (m + ((dx - m) >> 1)) & 0xFFFE;
        } else {
            const bool j7 = family == RoiFamily::J7;
            if (S.nHdZoom2R != 0) {
                if (j7)
                    J7ResizedToResizedDelta(S.nHdRoi, W, H, dx, dy, o.ox, o.oy);
                else
                    J8ResizedToResizedDelta(S.nHdRoi, W, H, dx, dy, o.ox, o.oy);
            } else {
                if (j7)
                    J7IndexToResizedDelta(S.nHdRoi, S.nHdZoom, dx, dy, o.ox, o.oy);
                else
                    J8IndexToResizedDelta(S.nHdRoi, S.nHdZoom, dx, dy, o.ox, o.oy);
            }
            ZoomAdjustDeltaAndOffsets(z, iw, ih, dx, dy, o.ox, o.oy);
        }
        return o;
    }
    if (cam.traits.frame == FrameFamily::Z10 || cam.traits.frame == FrameFamily::Z10Fixed) {
        if (rs || cam.traits.withoutResizer) {
            o.oy = std::max((cam.darkRows * zoom / 100 + 1) & ~1u, 4u);
            o.ox = dkcol ? 0 : 32;
        } else {
            uint32_t dx = 0, dy = 0;
            J10ResizedToResizedDelta(W, H, dkcol, dx, dy);
            ZoomAdjustDelta(z, iw, ih, dx, dy);
            o.oy = dy;
            o.ox = dkcol ? 0 : 50 * zoom / 100;
        }
        return o;
    }
    if (family == RoiFamily::J4) {
        if (cam.file.bSuper1024 == 0) return o;
        uint32_t dx = 0, dy = 0;
        if (rs) {
            uint32_t ox0 = 0, oy0 = 0;
            J4RealToRealDelta(W, H, dkcol, dx, dy, ox0, oy0);
            o.ox = ox0 * zoom / 100;
            o.oy = oy0 * zoom / 100;
        } else {
            const uint32_t m = zoom * 4 / 100 + (dkcol ? 0 : zoom * 32 / 100);
            J4ResizedToResizedDelta(W, H, dkcol, dx, dy);
            ZoomAdjustDelta(z, iw, ih, dx, dy);
            o.ox = std::min(m, dx);
            o.oy = dy;
        }
        if (W == 1016) {
            o.width = 1024;
            o.ox = 0;
        }
        return o;
    }
    if (family == RoiFamily::J6 && !rs) {
        uint32_t dx = J6IsPredefinedROI(W, H) ? 0 : 32, dy = 0;
        ZoomAdjustDelta(z, iw, ih, dx, dy);
        o.ox = dx >> 1;
    }
    return o;  // 9 and 18 outside the J3S family, 21 in real-size mode, all others: (0, 0)
}

}  // namespace

void ComputeJpegSize(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t W, uint32_t H) {
    if (cam.traits.trMini) {
        TrMiniWindow(cam, S, W, H);
        return;
    }
    if (S.nJpeg == 0) return;
    const Offsets o = JpegOffsets(cam, S, W, H);
    S.anOutWindow[0] = o.ox;
    S.anOutWindow[1] = o.oy;
    S.anOutWindow[2] = Zoomed(S.nImgZoom, o.width);
    S.anOutWindow[3] = Zoomed(S.nImgZoom, H);
}
