// Legend as in roi_ratio.h; v an output size before it is held to the
// family's largest and smallest.
#include "camera/roi_ratio.h"

using roi::AlignDown;

namespace ratio {

namespace {

// An output size from a real one: (v x p / q + 1) aligned down, the largest
// output when above it, the smallest step when 0.
uint32_t OutputSize(const Family& f, uint32_t real, uint32_t align, uint32_t largest, uint32_t smallest) {
    // Multiplying first keeps the ratio, since p / q alone truncates to 1. The added 1 lifts a
    // quotient just short of a step: for J10, real 21 gives 315 / 10 = 31, then 32 instead of 0.
    const uint32_t v = AlignDown(real * f.p / f.q + 1, align);
    return v > largest ? largest : v == 0 ? smallest : v;
}

}  // namespace

void RealToResizedROI(const Family& f, uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh,
                      uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    // The test comes before the subtraction because unsigned values would wrap. For TR7, rx 96
    // gives 64 x 45 / 38 = 75, aligned down to 72.
    x = rx < f.firstColumn ? 0 : AlignDown((rx - f.firstColumn) * f.p / f.q, 4);
    y = ry < f.firstRow ? 0 : AlignDown((ry - f.firstRow) * f.p / f.q, 4);
    // A forced size is taken as given, without alignment or limits.
    w = ow != 0 ? ow : OutputSize(f, rw, 32, f.maxOutput.width, 16);
    h = oh != 0 ? oh : OutputSize(f, rh, 8, f.maxOutput.height, 4);
}

void ResizedToRealSize(const Family& f, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    // Adding 31 after the truncating division rounds up to a 32-column step: for Z9, w 1000 gives
    // 750, then 781, then 768.
    rw = AlignDown(w * f.q / f.p + 31, 32);
    rh = AlignDown(h * f.q / f.p + f.heightRound, f.heightAlign);
}

void ResizedToRealROI(const Family& f, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,
                      uint32_t& rw, uint32_t& rh) {
    // The size comes first because the clamp below needs rw and rh.
    ResizedToRealSize(f, w, h, rw, rh);
    // firstColumn is added after the alignment, so the steps count from it. For TR7, x 72 gives
    // 60, then 64, then 96.
    rx = AlignDown(x * f.q / f.p + f.columnRound, 32) + f.firstColumn;
    ry = AlignDown(y * f.q / f.p + f.rowRound, f.rowAlign) + f.firstRow;
    // A clamp width of 0 turns the clamp off for both axes, as for J3S and Z5.
    if (f.clamp.width != 0) {
        rx = roi::ClampStart(rx, rw, f.clamp.width);
        ry = roi::ClampStart(ry, rh, f.clamp.height);
    }
}

void ResizedToRealAutoROI(const Family& f, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y,
                          uint32_t& ww, uint32_t& wh) {
    uint32_t rx = 0, ry = 0;
    // rx and ry are dropped; only the real size goes on to the window scaling.
    ResizedToRealROI(f, 0, 0, w, h, rx, ry, rw, rh);
    roi::ScaleWindow(rw, rh, w, h, x, y, ww, wh);
}

void ResizedToResizedDelta(const Family& f, uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy) {
    uint32_t rw = 0, rh = 0;
    ResizedToRealSize(f, w, h, rw, rh);
    // For Z9 and w 2560, rw is 1920. With dkcol 0 the extra 32 columns make gx 2602; otherwise gx
    // is 2560 again.
    const uint32_t cw = dkcol ? rw : rw + 32;
    const uint32_t gx = AlignDown(cw * f.p / f.q + f.gxRound, f.gxAlign);
    const uint32_t gy = AlignDown((rh + f.gyRows) * f.p / f.q + f.gyRound, 2);
    dx = LessOrZero(gx, w);
    dy = LessOrZero(gy, h);
}

}  // namespace ratio

void TR7MResizedToRealSize(bool mini, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    rw = AlignDown(w * 38 / 45 + 31, 32);
    const uint32_t v = h * 38 / 45;
    // Heights go to the nearest 8 rows, not up to 4 as for TR7. In mini mode w 1440 and h 995 give
    // 1216 x 840, which fails the test below, so 840 becomes 848.
    rh = AlignDown(v + 4, 8);
    // The mini window needs a frame whose byte count is a multiple of 64 (bits
    // 1-5 of ((width x 5 + 80) x height) >> 2 clear); otherwise take 16-row steps.
    if (mini && ((((rw * 5 + 80) * rh) >> 2) & 0x3E) != 0) rh = AlignDown(v + 8, 16);
}

void TR7MResizedToRealROI(bool mini, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,
                          uint32_t& rw, uint32_t& rh) {
    const ratio::Family& f = ratio::kTR7;
    TR7MResizedToRealSize(mini, w, h, rw, rh);
    rx = roi::ClampStart(AlignDown(x * f.q / f.p + f.columnRound, 32) + f.firstColumn, rw, f.clamp.width);
    // Rows move in steps of 8 here, where the TR7 family row has 4.
    ry = roi::ClampStart(AlignDown(y * f.q / f.p + 4, 8), rh, f.clamp.height);
}

void TR7MResizedToRealAutoROI(bool mini, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y,
                              uint32_t& ww, uint32_t& wh) {
    uint32_t rx = 0, ry = 0;
    TR7MResizedToRealROI(mini, 0, 0, w, h, rx, ry, rw, rh);
    roi::ScaleWindow(rw, rh, w, h, x, y, ww, wh);
}

void TR7MResizedToResizedDelta(bool mini, uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy, int wide, int tall) {
    uint32_t rw = 0, rh = 0;
    TR7MResizedToRealSize(mini, w, h, rw, rh);
    const uint32_t cw = wide ? rw + 24 : rw;
    const uint32_t ch = tall ? rh + 8 : rh;
    // Rounds to the nearest 32 columns: w 1440 gives rw 1216, so gx is 1472 when wide and 1440
    // when not.
    const uint32_t gx = AlignDown(cw * 45 / 38 + 16, 32);
    const uint32_t gy = AlignDown(ch * 45 / 38 + 1, 2);
    dx = LessOrZero(gx, w);
    dy = LessOrZero(gy, h);
}

void TR9MResizedToResizedDelta(uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy, int wide, int tall) {
    uint32_t rw = 0, rh = 0;
    Z9ResizedToRealSize(w, h, rw, rh);
    // 72 real columns scale to 96 output columns.
    const uint32_t cw = wide ? rw + 72 : rw;
    const uint32_t ch = tall ? rh + 8 : rh;
    const uint32_t gx = AlignDown(cw * 4 / 3 + 1, 2);
    const uint32_t gy = AlignDown(ch * 4 / 3 + 1, 2);
    dx = LessOrZero(gx, w);
    dy = LessOrZero(gy, h);
}

void Z5RealToResizedAutoROI(uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t maxw, uint32_t maxh,
                            uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    const ratio::Family& f = ratio::kZ5;
    x = AlignDown(rx * f.p / f.q, 4);
    // firstRow is not subtracted, so ry 240 gives 416 here but 0 in RealToResizedROI.
    y = AlignDown(ry * f.p / f.q, 4);
    w = ratio::OutputSize(f, rw, 32, maxw, 16);
    h = ratio::OutputSize(f, rh, 8, maxh, 4);
}
