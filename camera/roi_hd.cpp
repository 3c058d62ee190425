// Legend as in roi_hd.h; m the class's multiplier; s the scale of a class and
// zoom (thousandths), bw, bh a zoomed window's size; v an output width before
// it is held to the class.
#include "camera/roi_hd.h"

using roi::AlignDown;

namespace hd {

namespace {

// The resizer's real-to-output ratio is M / kResizerBase.
constexpr uint32_t kResizerBase = 1008;

bool ValidClass(uint32_t cls) { return cls < kClasses; }
bool ValidZoom(uint32_t z) { return z < kZoomIndexes; }

}  // namespace

// A class above 2 falls back to the last multiplier, 640 in both families, so callers that divide
// by M need no class check of their own.
uint32_t FindMul(const Family& f, uint32_t cls) { return f.mul[cls < kClasses ? cls : kClasses - 1]; }

// The real window depends on the zoom index alone; cls has no effect.
void IndexToRealSize(const Family& f, uint32_t /*cls*/, uint32_t z, uint32_t& rw, uint32_t& rh) {
    if (!ValidZoom(z)) return;
    rw = f.realSize[z].width;
    rh = f.realSize[z].height;
}

void IndexToRealROI(const Family& f, uint32_t cls, uint32_t z, uint32_t zx, uint32_t zy, uint32_t& x, uint32_t& y,
                    uint32_t& rw, uint32_t& rh) {
    IndexToRealSize(f, cls, z, rw, rh);
    if (ValidClass(cls)) {
        // The zoom position is in output pixels of a 1024-column scale.
        const uint32_t m = FindMul(f, cls);
        // For J8 class 1 (M = 1280), zx = 640 gives column 640 x 1024 / 1280 = 512.
        x = zx * kSensorColumns / m;
        y = zy * kSensorColumns / m;
    }
    // Zoom index 0 is the full window, so the zoom position is dropped.
    if (z == 0) {
        x = 0;
        y = f.firstRow;
        return;
    }
    // x goes to the nearest multiple of 32 and is then pulled back to end within the sensor: 512
    // with a 544-wide window would end at 1056, so it becomes 480.
    x = roi::ClampStart(AlignDown(x + 16, 32), rw, kSensorColumns);
    y = AlignDown(y + f.firstRow + 2, 4);
}

void IndexToResizedSize(const Family& f, uint32_t cls, uint32_t& w, uint32_t& h) {
    if (!ValidClass(cls)) return;
    w = f.classSize[cls].width;
    h = f.classSize[cls].height;
}

void IndexToResizedSizeMax(const Family& f, uint32_t cls, uint32_t z, uint32_t& visibleW, uint32_t& visibleH,
                           uint32_t& w, uint32_t& h) {
    IndexToResizedSize(f, cls, w, h);
    if (!ValidZoom(z)) return;
    // The class size divided by the zoom, odd results raised to even: 1280 at 150 % gives 853,
    // then 854.
    visibleW = (w * 100 / kZoomPercent[z] + 1) & 0xFFFE;
    visibleH = (h * 100 / kZoomPercent[z] + 1) & 0xFFFE;
}

void IndexToResizedROI(const Family& f, uint32_t cls, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    x = 0;
    y = 0;
    IndexToResizedSize(f, cls, w, h);
}

void IndexToResizedDelta(const Family& f, uint32_t cls, uint32_t z, uint32_t& dx, uint32_t& dy, uint32_t& ox,
                         uint32_t& oy) {
    if (!ValidClass(cls) || !ValidZoom(z)) return;
    const uint32_t s = f.scale[cls][z];
    // J8 class 0 at zoom index 1: 832 x 1984 / 1000 gives bw = 1650 and 624 gives bh = 1238, so dx
    // = 50 and dy = 38. The offsets are half of that, cut to even: 24 and 18.
    const uint32_t bw = AlignDown(f.realSize[z].width * s / 1000 + 1, 2);
    const uint32_t bh = AlignDown(f.realSize[z].height * s / 1000 + 1, 2);
    dx = bw - f.classSize[cls].width;
    dy = bh - f.classSize[cls].height;
    ox = (dx >> 1) & 0xFFFE;
    oy = (dy >> 1) & 0xFFFE;
}

void RealToResizedROI(const Family& f, uint32_t cls, uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow,
                      uint32_t oh, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    if (!ValidClass(cls)) return;
    const uint32_t m = FindMul(f, cls);
    const uint32_t maxW = f.classSize[cls].width, maxH = f.classSize[cls].height;
    x = AlignDown(rx * m / kResizerBase + 4, 8);
    // Rows above the image's first row map to 0; the unsigned subtraction would wrap around.
    y = ry < f.firstRow ? 0 : AlignDown((ry - f.firstRow) * m / kResizerBase + 4, 8);
    // A forced size is taken as it is, without rounding or the class limit.
    if (ow != 0) {
        w = ow;
    } else {
        const uint32_t v = AlignDown(rw * m / kResizerBase + 1, 32);
        w = v > maxW ? maxW : v == 0 ? 16 : v;
    }
    if (oh != 0) {
        h = oh;
    } else {
        // J8 class 0 with rh = 768: 1219 + 1 aligns down to 1216, which the class limit cuts to
        // 1200. A height that rounds to 0 becomes 4, so the window is never empty.
        const uint32_t v = AlignDown(rh * m / kResizerBase + 1, 8);
        h = v > maxH ? maxH : v == 0 ? 4 : v;
    }
}

void ResizedToRealSize(const Family& f, uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    if (ValidClass(cls) && w == f.classSize[cls].width && h == f.classSize[cls].height) {
        rw = f.realSize[0].width;
        rh = f.realSize[0].height;
        return;
    }
    // Width rounds up to 32 columns. J8 class 0 with 800 x 600: 504 becomes 512, and 378 becomes
    // 376 + 12 = 388.
    const uint32_t m = FindMul(f, cls);
    rw = AlignDown(w * kResizerBase / m + 31, 32);
    rh = AlignDown(h * kResizerBase / m + f.heightRound, 4) + f.heightExtra;
}

void ResizedToRealROI(const Family& f, uint32_t cls, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx,
                      uint32_t& ry, uint32_t& rw, uint32_t& rh) {
    const uint32_t m = FindMul(f, cls);
    // Adding 2 before aligning to 32 mostly rounds down: at M = 1600, x = 100 gives 63, then 65,
    // then 64.
    rx = AlignDown(x * kResizerBase / m + 2, 32);
    ry = AlignDown(y * kResizerBase / m + 2, 4) + f.firstRow;
    ResizedToRealSize(f, cls, w, h, rw, rh);
}

void ResizedToRealAutoROI(const Family& f, uint32_t cls, uint32_t z, uint32_t& rw, uint32_t& rh, uint32_t& x,
                          uint32_t& y, uint32_t& w, uint32_t& h) {
    if (!ValidClass(cls)) return;
    uint32_t rx = 0, ry = 0;
    // Only the real size is wanted, so the zoom position is 0, 0 and the corner is discarded; the
    // scaled window stays relative to the real window's corner.
    IndexToRealROI(f, cls, z, 0, 0, rx, ry, rw, rh);
    roi::ScaleWindow(rw, rh, f.classSize[cls].width, f.classSize[cls].height, x, y, w, h);
}

// Unlike ResizedToRealAutoROI, the output frame is the caller's w x h instead of the class size,
// and the real size is computed from it. If w or h is 0, the window stays unscaled.
void ResizedToRealAutoROIx(const Family& f, uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh,
                           uint32_t& x, uint32_t& y, uint32_t& ww, uint32_t& wh) {
    uint32_t rx = 0, ry = 0;
    ResizedToRealROI(f, cls, 0, 0, w, h, rx, ry, rw, rh);
    roi::ScaleWindow(rw, rh, w, h, x, y, ww, wh);
}

void ResizedToResizedDelta(const Family& f, uint32_t cls, uint32_t w, uint32_t h, bool evenColumns, uint32_t& dx,
                           uint32_t& dy, uint32_t& ox, uint32_t& oy) {
    uint32_t rw = 0, rh = 0;
    ResizedToRealSize(f, cls, w, h, rw, rh);
    const uint32_t m = FindMul(f, cls);
    // The output is converted to its aligned real size and scaled back; the excess over w and h is
    // the delta. J8 class 0 with 1600 x 1200: 1024 columns scale to 1625, which rounds to 1628, so
    // dx = 28, or 26 with evenColumns; dy is 1220 - 1200 = 20.
    dx = (evenColumns ? AlignDown(m * rw / kResizerBase + 1, 2) : AlignDown(m * rw / kResizerBase + 3, 4)) - w;
    dy = AlignDown(m * rh / kResizerBase + 1, 2) - h;
    ox = (dx >> 1) & 0xFFFE;
    oy = (dy >> 1) & 0xFFFE;
}

}  // namespace hd
