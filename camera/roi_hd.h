// ROI conversions of the J8 and J7 sensors. The sensor is 1024 columns wide; the
// resizer scales by M / 1008 to one of three output classes (the HD ROI index),
// and a zoom index 0..14 (the HD zoom) picks a smaller real window that the
// resizer enlarges to the class size.
//
// For F = J8 and F = J7 these functions exist (outputs by reference after the
// inputs; a class above 2 or a zoom index above 14 leaves the outputs it would
// set untouched):
//   FindF##Mul(cls) -> M
//   F##IndexToRealSize(cls, z, rw, rh)
//   F##IndexToRealROI(cls, z, zx, zy, x, y, rw, rh)       x, y in/out for a class above 2
//   F##IndexToResizedSize(cls, w, h)
//   F##IndexToResizedSizeMax(cls, z, visibleW, visibleH, w, h)
//   F##IndexToResizedROI(cls, x, y, w, h)
//   F##IndexToResizedDelta(cls, z, dx, dy, ox, oy)
//   F##RealToResizedROI(cls, rx, ry, rw, rh, ow, oh, x, y, w, h)
//   F##ResizedToRealSize(cls, w, h, rw, rh)
//   F##ResizedToRealROI(cls, x, y, w, h, rx, ry, rw, rh)
//   F##ResizedToRealAutoROI(cls, z, rw, rh, x, y, w, h)   window x, y, w, h in/out
//   F##ResizedToRealAutoROIx(cls, w, h, rw, rh, x, y, ww, wh)
//   F##ResizedToResizedDelta(cls, w, h, dx, dy, ox, oy)
//   F##ResizedToResizedDeltaX(cls, w, h, dx, dy, ox, oy)
//
// Legend: x, y, w, h a window of the output (resized) image: its corner, width
// and height; rx, ry, rw, rh the real window on the sensor; ow, oh an output
// size that a caller forces (0: none); dx, dy the columns and rows the resizer
// adds, ox, oy the output offsets they give; ww, wh an auto-exposure window's
// width and height; cls the output class and M its multiplier; z the zoom index
// and zx, zy the zoom window's corner; f a sensor's family row.
#pragma once

#include <cstdint>

#include "camera/roi_geometry.h"

