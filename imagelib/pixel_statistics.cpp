/*
 * Counts samples into histograms, searches those from the top bin down, and adds samples up, over
 * a whole frame or split by row and column parity. The two counting functions take the sample type
 * from the bin count: exactly 256 bins means bytes, another count means 16-bit words. The
 * functions keep no state, so counts add up over several frames when clear is 0.
 */
#include "imagelib/pixel_statistics.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kByteBins = 256;

template <typename Sample>
inline void Count(uint32_t* hist, uint32_t top, Sample v) {
    // With 1024 bins top is 1023, so a word of 4095 lands in bin 1023 instead of past the end.
    ++hist[std::min<uint32_t>(v, top)];
}

template <typename Sample>
void CountMosaic(const Sample* data, uint32_t width, uint32_t height, uint32_t* const (&hist)[4], uint32_t top) {
    for (uint32_t y = 0; y < height; ++y) {
        const Sample* row = data + size_t{y} * width;
        // Row parity is the high bit of the phase: row 3, column 2 gives hist[2].
        for (uint32_t x = 0; x < width; ++x) Count(hist[(y & 1) * 2 + (x & 1)], top, row[x]);
    }
}

}  // namespace

void Histogram(const uint8_t* data, uint32_t count, uint32_t* hist, uint32_t bins, int32_t clear) {
    if (bins == 0) return;
    if (clear != 0) std::memset(hist, 0, size_t{bins} * sizeof *hist);
    const uint32_t top = bins - 1;
    if (bins == kByteBins) {
        for (uint32_t i = 0; i < count; ++i) Count(hist, top, data[i]);
        return;
    }
    const auto* words = reinterpret_cast<const uint16_t*>(data);
    for (uint32_t i = 0; i < count; ++i) Count(hist, top, words[i]);
}

void HistogramColor(const uint8_t* data, uint32_t width, uint32_t height, uint32_t* h0, uint32_t* h1, uint32_t* h2,
                    uint32_t* h3, uint32_t bins, int32_t clear) {
    if (bins == 0) return;
    uint32_t* const hist[4] = {h0, h1, h2, h3};
    if (clear != 0)
        for (uint32_t* h : hist) std::memset(h, 0, size_t{bins} * sizeof *h);
    if (bins == kByteBins)
        CountMosaic(data, width, height, hist, bins - 1);
    else
        CountMosaic(reinterpret_cast<const uint16_t*>(data), width, height, hist, bins - 1);
}

int32_t FindCumulative(const uint32_t* hist, uint32_t bins, uint32_t count) {
    if (bins < 2) return static_cast<int32_t>(bins) - 2;
    uint64_t sum = 0;
    // The signed 64-bit index lets the loop end below 0. Bins {5, 3, 2, 9} with count 4 add 2,
    // then 3, and return 1.
    for (int64_t i = int64_t{bins} - 2; i >= 0; --i) {
        sum += hist[i];
        if (sum > count) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t FindRealMax(const uint32_t* hist, uint32_t bins, uint32_t count) {
    if (bins == 0) return 0;
    // Equality is enough here but not in the walk below, where a sum of exactly count goes on to
    // the next bin.
    if (hist[bins - 1] >= count) return static_cast<int32_t>(bins - 1);
    uint64_t sum = 0;
    for (int64_t i = int64_t{bins} - 1; i >= 0; --i) {
        sum += hist[i];
        if (sum > count) return static_cast<int32_t>(i);
    }
    return 0;
}

uint32_t AverageValue(const uint16_t* data, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += data[i];
    return sum;
}

void AverageValuesColor(const uint16_t* data, uint32_t width, uint32_t height, uint32_t& sum0, uint32_t& sum1,
                        uint32_t& sum2, uint32_t& sum3) {
    uint32_t sums[4] = {};
    for (uint32_t y = 0; y < height; ++y) {
        const uint16_t* row = data + size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) sums[(y & 1) * 2 + (x & 1)] += row[x];
    }
    sum0 = sums[0];
    sum1 = sums[1];
    sum2 = sums[2];
    sum3 = sums[3];
}
