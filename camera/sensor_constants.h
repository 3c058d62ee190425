// Small per-model lookups shared by the settings, geometry, timing and read-out
// code: pixel depth and image format, maximum size after binning, ROI
// granularity, dark columns, and the period formula of the oldest families.
#pragma once

#include <cstdint>

#include "QvExport.h"

// Bits per pixel of an image format: formats 1..7 give 10, 24, 32, 32, 8, 10, 30;
// any other value 8.
uint32_t ImgFmt2PixDepth(uint32_t format);

// Image format of a pixel depth: up to 8 -> 0, up to 16 -> 1, up to 24 -> 2,
// above -> 7.
uint32_t PixDepth2ImgFmt(uint32_t depth);

// Maximum width (wantWidth non-zero) or height of the image after binning index
// 0..3 (other indexes count as 0).
uint32_t Binning2WidHgt(uint32_t model, uint32_t subModel, uint32_t sensorVariant, int super1024, uint32_t binning,
                        int wantWidth);

// ROI granularity of a model; null pointers are skipped. Returns the height step.
uint32_t ROIParameters(uint32_t model, uint32_t* xStep, uint32_t* yStep, uint32_t* widthStep, uint32_t* heightStep);

// Dark (optical black) columns of a sensor type, and how many of them the
// dark-column correction skips.
int DarkColsNumber(int sensorType);
int DarkColsSkipNumber(int sensorType);

// Read-out period in ns of the oldest families before any margin: rows of
// clocksPerRow clocks (clocksPerRow x 1000 taken in 32 bits) at clockHz, plus
// two (three with double exposure) 8-clock gaps. clockHz must not be 0.
double OldFamilyReadOutNs(uint32_t clockHz, uint32_t rows, uint32_t clocksPerRow, bool doubleExposure);

// Shortest read-out period in ns of the oldest families: rows of clocksPerRow
// clocks at clockHz plus two (three with double exposure) 8-clock gaps. A clock
// of 0 gives 0; a period beyond 32 bits gives 0xFFFFFFFF.
QV_EXTERN_C QV_EXPORT uint32_t MinimumPeriodNS(uint32_t clockHz, uint32_t rows, uint32_t clocksPerRow,
                                               uint32_t doubleExposure);
