// ROI conversions of the sensors whose resizer scales by a fixed ratio p / q
// (output pixels per real pixel): J3S, Z5, J10, Z7, TR7 and Z9, with the TR7M
// and TR9M variants of TR7 and Z9.
//
// For F in J3S, Z5, J10, Z7, TR7, Z9 these functions exist:
//   F##RealToResizedROI(rx, ry, rw, rh, ow, oh, x, y, w, h)   ow, oh non-zero force the output size
//   F##ResizedToRealSize(w, h, rw, rh)
//   F##ResizedToRealROI(x, y, w, h, rx, ry, rw, rh)
//   F##ResizedToRealAutoROI(w, h, rw, rh, x, y, ww, wh)        window x, y, ww, wh in/out
//   F##ResizedToResizedDelta(w, h, dkcol, dx, dy)
//   F##DarkCols() -> dark columns per row
// and the variants below.
//
// Legend: x, y, w, h a window of the output (resized) image: its corner, width
// and height; rx, ry, rw, rh the real window on the sensor; ow, oh an output
// size that a caller forces (0: none); dx, dy the columns and rows the resizer
// adds, ox, oy the output offsets they give; ww, wh an auto-exposure window's
// width and height; p / q the resizer's ratio; f a sensor's family row.
#pragma once

#include <cstdint>

#include "camera/roi_geometry.h"

namespace ratio {

struct Family {
    uint32_t p, q;         // output pixels per real pixel = p / q
    uint32_t firstColumn;  // real column where the image starts
    uint32_t firstRow;     // real row where the image starts
    roi::Size maxOutput;   // largest output size
    uint32_t heightRound;  // real height = (h x q / p + heightRound) & ~(heightAlign - 1)
    uint32_t heightAlign;
    uint32_t columnRound;  // real x = ((x x q / p + columnRound) & ~31) + firstColumn
    uint32_t rowRound;     // real y = ((y x q / p + rowRound) & ~(rowAlign - 1)) + firstRow
    uint32_t rowAlign;
    roi::Size clamp;   // the real window stays inside it; 0 x 0 = no clamp
    uint32_t gxRound;  // output columns gx = (cw x p / q + gxRound) & ~(gxAlign - 1)
    uint32_t gxAlign;
    uint32_t gyRows;  // output rows gy = ((rh + gyRows) x p / q + gyRound) & ~1
    uint32_t gyRound;
    uint32_t darkColumns;
};

// clang-format off
inline constexpr Family kJ3S{.p = 128, .q = 101, .firstColumn = 0, .firstRow = 100, .maxOutput = {1280, 1024},
                             .heightRound = 3, .heightAlign = 4, .columnRound = 16, .rowRound = 4, .rowAlign = 8,
                             .clamp = {0, 0}, .gxRound = 11, .gxAlign = 4, .gyRows = 8, .gyRound = 9,
                             .darkColumns = 42};
// clang-format on
// clang-format off
inline constexpr Family kZ5{.p = 120, .q = 69, .firstColumn = 0, .firstRow = 240, .maxOutput = {3840, 2160},
                            .heightRound = 7, .heightAlign = 8, .columnRound = 15, .rowRound = 3, .rowAlign = 8,
                            .clamp = {0, 0}, .gxRound = 1, .gxAlign = 2, .gyRows = 0, .gyRound = 1,
                            .darkColumns = 57};
// clang-format on
// clang-format off
inline constexpr Family kJ10{.p = 15, .q = 10, .firstColumn = 0, .firstRow = 0, .maxOutput = {3840, 2400},
                             .heightRound = 7, .heightAlign = 8, .columnRound = 16, .rowRound = 4, .rowAlign = 8,
                             .clamp = {2560, 1600}, .gxRound = 1, .gxAlign = 2, .gyRows = 8, .gyRound = 3,
                             .darkColumns = 50};
// clang-format on
// clang-format off
inline constexpr Family kZ7{.p = 15, .q = 10, .firstColumn = 0, .firstRow = 0, .maxOutput = {1920, 1280},
                            .heightRound = 7, .heightAlign = 8, .columnRound = 16, .rowRound = 4, .rowAlign = 8,
                            .clamp = {1280, 864}, .gxRound = 1, .gxAlign = 2, .gyRows = 0, .gyRound = 1,
                            .darkColumns = 50};
// clang-format on
// clang-format off
inline constexpr Family kTR7{.p = 45, .q = 38, .firstColumn = 32, .firstRow = 0, .maxOutput = {1440, 1024},
                             .heightRound = 3, .heightAlign = 4, .columnRound = 16, .rowRound = 2, .rowAlign = 4,
                             .clamp = {1280, 864}, .gxRound = 1, .gxAlign = 2, .gyRows = 0, .gyRound = 1,
                             .darkColumns = 39};
// clang-format on
// clang-format off
inline constexpr Family kZ9{.p = 4, .q = 3, .firstColumn = 0, .firstRow = 0, .maxOutput = {2560, 1440},
                            .heightRound = 7, .heightAlign = 8, .columnRound = 16, .rowRound = 4, .rowAlign = 8,
                            .clamp = {1920, 1080}, .gxRound = 1, .gxAlign = 2, .gyRows = 0, .gyRound = 1,
                            .darkColumns = 44};
// clang-format on

void RealToResizedROI(const Family& f, uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh,
                      uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
void ResizedToRealSize(const Family& f, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh);
void ResizedToRealROI(const Family& f, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,
                      uint32_t& rw, uint32_t& rh);
void ResizedToRealAutoROI(const Family& f, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y,
                          uint32_t& ww, uint32_t& wh);
void ResizedToResizedDelta(const Family& f, uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy);

}  // namespace ratio

#define QV_RATIO_FAMILY(F, FAMILY)                                                                                    \
    inline void F##RealToResizedROI(uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh,     \
                                    uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {                             \
        ratio::RealToResizedROI(FAMILY, rx, ry, rw, rh, ow, oh, x, y, w, h);                                          \
    }                                                                                                                 \
    inline void F##ResizedToRealSize(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {                            \
        ratio::ResizedToRealSize(FAMILY, w, h, rw, rh);                                                               \
    }                                                                                                                 \
    inline void F##ResizedToRealROI(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,       \
                                    uint32_t& rw, uint32_t& rh) {                                                     \
        ratio::ResizedToRealROI(FAMILY, x, y, w, h, rx, ry, rw, rh);                                                  \
    }                                                                                                                 \
    inline void F##ResizedToRealAutoROI(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, \
                                        uint32_t& ww, uint32_t& wh) {                                                 \
        ratio::ResizedToRealAutoROI(FAMILY, w, h, rw, rh, x, y, ww, wh);                                              \
    }                                                                                                                 \
    inline void F##ResizedToResizedDelta(uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy) {             \
        ratio::ResizedToResizedDelta(FAMILY, w, h, dkcol, dx, dy);                                                    \
    }                                                                                                                 \
    inline uint32_t F##DarkCols() { return (FAMILY).darkColumns; }

