// ROI conversions of the sensors whose windows are chosen by an index (the HD ROI
// index): J3, P5, Z5 and J10. An index beyond a family's table leaves the size
// outputs as they were; positions are still computed from them.
//
// For F in J3, P5, Z5, J10 these functions exist:
//   F##IndexToRealSize(i, rw, rh)
//   F##IndexToRealROI(i, x, y, rw, rh)          the real window centred on the sensor
//   F##IndexToResizedROI(i, x, y, w, h)          the output window
// and the auto-exposure window scaling (window x, y, w, h in/out):
//   J3IndexToRealAutoROI(i, x, y, w, h)
//   F##IndexToRealAutoROI(i, rw, rh, x, y, w, h) for P5, Z5, J10
//
// Legend: x, y, w, h a window of the output (resized) image: its corner, width
// and height; rx, ry, rw, rh the real window on the sensor; ow, oh an output
// size that a caller forces (0: none); dx, dy the columns and rows the resizer
// adds, ox, oy the output offsets they give; ww, wh an auto-exposure window's
// width and height; i the HD ROI index; f a sensor's family row.
#pragma once

#include <cstdint>

#include "camera/roi_geometry.h"

namespace indexed {

constexpr uint32_t kMaxIndexes = 6;

struct Window {
    roi::Size real, output;
};

struct Family {
    uint32_t count;  // rows of the table
    Window windows[kMaxIndexes];
    roi::Size sensor;          // real windows are centred in it
    uint32_t realColumnAlign;  // alignment of the centred real x
    roi::Size outputFrame;     // output windows are centred in it; 0 x 0 = placed at 0, 0
};

inline constexpr Family kJ3{
    .count = 3,
    .windows = {{{1280, 720}, {1920, 1080}}, {{1280, 720}, {1280, 720}}, {{1280, 960}, {1504, 1128}}},
    .sensor = {1280, 1024},
    .realColumnAlign = 2,
    .outputFrame = {0, 0}};
inline constexpr Family kP5{.count = 5,
                            .windows = {{{2336, 1728}, {2560, 1920}},
                                        {{2336, 1728}, {2560, 1920}},
                                        {{2304, 1728}, {2560, 1920}},
                                        {{2304, 1296}, {2560, 1440}},
                                        {{2304, 974}, {2560, 1080}}},
                            .sensor = {2336, 1728},
                            .realColumnAlign = 16,
                            .outputFrame = {2560, 1920}};
inline constexpr Family kZ5{.count = 5,
                            .windows = {{{2208, 1248}, {2560, 1440}},
                                        {{2208, 1248}, {2560, 1440}},
                                        {{2208, 1248}, {2560, 1440}},
                                        {{2208, 1248}, {1920, 1080}},
                                        {{2208, 1248}, {1280, 720}}},
                            .sensor = {2336, 1728},
                            .realColumnAlign = 16,
                            .outputFrame = {3840, 2160}};
inline constexpr Family kJ10{.count = 6,
                             .windows = {{{2560, 1600}, {2560, 1600}},
                                         {{2560, 1600}, {2560, 1600}},
                                         {{2560, 1600}, {2560, 1600}},
                                         {{2560, 1440}, {2560, 1440}},
                                         {{2560, 1440}, {1920, 1080}},
                                         {{2560, 1440}, {1280, 720}}},
                             .sensor = {2560, 1600},
                             .realColumnAlign = 16,
                             .outputFrame = {3840, 2400}};

void IndexToRealSize(const Family& f, uint32_t i, uint32_t& rw, uint32_t& rh);
void IndexToRealROI(const Family& f, uint32_t i, uint32_t& x, uint32_t& y, uint32_t& rw, uint32_t& rh);
void IndexToResizedROI(const Family& f, uint32_t i, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
// Scales a window from the output window of index i to its real window; returns
// the real size. An index beyond the table leaves everything untouched.
void IndexToRealAutoROI(const Family& f, uint32_t i, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, uint32_t& w,
                        uint32_t& h);

}  // namespace indexed

#define QV_INDEX_FAMILY(F, FAMILY)                                                                     \
    inline void F##IndexToRealSize(uint32_t i, uint32_t& rw, uint32_t& rh) {                           \
        indexed::IndexToRealSize(FAMILY, i, rw, rh);                                                   \
    }                                                                                                  \
    inline void F##IndexToRealROI(uint32_t i, uint32_t& x, uint32_t& y, uint32_t& rw, uint32_t& rh) {  \
        indexed::IndexToRealROI(FAMILY, i, x, y, rw, rh);                                              \
    }                                                                                                  \
    inline void F##IndexToResizedROI(uint32_t i, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) { \
        indexed::IndexToResizedROI(FAMILY, i, x, y, w, h);                                             \
    }

QV_INDEX_FAMILY(J3, indexed::kJ3)
QV_INDEX_FAMILY(P5, indexed::kP5)
QV_INDEX_FAMILY(Z5, indexed::kZ5)
QV_INDEX_FAMILY(J10, indexed::kJ10)

#undef QV_INDEX_FAMILY

#define QV_INDEX_FAMILY_AUTO(F, FAMILY)                                                                              \
    inline void F##IndexToRealAutoROI(uint32_t i, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, uint32_t& w, \
                                      uint32_t& h) {                                                                 \
        indexed::IndexToRealAutoROI(FAMILY, i, rw, rh, x, y, w, h);                                                  \
    }

QV_INDEX_FAMILY_AUTO(P5, indexed::kP5)
QV_INDEX_FAMILY_AUTO(Z5, indexed::kZ5)
QV_INDEX_FAMILY_AUTO(J10, indexed::kJ10)

#undef QV_INDEX_FAMILY_AUTO

// The J3 member scales the window without reporting the real size.
inline void J3IndexToRealAutoROI(uint32_t i, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    uint32_t rw = 0, rh = 0;
    indexed::IndexToRealAutoROI(indexed::kJ3, i, rw, rh, x, y, w, h);
}
