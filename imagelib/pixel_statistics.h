// Histograms and sums of a frame's samples, as the noise calibration measures
// its frames: a histogram has one 32-bit count per sample value; a colour
// frame is measured per Bayer phase (0: even row, even column; 1: even row,
// odd column; 2: odd row, even column; 3: odd row, odd column).
#pragma once

#include <cstdint>

// Counts each of the count samples in its bin (bytes with 256 bins, else
// 16-bit words); a value at or above bins counts in the top bin. clear: the
// bins are zeroed first.
void Histogram(const uint8_t* data, uint32_t count, uint32_t* hist, uint32_t bins, int32_t clear);
// The same over a width x height mosaic, phase p counted into the p-th histogram.
void HistogramColor(const uint8_t* data, uint32_t width, uint32_t height, uint32_t* h0, uint32_t* h1, uint32_t* h2,
                    uint32_t* h3, uint32_t bins, int32_t clear);

// Walking down from bin bins - 2 (the top bin is not counted), the first bin
// at which the sum of the bins walked exceeds count; -1 when it never does,
// bins - 2 when there are fewer than 2 bins.
int32_t FindCumulative(const uint32_t* hist, uint32_t bins, uint32_t count);
// The top bin when it alone holds count or more; else, walking down from it,
// the first bin at which the sum exceeds count (0 when none does).
int32_t FindRealMax(const uint32_t* hist, uint32_t bins, uint32_t count);

// The 32-bit (wrapping) sum of count samples, and of a mosaic's samples per phase.
uint32_t AverageValue(const uint16_t* data, uint32_t count);
void AverageValuesColor(const uint16_t* data, uint32_t width, uint32_t height, uint32_t& sum0, uint32_t& sum1,
                        uint32_t& sum2, uint32_t& sum3);