QV_RATIO_FAMILY(J3S, ratio::kJ3S)
QV_RATIO_FAMILY(Z5, ratio::kZ5)
QV_RATIO_FAMILY(J10, ratio::kJ10)
QV_RATIO_FAMILY(Z7, ratio::kZ7)
QV_RATIO_FAMILY(TR7, ratio::kTR7)
QV_RATIO_FAMILY(Z9, ratio::kZ9)

#undef QV_RATIO_FAMILY

// TR7M: TR7 with the mini height rule (mini = the firmware variant byte is 9).
void TR7MResizedToRealSize(bool mini, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh);
void TR7MResizedToRealROI(bool mini, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx, uint32_t& ry,
                          uint32_t& rw, uint32_t& rh);
void TR7MResizedToRealAutoROI(bool mini, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y,
                              uint32_t& ww, uint32_t& wh);
// wide and tall add the margins of the camera's resizer (24 real columns, 8 real rows).
void TR7MResizedToResizedDelta(bool mini, uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy, int wide, int tall);

// TR9M: Z9 sizes with the resizer margins of 72 real columns and 8 real rows.
void TR9MResizedToResizedDelta(uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy, int wide, int tall);

// Auto-exposure windows of step programs: Z5 real window to output, without the
// row offset, limited to maxw x maxh.
void Z5RealToResizedAutoROI(uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t maxw, uint32_t maxh,
                            uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
