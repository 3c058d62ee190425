// The corrections of TR-M raw frames on the host: the dark samples kept for the
// application, the current-conditions background and gain levelled by each
// row's dark samples, and the choice of the polynomial sensitivity planes.
// Pure over rasters of rows of D dark samples followed by W image samples.
//
// Legend: v a sample, bg its background sample, g its gain sample (1024 = 1.0),
// K the background gain (1024 = 1.0), a and c a row's even dark levels of its
// first and second dark group, j an image column, W the image samples of a row,
// D its dark samples, H the rows.
#pragma once

#include <cstdint>
#include <span>

#include "calibration/calibration_store.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/filters/background_gain.h"

// Copies each row's dark samples into the X-calibration buffer, 32 a row with
// the rest of the row 0, as many rows as the buffer holds: with 64 dark
// samples the first 16 (the first replaced by the third) and the last 16,
// otherwise the first min(D, 32).
void TrmStoreDarkSamples(std::span<uint16_t> xcal, const uint16_t* raster, uint32_t W, uint32_t D, uint32_t H);

// v + 1024 - bg, 0 when bg is not below v + 1024, for each sample.
void TrmSubtractCurrentBackground(std::span<uint16_t> v, const uint16_t* bg);

// How the rows are levelled after the background.
struct TrmLevelling {
    uint32_t dcMode = 0;      // above 0: each column's level runs from a to c; else a flat 1024
    int32_t dcsOffset = 0;    // lowers every level
    uint32_t bkgGain = 1024;  // K
};
// The level of image column j of a row of W.
int32_t TrmColumnLevel(int32_t a, int32_t c, uint32_t j, uint32_t W, const TrmLevelling& l);
// One row's W image samples: 0 at or below the level, else ((v - level) K) >> 10,
// then (x g) >> 10 with a gain row (null: none), at most 1023.
void TrmLevelRow(uint16_t* image, uint32_t W, int32_t a, int32_t c, const uint16_t* gainRow, const TrmLevelling& l);

// The whole current-conditions calibration of a raster (rows of D + W) with its
// background and, when not null, its gain frame of the same pitch; the dark
// levels from each row's dark samples.
void TrmCurrentCalibration(uint16_t* raster, uint32_t W, uint32_t D, uint32_t H, const uint16_t* bg,
                           const uint16_t* gain, const DarkColumnCamera& dark, const TrmLevelling& l);

// The four planes of the polynomial sensitivity correction of a gain step and
// the walk over them for a region: present only when all four exist within the
// 60 planes and each holds the region's extent from `origin`.
struct TrmPlanes {
    bool present = false;
    const float* planes[4] = {};
    calcorr::CalWalk walk{};
};
TrmPlanes ChooseTrmPlanes(const CalibrationStore& store, uint32_t gain, uint64_t origin, uint32_t pitch, uint32_t W,
                          uint32_t D, uint32_t H);

// Samples above this keep at least their value under the polynomial.
inline constexpr uint32_t kTrmPolynomialKeepAbove = 800;