namespace hd {

constexpr uint32_t kClasses = 3;
constexpr uint32_t kZoomIndexes = 15;
constexpr uint32_t kSensorColumns = 1024;

// Zoom percentage of each zoom index.
inline constexpr uint32_t kZoomPercent[kZoomIndexes] = {100, 125, 150, 200,  300,  400,  500, 600,
                                                        700, 800, 900, 1000, 1200, 1400, 1600};

struct Family {
    uint32_t mul[kClasses];                  // M of classes 0, 1 and any other
    roi::Size classSize[kClasses];           // output size of each class
    roi::Size realSize[kZoomIndexes];        // real window of each zoom index
    uint32_t scale[kClasses][kZoomIndexes];  // round(M x P[z] x 10 / 1008): output per real in thousandths
    uint32_t firstRow;                       // sensor row where the image starts
    uint32_t heightRound;                    // real height = ((h x 1008 / M + heightRound) & ~3) + heightExtra
    uint32_t heightExtra;
};

// Scales of the 1280- and 640-wide classes, shared by both families.
#define QV_HD_SCALE_1280 \
    { 1270, 1587, 1905, 2540, 3810, 5079, 6349, 7619, 8889, 10159, 11429, 12698, 15238, 17778, 20317 }
#define QV_HD_SCALE_640 \
    { 635, 794, 952, 1270, 1905, 2540, 3175, 3810, 4444, 5079, 5714, 6349, 7619, 8889, 10159 }

// clang-format off
inline constexpr Family kJ8{
    .mul = {1600, 1280, 640},
    .classSize = {{1600, 1200}, {1280, 960}, {640, 480}},
    .realSize = {{1024, 768}, {832, 624}, {704, 528}, {544, 408}, {352, 264}, {288, 216}, {256, 192},
                 {192, 144}, {160, 120}, {128, 96}, {128, 92}, {128, 88}, {96, 72}, {96, 64}, {64, 48}},
    .scale = {{1587, 1984, 2381, 3175, 4762, 6349, 7937, 9524, 11111, 12698, 14286, 15873, 19048, 22222, 25397},
              QV_HD_SCALE_1280, QV_HD_SCALE_640},
    .firstRow = 128,
    .heightRound = 0,
    .heightExtra = 12,
};
// clang-format on

// clang-format off
inline constexpr Family kJ7{
    .mul = {1920, 1280, 640},
    .classSize = {{1920, 1080}, {1280, 720}, {640, 360}},
    .realSize = {{1024, 576}, {832, 468}, {704, 396}, {544, 308}, {352, 200}, {288, 164}, {256, 144},
                 {192, 108}, {160, 92}, {128, 72}, {128, 64}, {128, 60}, {96, 48}, {96, 44}, {64, 36}},
    .scale = {{1905, 2381, 2857, 3810, 5714, 7619, 9524, 11429, 13333, 15238, 17143, 19048, 22857, 26667, 30476},
              QV_HD_SCALE_1280, QV_HD_SCALE_640},
    .firstRow = 224,
    .heightRound = 3,
    .heightExtra = 8,
};
// clang-format on

#undef QV_HD_SCALE_1280
#undef QV_HD_SCALE_640

uint32_t FindMul(const Family& f, uint32_t cls);
void IndexToRealSize(const Family& f, uint32_t cls, uint32_t z, uint32_t& rw, uint32_t& rh);
void IndexToRealROI(const Family& f, uint32_t cls, uint32_t z, uint32_t zx, uint32_t zy, uint32_t& x, uint32_t& y,
                    uint32_t& rw, uint32_t& rh);
void IndexToResizedSize(const Family& f, uint32_t cls, uint32_t& w, uint32_t& h);
void IndexToResizedSizeMax(const Family& f, uint32_t cls, uint32_t z, uint32_t& visibleW, uint32_t& visibleH,
                           uint32_t& w, uint32_t& h);
void IndexToResizedROI(const Family& f, uint32_t cls, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
void IndexToResizedDelta(const Family& f, uint32_t cls, uint32_t z, uint32_t& dx, uint32_t& dy, uint32_t& ox,
                         uint32_t& oy);
void RealToResizedROI(const Family& f, uint32_t cls, uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow,
                      uint32_t oh, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
void ResizedToRealSize(const Family& f, uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh);
void ResizedToRealROI(const Family& f, uint32_t cls, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx,
                      uint32_t& ry, uint32_t& rw, uint32_t& rh);
void ResizedToRealAutoROI(const Family& f, uint32_t cls, uint32_t z, uint32_t& rw, uint32_t& rh, uint32_t& x,
                          uint32_t& y, uint32_t& w, uint32_t& h);
void ResizedToRealAutoROIx(const Family& f, uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh,
                           uint32_t& x, uint32_t& y, uint32_t& ww, uint32_t& wh);
// evenColumns: the raw-file player's variant, which rounds dx to 2 instead of 4.
void ResizedToResizedDelta(const Family& f, uint32_t cls, uint32_t w, uint32_t h, bool evenColumns, uint32_t& dx,
                           uint32_t& dy, uint32_t& ox, uint32_t& oy);

}  // namespace hd

#define QV_HD_FAMILY(F, FAMILY)                                                                                    \
    inline uint32_t Find##F##Mul(uint32_t cls) { return hd::FindMul(FAMILY, cls); }                                \
    inline void F##IndexToRealSize(uint32_t cls, uint32_t z, uint32_t& rw, uint32_t& rh) {                         \
        hd::IndexToRealSize(FAMILY, cls, z, rw, rh);                                                               \
    }                                                                                                              \
    inline void F##IndexToRealROI(uint32_t cls, uint32_t z, uint32_t zx, uint32_t zy, uint32_t& x, uint32_t& y,    \
                                  uint32_t& rw, uint32_t& rh) {                                                    \
        hd::IndexToRealROI(FAMILY, cls, z, zx, zy, x, y, rw, rh);                                                  \
    }                                                                                                              \
    inline void F##IndexToResizedSize(uint32_t cls, uint32_t& w, uint32_t& h) {                                    \
        hd::IndexToResizedSize(FAMILY, cls, w, h);                                                                 \
    }                                                                                                              \
    inline void F##IndexToResizedSizeMax(uint32_t cls, uint32_t z, uint32_t& visibleW, uint32_t& visibleH,         \
                                         uint32_t& w, uint32_t& h) {                                               \
        hd::IndexToResizedSizeMax(FAMILY, cls, z, visibleW, visibleH, w, h);                                       \
    }                                                                                                              \
    inline void F##IndexToResizedROI(uint32_t cls, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {           \
        hd::IndexToResizedROI(FAMILY, cls, x, y, w, h);                                                            \
    }                                                                                                              \
    inline void F##IndexToResizedDelta(uint32_t cls, uint32_t z, uint32_t& dx, uint32_t& dy, uint32_t& ox,         \
                                       uint32_t& oy) {                                                             \
        hd::IndexToResizedDelta(FAMILY, cls, z, dx, dy, ox, oy);                                                   \
    }                                                                                                              \
    inline void F##RealToResizedROI(uint32_t cls, uint32_t rx, uint32_t ry, uint32_t rw, uint32_t rh, uint32_t ow, \
                                    uint32_t oh, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {             \
        hd::RealToResizedROI(FAMILY, cls, rx, ry, rw, rh, ow, oh, x, y, w, h);                                     \
    }                                                                                                              \
    inline void F##ResizedToRealSize(uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {           \
        hd::ResizedToRealSize(FAMILY, cls, w, h, rw, rh);                                                          \
    }                                                                                                              \
    inline void F##ResizedToRealROI(uint32_t cls, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t& rx,    \
                                    uint32_t& ry, uint32_t& rw, uint32_t& rh) {                                    \
        hd::ResizedToRealROI(FAMILY, cls, x, y, w, h, rx, ry, rw, rh);                                             \
    }                                                                                                              \
    inline void F##ResizedToRealAutoROI(uint32_t cls, uint32_t z, uint32_t& rw, uint32_t& rh, uint32_t& x,         \
                                        uint32_t& y, uint32_t& w, uint32_t& h) {                                   \
        hd::ResizedToRealAutoROI(FAMILY, cls, z, rw, rh, x, y, w, h);                                              \
    }                                                                                                              \
    inline void F##ResizedToRealAutoROIx(uint32_t cls, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh,         \
                                         uint32_t& x, uint32_t& y, uint32_t& ww, uint32_t& wh) {                   \
        hd::ResizedToRealAutoROIx(FAMILY, cls, w, h, rw, rh, x, y, ww, wh);                                        \
    }                                                                                                              \
    inline void F##ResizedToResizedDelta(uint32_t cls, uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy,         \
                                         uint32_t& ox, uint32_t& oy) {                                             \
        hd::ResizedToResizedDelta(FAMILY, cls, w, h, false, dx, dy, ox, oy);                                       \
    }                                                                                                              \
    inline void F##ResizedToResizedDeltaX(uint32_t cls, uint32_t w, uint32_t h, uint32_t& dx, uint32_t& dy,        \
                                          uint32_t& ox, uint32_t& oy) {                                            \
        hd::ResizedToResizedDelta(FAMILY, cls, w, h, true, dx, dy, ox, oy);                                        \
    }

QV_HD_FAMILY(J8, hd::kJ8)
QV_HD_FAMILY(J7, hd::kJ7)

#undef QV_HD_FAMILY
