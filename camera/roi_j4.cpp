// Legend as in roi_j4.h.
#include "camera/roi_j4.h"

#include <span>

#include "camera/roi_geometry.h"

using roi::AlignDown;

// For w 1024, 1044 + 1 aligns down to 1044, so dx is 20, or 52 when dkcol is 0. The + 1 keeps the
// aligned value from dropping below an odd w, where the unsigned subtraction would wrap.
void J4ResizedToResizedDelta(uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy) {
    dx = AlignDown(w * 102 / 100 + 1, 2) + (dkcol == 0 ? 32 : 0) - w;
    dy = AlignDown(h * 102 / 100 + 1, 2) - h;
    if (dx <= 9) dx = 10;
    if (dy <= 9) dy = 10;
}

void J4RealToRealDelta(uint32_t w, uint32_t /*h*/, int dkcol, uint32_t& dx, uint32_t& dy, uint32_t& ox, uint32_t& oy) {
    dx = w == 1016 ? 8 : 32;
    dy = 8;
    ox = 2;
    oy = 8;
    // Both grow by 32, so the extra columns lie before the window: width 1016 gives dx 40, ox 34.
    if (dkcol == 0) {
        dx += 32;
        ox += 32;
    }
}

namespace {

struct Band {
    uint32_t y, height;
};

// Each band lies inside the one before it; the search from the end relies on this order to find
// the tightest.
constexpr Band kBandsJ4[] = {{0, 1016},  {88, 824},  {120, 768}, {184, 648}, {216, 576},
                             {264, 488}, {320, 376}, {376, 264}, {408, 200}, {424, 168}};
constexpr Band kBandsZ4[] = {{0, 1016}, {128, 760}, {224, 568}};
constexpr Band kBandsZ4x[] = {{0, 1016}, {100, 808}, {128, 760}, {220, 568}, {264, 484}, {316, 380}, {412, 204}};

void BandOf(std::span<const Band> bands, int band, uint32_t& y, uint32_t& height) {
    if (band < 0 || static_cast<size_t>(band) >= bands.size()) return;
    y = bands[band].y;
    height = bands[band].height;
}

// Rows 300 to 700 in kBandsJ4 skip band 6, which ends at 696, and give 5 (264 to 752).
int BandHolding(std::span<const Band> bands, uint32_t top, uint32_t bottom) {
    for (int i = static_cast<int>(bands.size()) - 1; i >= 0; --i)
        if (bands[i].y <= top && bottom <= bands[i].y + bands[i].height) return i;
    return 0;
}

}  // namespace

void ComputeCalibrationROIJ4(int band, uint32_t& y, uint32_t& height) { BandOf(kBandsJ4, band, y, height); }
void ComputeCalibrationROIZ4(int band, uint32_t& y, uint32_t& height) { BandOf(kBandsZ4, band, y, height); }
void ComputeCalibrationROIZ4x(int band, uint32_t& y, uint32_t& height) { BandOf(kBandsZ4x, band, y, height); }

// An index is valid only with its own table: rows 300 to 700 give 5 here, 2 for Z4 and 4 for Z4x.
int ComputeJ4BackgroundIndex(uint32_t top, uint32_t bottom) { return BandHolding(kBandsJ4, top, bottom); }
int ComputeZ4BackgroundIndex(uint32_t top, uint32_t bottom) { return BandHolding(kBandsZ4, top, bottom); }
int ComputeZ4xBackgroundIndex(uint32_t top, uint32_t bottom) { return BandHolding(kBandsZ4x, top, bottom); }
