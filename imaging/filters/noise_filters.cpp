// Edge-preserving noise filters: weighted means in which a neighbour counts
// with a weight that falls off as a Gaussian of its difference from the sample
// being filtered, looked up in a table built at the start of every call.
//
// Legend: c the sample being filtered (the centre of its window), v a sample of
// the window, w its weight; s the spread; i a table index; L a pixel's luma
// (colour Denoise); Y, Cr = R - Y and Cb = B - Y a pixel's luma and colour
// differences (DenoiseYUV); r the radius of a window.
#include <emmintrin.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "QvImageFilters.h"
#include "imaging/filters/denoise_byte_kernels.h"
#include "imaging/filters/filter_progress.h"

namespace {

constexpr int32_t kChannels = 3;
constexpr int32_t kByteBits = 8;
constexpr int32_t kGreyMaxDepth = 16;
constexpr int32_t kColourMaxDepth = 48;
constexpr int32_t kWordBits = 16;

// Denoise: differences -255 to 255 (deeper samples shifted down to that range), weights in 1/8192.
constexpr int32_t kDenoiseEntries = 2 * kDenoiseReach + 1;
constexpr float kDenoiseScale = 8192.0f;
// Colour Denoise weighs the 5 x 5 window around each pixel.
constexpr int32_t kColourReach = 2;
constexpr int32_t kColourRows = 2 * kColourReach + 1;

// BayerDenoise: absolute differences up to 4095 (16-bit ones shifted down by 2), weights in 1/8192.
constexpr int32_t kBayerTableBits = 12;
constexpr int32_t kBayerEntries = 1 << kBayerTableBits;
constexpr int32_t kBayerWordShift = 2;
constexpr float kBayerScale = 8192.0f;

// DenoiseMono: weights in 1/65536.
constexpr float kMonoScale = 65536.0f;

// DenoiseYUV: Y = (77 R + 153 G + 26 B) / 256 and back G = (426 Y - 42 B - 128 R) / 256.
constexpr int32_t kYRed = 77, kYGreen = 153, kYBlue = 26, kYShift = 8;
constexpr int32_t kGreenFromY = 426, kGreenFromBlue = 42, kGreenFromRed = 128;

// exp(-(i x i) / s): the quotient in single precision, the exponential in
// double precision, the result rounded to single precision.
float RangeWeight(int64_t i, int32_t spread) {
    const float quotient = -static_cast<float>(i * i) / static_cast<float>(spread);
    return static_cast<float>(std::exp(static_cast<double>(quotient)));
}

// The same weight times scale, in single precision, truncated.
int32_t ScaledRangeWeight(int64_t i, int32_t spread, float scale) {
    return static_cast<int32_t>(RangeWeight(i, spread) * scale);
}

// Tables of 2^bits weights for absolute differences, off the stack (16-bit
// samples need 65536). Empty when memory is short: the caller then leaves the
// copy of the source.
template <class Weight, class Entry>
std::vector<Weight> DifferenceTable(int32_t bits, Entry entry) {
    std::vector<Weight> table;
    try {
        table.resize(size_t{1} << bits);
    } catch (const std::bad_alloc&) {
        return table;
    }
    for (size_t i = 0; i < table.size(); ++i) table[i] = entry(static_cast<int64_t>(i));
    return table;
}

std::vector<float> WeightTable(int32_t bits, int32_t spread) {
    return DifferenceTable<float>(bits, [&](int64_t i) { return RangeWeight(i, spread); });
}

std::vector<int32_t> ScaledWeightTable(int32_t bits, int32_t spread, float scale) {
    return DifferenceTable<int32_t>(bits, [&](int64_t i) { return ScaledRangeWeight(i, spread, scale); });
}

int64_t SampleTop(int32_t bits) { return (int64_t{1} << bits) - 1; }

size_t PixelCount(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

template <class Sample>
const Sample* SamplesOf(const uint8_t* p) {
    return reinterpret_cast<const Sample*>(p);
}
template <class Sample>
Sample* SamplesOf(uint8_t* p) {
    return reinterpret_cast<Sample*>(p);
}

// The pixels at least `reach` from every border: [first, end) in both directions.
struct Area {
    int32_t firstRow, endRow, firstColumn, endColumn;
    bool Empty() const { return firstRow >= endRow || firstColumn >= endColumn; }
};

Area InnerArea(int32_t width, int32_t height, int32_t reach) {
    const auto end = [&](int32_t size) { return static_cast<int32_t>(std::max<int64_t>(int64_t{size} - reach, 0)); };
    return {reach, end(height), reach, end(width)};
}

// ---- Denoise ------------------------------------------------------------------

using DenoiseTable = std::array<int32_t, kDenoiseEntries>;

DenoiseTable BuildDenoiseTable(int32_t spread) {
    DenoiseTable table{};
    for (int32_t d = -kDenoiseReach; d <= kDenoiseReach; ++d)
        table[d + kDenoiseReach] = ScaledRangeWeight(d, spread, kDenoiseScale);
    return table;
}

// Table entry for a difference already shifted to the table's range; the
// floor of a negative shift can land one below -255, so it is held inside.
inline int32_t DenoiseWeight(const DenoiseTable& table, int32_t shiftedDifference) {
    return table[std::clamp(shiftedDifference, -kDenoiseReach, kDenoiseReach) + kDenoiseReach];
}

// Grey images: byte samples need no shift and stay inside the table.
template <class Sample, class Sum>
void DenoiseGrey(const Sample* source, Sample* destination, int32_t width, int32_t radius, const Area& area,
                 const DenoiseTable& table, int shift) {
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const int32_t c = source[at];
            Sum weights = 0, weighted = 0;
            for (int32_t dy = -radius; dy <= radius; ++dy) {
                const Sample* row = source + (static_cast<ptrdiff_t>(y) + dy) * width + x;
                for (int32_t dx = -radius; dx <= radius; ++dx) {
                    const int32_t v = row[dx];
                    const int32_t w = DenoiseWeight(table, (c - v) >> shift);
                    weights += w;
                    weighted += static_cast<Sum>(w) * v;
                }
            }
            if (weights != 0) destination[at] = static_cast<Sample>(weighted / weights);
        }
    }
}

// Radius 2, what the read-outs apply, on grey images. Each difference d = c - v
// has one table word holding its weight w in the top bits and w x (d + reach)
// below, so one addition per window sample gathers both sums: with W the sum
// of the weights and D the sum below, the sum of w x v is (c + reach) W - D.
// Twenty-five weights of at most 8192 need 18 bits; 25 x 8192 x (2 reach) is
// below 2^46. The table runs from v - c = -reach to +reach, so that the word of
// sample v is read at (table + reach - c)[v].
constexpr int32_t kGreyWindowRadius = 2;
constexpr int kPackedWeightShift = 46;
constexpr uint64_t kPackedDifferenceMask = (uint64_t{1} << kPackedWeightShift) - 1;

template <class Sample>
constexpr int64_t kSampleReach = std::numeric_limits<Sample>::max();

template <class Sample>
std::unique_ptr<uint64_t[]> PackedDenoiseTable(const DenoiseTable& table, int shift) {
    constexpr int64_t kReach = kSampleReach<Sample>;
    std::unique_ptr<uint64_t[]> packed(new (std::nothrow) uint64_t[2 * kReach + 1]);
    if (!packed) return packed;
    for (int64_t k = 0; k <= 2 * kReach; ++k) {
        const int64_t d = kReach - k;
        const auto w = static_cast<uint64_t>(DenoiseWeight(table, static_cast<int32_t>(d >> shift)));
        packed[k] = (w << kPackedWeightShift) | (w * static_cast<uint64_t>(d + kReach));
    }
    return packed;
}

// The weighted mean from a sum of table words; the weights are never 0 (the
// centre's own weighs 8192), but a zero sum keeps the copied sample all the same.
template <class Sample>
inline void StoreWeightedMean(Sample& out, uint64_t sum, int64_t c) {
    constexpr int64_t kReach = kSampleReach<Sample>;
    const uint64_t weights = sum >> kPackedWeightShift;
    if (weights == 0) return;
    const uint64_t weighted = static_cast<uint64_t>(c + kReach) * weights - (sum & kPackedDifferenceMask);
    if constexpr (sizeof(Sample) == 1)  // 25 x 8192 x 255 fits 32 bits, whose division is quicker
        out = static_cast<Sample>(static_cast<uint32_t>(weighted) / static_cast<uint32_t>(weights));
    else
        out = static_cast<Sample>(weighted / weights);
}

// Sums go by rows, then rows together: short chains of additions rather than one long one.
template <class Sample>
void DenoiseGreyWindow5(const Sample* source, Sample* destination, int32_t width, const Area& area,
                        const uint64_t* packed) {
    constexpr int64_t kReach = kSampleReach<Sample>;
    constexpr int32_t kRows = 2 * kGreyWindowRadius + 1;
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        const Sample* rows[kRows];
        for (int32_t k = 0; k < kRows; ++k)
            rows[k] = source + static_cast<size_t>(y - kGreyWindowRadius + k) * static_cast<size_t>(width);
        Sample* out = destination + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const int64_t c = rows[kGreyWindowRadius][x];
            const uint64_t* words = packed + (kReach - c);
            uint64_t rowSums[kRows];
#pragma GCC unroll 5
            for (int32_t k = 0; k < kRows; ++k) {
                const Sample* r = rows[k] + x;
                rowSums[k] = (words[r[-2]] + words[r[-1]]) + (words[r[0]] + words[r[1]]) + words[r[2]];
            }
            StoreWeightedMean(out[x], ((rowSums[0] + rowSums[1]) + (rowSums[2] + rowSums[3])) + rowSums[4], c);
        }
    }
}

// False when the table cannot be had; the caller then takes the plain loop.
template <class Sample>
bool DenoiseGreyRadius2(const Sample* source, Sample* destination, int32_t width, const Area& area,
                        const DenoiseTable& table, int shift) {
    const std::unique_ptr<uint64_t[]> packed = PackedDenoiseTable<Sample>(table, shift);
    if (!packed) return false;
    DenoiseGreyWindow5(source, destination, width, area, packed.get());
    return true;
}

// Colour images: one set of weights per pixel from the luma differences over
// the 5 x 5 window around it, shared by the three samples. The luma of a row
// is computed once, into a ring of the five rows the window spans.
template <class Sample, class Sum>
void DenoiseColour(const Sample* source, Sample* destination, int32_t width, const Area& area,
                   const DenoiseTable& table, int shift, int32_t* lumaRing) {
    const size_t rowSamples = static_cast<size_t>(width) * kChannels;
    const auto lumaRow = [&](int32_t y) { return lumaRing + static_cast<size_t>(y % kColourRows) * width; };
    int32_t nextLumaRow = area.firstRow - kColourReach;
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (; nextLumaRow <= y + kColourReach; ++nextLumaRow) {
            const Sample* px = source + static_cast<size_t>(nextLumaRow) * rowSamples;
            int32_t* luma = lumaRow(nextLumaRow);
            for (int32_t x = 0; x < width; ++x, px += kChannels)
                luma[x] = kDenoiseLumaRed * px[2] + kDenoiseLumaGreen * px[1] + kDenoiseLumaBlue * px[0];
        }
        const int32_t* lumaRows[kColourRows];
        const Sample* rows[kColourRows];
        for (int32_t k = 0; k < kColourRows; ++k) {
            lumaRows[k] = lumaRow(y - kColourReach + k);
            rows[k] = source + static_cast<size_t>(y - kColourReach + k) * rowSamples;
        }
        Sample* out = destination + static_cast<size_t>(y) * rowSamples;
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const int32_t lc = lumaRows[kColourReach][x];
            Sum weights = 0, b = 0, g = 0, r = 0;
            for (int32_t k = 0; k < kColourRows; ++k) {
                for (int32_t dx = -kColourReach; dx <= kColourReach; ++dx) {
                    const int32_t w = DenoiseWeight(table, (lc - lumaRows[k][x + dx]) >> shift);
                    const Sample* px = rows[k] + static_cast<ptrdiff_t>(x + dx) * kChannels;
                    weights += w;
                    b += static_cast<Sum>(w) * px[0];
                    g += static_cast<Sum>(w) * px[1];
                    r += static_cast<Sum>(w) * px[2];
                }
            }
            if (weights == 0) continue;
            Sample* o = out + static_cast<size_t>(x) * kChannels;
            o[0] = static_cast<Sample>(b / weights);
            o[1] = static_cast<Sample>(g / weights);
            o[2] = static_cast<Sample>(r / weights);
        }
    }
}

template <class Sample, class Sum>
void DenoiseColourImage(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t radius,
                        const DenoiseTable& table, int shift) {
    // The window is always the 5 x 5 around the pixel, so the area keeps at
    // least that far from the borders whatever the radius.
    const Area area = InnerArea(width, height, std::max(radius, kColourReach));
    if (area.Empty()) return;
    std::unique_ptr<int32_t[]> lumaRing(new (std::nothrow) int32_t[static_cast<size_t>(width) * kColourRows]);
    if (!lumaRing) return;  // the copy of the source stands
    DenoiseColour<Sample, Sum>(SamplesOf<Sample>(source), SamplesOf<Sample>(destination), width, area, table, shift,
                               lumaRing.get());
}

// Colour with byte samples (depth 24), what the read-outs deliver: each pixel
// is held as the 16-bit lanes (B, 0, G, 0, R, 0, 1, 0) and each weight as
// eight copies, so one multiply-add of lane pairs gives w B, w G, w R and w at
// once (25 x 8192 x 255 fits the 32-bit lanes). Luma of byte samples is at
// most 255 x 256, so its differences shifted by 8 stay inside the table. The
// table offsets of four window samples are worked out in four lanes at once.
struct PixelLanes {
    __m128i lanes;
};
constexpr int kLaneShift = 4;  // 16 bytes a pixel or a weight
static_assert(sizeof(PixelLanes) == 1 << kLaneShift);

PixelLanes LanesOf(const uint8_t* px) { return {_mm_setr_epi16(px[0], 0, px[1], 0, px[2], 0, 1, 0)}; }

void DenoiseColourWindow5(const uint8_t* source, uint8_t* destination, int32_t width, const Area& area,
                          const DenoiseTable& table, int32_t* lumaRing, PixelLanes* pixelRing) {
    std::array<PixelLanes, kDenoiseEntries> weightLanes;
    for (int32_t i = 0; i < kDenoiseEntries; ++i) weightLanes[i] = {_mm_set1_epi16(static_cast<int16_t>(table[i]))};
    // Weights addressed by byte offset from the entry of difference 0.
    const auto* weightBytes = reinterpret_cast<const char*>(weightLanes.data() + kDenoiseReach);
    const size_t rowSamples = static_cast<size_t>(width) * kChannels;
    const auto slot = [&](int32_t y) { return static_cast<size_t>(y % kColourRows) * static_cast<size_t>(width); };
    int32_t nextRow = area.firstRow - kColourReach;
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (; nextRow <= y + kColourReach; ++nextRow) {
            const uint8_t* px = source + static_cast<size_t>(nextRow) * rowSamples;
            int32_t* luma = lumaRing + slot(nextRow);
            PixelLanes* lanes = pixelRing + slot(nextRow);
            for (int32_t x = 0; x < width; ++x, px += kChannels) {
                luma[x] = kDenoiseLumaRed * px[2] + kDenoiseLumaGreen * px[1] + kDenoiseLumaBlue * px[0];
                lanes[x] = LanesOf(px);
            }
        }
        const int32_t* lumaRows[kColourRows];
        const PixelLanes* laneRows[kColourRows];
        for (int32_t k = 0; k < kColourRows; ++k) {
            lumaRows[k] = lumaRing + slot(y - kColourReach + k);
            laneRows[k] = pixelRing + slot(y - kColourReach + k);
        }
        uint8_t* out = destination + static_cast<size_t>(y) * rowSamples;
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const int32_t lc = lumaRows[kColourReach][x];
            const __m128i centre = _mm_set1_epi32(lc);
            __m128i rowSums[kColourRows];
#pragma GCC unroll 5
            for (int32_t k = 0; k < kColourRows; ++k) {
                const int32_t* l = lumaRows[k] + x;
                const __m128i shifted = _mm_srai_epi32(
                    _mm_sub_epi32(centre, _mm_loadu_si128(reinterpret_cast<const __m128i*>(l - 2))), kByteBits);
                alignas(16) int32_t offsets[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_slli_epi32(shifted, kLaneShift));
                const PixelLanes* p = laneRows[k] + x;
                const auto term = [&](int32_t dx, int32_t offset) {
                    const auto* weight = reinterpret_cast<const __m128i*>(weightBytes + offset);
                    return _mm_madd_epi16(p[dx].lanes, _mm_load_si128(weight));
                };
                const int32_t lastOffset = ((lc - l[2]) >> kByteBits) * (1 << kLaneShift);
                rowSums[k] = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(term(-2, offsets[0]), term(-1, offsets[1])),
                                                         _mm_add_epi32(term(0, offsets[2]), term(1, offsets[3]))),
                                           term(2, lastOffset));
            }
            const __m128i sum = _mm_add_epi32(
                _mm_add_epi32(_mm_add_epi32(rowSums[0], rowSums[1]), _mm_add_epi32(rowSums[2], rowSums[3])),
                rowSums[4]);
            alignas(16) uint32_t sums[4];  // w B, w G, w R, w
            _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
            if (sums[3] == 0) continue;
            uint8_t* o = out + static_cast<size_t>(x) * kChannels;
            o[0] = static_cast<uint8_t>(sums[0] / sums[3]);
            o[1] = static_cast<uint8_t>(sums[1] / sums[3]);
            o[2] = static_cast<uint8_t>(sums[2] / sums[3]);
        }
    }
}

// The job's table as the array the plain loops take (a copy of 2 KiB a call).
DenoiseTable TableOf(const DenoiseByteJob& job) {
    DenoiseTable table;
    std::copy_n(job.table, kDenoiseEntries, table.begin());
    return table;
}

Area AreaOf(const DenoiseByteJob& job) { return {job.firstRow, job.endRow, job.firstColumn, job.endColumn}; }

void PlainGrey8(const DenoiseByteJob& job) {
    const Area area = AreaOf(job);
    const DenoiseTable table = TableOf(job);
    if (!DenoiseGreyRadius2(job.source, job.destination, job.width, area, table, 0))
        DenoiseGrey<uint8_t, int64_t>(job.source, job.destination, job.width, kGreyWindowRadius, area, table, 0);
}

void PlainColour24(const DenoiseByteJob& job) {
    const size_t ringPixels = static_cast<size_t>(job.width) * kColourRows;
    std::unique_ptr<int32_t[]> lumaRing(new (std::nothrow) int32_t[ringPixels]);
    std::unique_ptr<PixelLanes[]> pixelRing(new (std::nothrow) PixelLanes[ringPixels]);
    if (!lumaRing || !pixelRing) return;  // the copy of the source stands
    DenoiseColourWindow5(job.source, job.destination, job.width, AreaOf(job), TableOf(job), lumaRing.get(),
                         pixelRing.get());
}

// The fastest kernels the process's level allows, chosen per call.
const DenoiseByteKernels& ByteKernels() {
    const DenoiseByteKernels* avx512 = Avx512DenoiseByteKernels();
    return avx512 ? *avx512 : PlainDenoiseByteKernels();
}

DenoiseByteJob ByteJob(const uint8_t* source, uint8_t* destination, int32_t width, const Area& area,
                       const DenoiseTable& table) {
    return {source, destination, width, area.firstRow, area.endRow, area.firstColumn, area.endColumn, table.data()};
}

// ---- BayerDenoise -----------------------------------------------------------

template <class Sample, class Sum>
void BayerDenoiseRows(const Sample* source, Sample* destination, int32_t width, int32_t height, int32_t step,
                      const std::vector<int32_t>& table) {
    const Area area = InnerArea(width, height, step);
    const auto index = [](int32_t c, int32_t v) {
        if constexpr (sizeof(Sample) == 1)
            return std::abs(c - v);
        else
            return std::min(std::abs((c - v) >> kBayerWordShift), kBayerEntries - 1);
    };
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const int32_t c = source[at];
            Sum weights = 0, weighted = 0;
            for (int32_t dy = -step; dy <= step; dy += step) {
                const Sample* row = source + (static_cast<ptrdiff_t>(y) + dy) * width + x;
                for (int32_t dx = -step; dx <= step; dx += step) {
                    const int32_t v = row[dx];
                    const int32_t w = table[index(c, v)];
                    weights += w;
                    weighted += static_cast<Sum>(w) * v;
                }
            }
            if (weights != 0) destination[at] = static_cast<Sample>(weighted / weights);
        }
    }
}

// ---- The long filters: progress and abort -------------------------------------

// One report after every pixel, with a count that grows by one after every
// pixel and by one more at the end of every row; after each report the abort
// request is looked at.
class PixelProgress {
public:
    explicit PixelProgress(uint32_t total) : total_(total) {}
    // False when the filter is to stop.
    bool AfterPixel() {
        DoCallback(done_, total_);
        ++done_;
        return !ImgProcessAbortRequested();
    }
    void AfterRow() { ++done_; }

private:
    uint32_t total_;
    uint32_t done_ = 0;
};

uint32_t ProgressTotal(int32_t width, int32_t height, int32_t radius) {
    const int64_t columns = std::max<int64_t>(width - 2 * int64_t{radius}, 0);
    const int64_t rows = std::max<int64_t>(height - 2 * int64_t{radius}, 0);
    return static_cast<uint32_t>(columns * rows);
}

// The common ending: an abort, whenever it came, leaves the source; then the final report.
void FinishLongFilter(const uint8_t* source, uint8_t* destination, size_t bytes, uint32_t total) {
    if (ImgProcessAbortRequested()) std::memcpy(destination, source, bytes);
    DoCallback(0, total);
}

template <class Sample>
void DenoiseMonoRows(const Sample* source, Sample* destination, int32_t width, int32_t radius, const Area& area,
                     const std::vector<int32_t>& table, int64_t top, PixelProgress& progress) {
    const auto limited = [top](int64_t v) { return std::min(v, top); };
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const int64_t c = limited(source[at]);
            int64_t weights = 0, weighted = 0;
            for (int32_t dy = -radius; dy <= radius; ++dy) {
                const Sample* row = source + (static_cast<ptrdiff_t>(y) + dy) * width + x;
                for (int32_t dx = -radius; dx <= radius; ++dx) {
                    const int64_t v = row[dx];
                    const int64_t w = table[static_cast<size_t>(std::abs(c - limited(v)))];
                    weights += w;
                    weighted += w * v;
                }
            }
            if (weights != 0) destination[at] = static_cast<Sample>(weighted / weights);
            if (!progress.AfterPixel()) return;
        }
        progress.AfterRow();
    }
}

struct YuvPixel {
    int32_t y, cr, cb;
};

template <class Sample>
YuvPixel ToYuv(const Sample* px) {
    const int32_t b = px[0], g = px[1], r = px[2];
    const int32_t y = (kYRed * r + kYGreen * g + kYBlue * b) >> kYShift;
    return {y, r - y, b - y};
}

struct YuvTables {
    std::vector<float> luma, chroma;
    int32_t top;
    float Luma(int32_t difference) const { return luma[static_cast<size_t>(std::min(std::abs(difference), top))]; }
    float Chroma(int32_t difference) const { return chroma[static_cast<size_t>(std::min(std::abs(difference), top))]; }
};

template <class Sample>
void DenoiseYuvRows(const Sample* source, Sample* destination, int32_t width, int32_t lumaRadius, int32_t radius,
                    const Area& area, const YuvTables& tables, PixelProgress& progress) {
    const auto clampTop = [&](int32_t v) { return std::clamp(v, 0, tables.top); };
    for (int32_t y = area.firstRow; y < area.endRow; ++y) {
        for (int32_t x = area.firstColumn; x < area.endColumn; ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * kChannels;
            const YuvPixel centre = ToYuv(source + at);
            float sumWy = 0, sumY = 0, sumWr = 0, sumCr = 0, sumWb = 0, sumCb = 0;
            for (int32_t i = -radius; i <= radius; ++i) {
                for (int32_t j = -radius; j <= radius; ++j) {
                    const YuvPixel n = ToYuv(source + at + (static_cast<ptrdiff_t>(i) * width + j) * kChannels);
                    const float wr = tables.Chroma(centre.cr - n.cr);
                    const float wb = tables.Chroma(centre.cb - n.cb);
                    const float wy =
                        std::abs(i) <= lumaRadius && std::abs(j) <= lumaRadius ? tables.Luma(centre.y - n.y) : 0.0f;
                    sumWy += wy;
                    sumY += wy * static_cast<float>(n.y);
                    sumWr += wr;
                    sumCr += wr * static_cast<float>(n.cr);
                    sumWb += wb;
                    sumCb += wb * static_cast<float>(n.cb);
                }
            }
            // The centre weighs 1 in every sum, so none is 0.
            const auto yOut = static_cast<int32_t>(sumY / sumWy);
            const int32_t rOut = clampTop(yOut + static_cast<int32_t>(sumCr / sumWr));
            const int32_t bOut = clampTop(yOut + static_cast<int32_t>(sumCb / sumWb));
            const int32_t gOut =
                clampTop((kGreenFromY * yOut - kGreenFromBlue * bOut - kGreenFromRed * rOut) >> kYShift);
            Sample* o = destination + at;
            o[0] = static_cast<Sample>(bOut);
            o[1] = static_cast<Sample>(gOut);
            o[2] = static_cast<Sample>(rOut);
            if (!progress.AfterPixel()) return;
        }
        progress.AfterRow();
    }
}

// ---- NoiseKiller ------------------------------------------------------------

template <class Sample>
void NoiseKillerSamples(Sample* destination, const uint8_t* const* frames, int64_t frameCount, int32_t centre,
                        size_t samples, const std::vector<float>& table, int64_t top) {
    const Sample* reference = SamplesOf<Sample>(frames[centre]);
    for (size_t p = 0; p < samples; ++p) {
        const int64_t c = std::min<int64_t>(reference[p], top);
        float weights = 0.0f, weighted = 0.0f;
        for (int64_t f = 0; f < frameCount; ++f) {
            const int64_t v = SamplesOf<Sample>(frames[f])[p];
            const float w = table[static_cast<size_t>(std::abs(std::min(v, top) - c))];
            weights += w;
            weighted += w * static_cast<float>(v);
        }
        destination[p] =
            weights == 0.0f ? 0 : static_cast<Sample>(std::min<int64_t>(static_cast<int64_t>(weighted / weights), top));
    }
}

}  // namespace

const DenoiseByteKernels& PlainDenoiseByteKernels() {
    static const DenoiseByteKernels kernels = {&PlainGrey8, &PlainColour24};
    return kernels;
}

int32_t Denoise(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t radius,
                int32_t spread, int32_t pixelDepth) {
    if (!source || !destination || width <= 0 || height <= 0 || radius < 0) return 0;
    if (pixelDepth <= 0 || pixelDepth > kColourMaxDepth) return 0;
    const bool colour = pixelDepth > kGreyMaxDepth;
    const int32_t bits = colour ? pixelDepth / kChannels : pixelDepth;
    const size_t sampleBytes = bits <= kByteBits ? 1 : sizeof(uint16_t);
    std::memcpy(destination, source, PixelCount(width, height) * (colour ? kChannels : 1) * sampleBytes);
    if (spread <= 0) return 0;
    const DenoiseTable table = BuildDenoiseTable(spread);
    if (colour) {
        // Luma is 256 times the sample scale, so its differences come down by the sample width.
        if (bits == kByteBits) {
            const Area area = InnerArea(width, height, std::max(radius, kColourReach));
            if (!area.Empty()) ByteKernels().colour(ByteJob(source, destination, width, area, table));
        } else if (sampleBytes == 1)
            DenoiseColourImage<uint8_t, int32_t>(source, destination, width, height, radius, table, bits);
        else
            DenoiseColourImage<uint16_t, int64_t>(source, destination, width, height, radius, table, bits);
        return 0;
    }
    const Area area = InnerArea(width, height, radius);
    if (area.Empty()) return 0;
    if (sampleBytes == 1) {
        if (radius == kGreyWindowRadius)
            ByteKernels().grey(ByteJob(source, destination, width, area, table));
        else
            DenoiseGrey<uint8_t, int64_t>(source, destination, width, radius, area, table, 0);
    } else {
        const uint16_t* words = SamplesOf<uint16_t>(source);
        uint16_t* out = SamplesOf<uint16_t>(destination);
        const int shift = bits - kByteBits;
        if (radius != kGreyWindowRadius || !DenoiseGreyRadius2(words, out, width, area, table, shift))
            DenoiseGrey<uint16_t, int64_t>(words, out, width, radius, area, table, shift);
    }
    return 0;
}

int32_t BayerDenoise(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t spread,
                     int32_t bits, int32_t bayer) {
    if (!source || !destination || width <= 0 || height <= 0 || bits > kWordBits) return 0;
    const bool bytes = bits <= kByteBits;
    std::memcpy(destination, source, PixelCount(width, height) * (bytes ? 1 : sizeof(uint16_t)));
    if (spread <= 0) return 0;
    const std::vector<int32_t> table = ScaledWeightTable(kBayerTableBits, spread, kBayerScale);
    if (table.empty()) return 0;
    // A mosaic's nearest samples of the same colour are two apart.
    const int32_t step = bayer != 0 ? 2 : 1;
    if (bytes)
        BayerDenoiseRows<uint8_t, int64_t>(source, destination, width, height, step, table);
    else
        BayerDenoiseRows<uint16_t, int64_t>(SamplesOf<uint16_t>(source), SamplesOf<uint16_t>(destination), width,
                                            height, step, table);
    return 0;
}

int32_t DenoiseMono(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t bits,
                    int32_t radius, int32_t spread) {
    if (!source || !destination || width <= 0 || height <= 0 || radius < 0 || bits <= 0 || bits > kWordBits) return 0;
    ClearImgProcessAbort();
    const uint32_t total = ProgressTotal(width, height, radius);
    const bool bytes = bits <= kByteBits;
    const size_t bytesTotal = PixelCount(width, height) * (bytes ? 1 : sizeof(uint16_t));
    std::memcpy(destination, source, bytesTotal);
    const std::vector<int32_t> table =
        spread > 0 ? ScaledWeightTable(bits, spread, kMonoScale) : std::vector<int32_t>{};
    if (!table.empty()) {
        const Area area = InnerArea(width, height, radius);
        PixelProgress progress(total);
        if (bytes)
            DenoiseMonoRows<uint8_t>(source, destination, width, radius, area, table, SampleTop(bits), progress);
        else
            DenoiseMonoRows<uint16_t>(SamplesOf<uint16_t>(source), SamplesOf<uint16_t>(destination), width, radius,
                                      area, table, SampleTop(bits), progress);
    }
    FinishLongFilter(source, destination, bytesTotal, total);
    return 0;
}

int32_t DenoiseYUV(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t pixelDepth,
                   int32_t lumaRadius, int32_t sLuma, int32_t radius, int32_t sChroma) {
    if (!source || !destination || width <= 0 || height <= 0 || radius < 0 || lumaRadius < 0) return 0;
    if (pixelDepth <= kGreyMaxDepth || pixelDepth > kColourMaxDepth) return 0;
    ClearImgProcessAbort();
    const uint32_t total = ProgressTotal(width, height, radius);
    const int32_t bits = pixelDepth / kChannels;
    const bool bytes = bits <= kByteBits;
    const size_t bytesTotal = PixelCount(width, height) * kChannels * (bytes ? 1 : sizeof(uint16_t));
    std::memcpy(destination, source, bytesTotal);
    const YuvTables tables = sLuma > 0 && sChroma > 0 ? YuvTables{WeightTable(bits, sLuma), WeightTable(bits, sChroma),
                                                                  static_cast<int32_t>(SampleTop(bits))}
                                                      : YuvTables{};
    if (!tables.luma.empty() && !tables.chroma.empty()) {
        const Area area = InnerArea(width, height, radius);
        PixelProgress progress(total);
        if (bytes)
            DenoiseYuvRows<uint8_t>(source, destination, width, lumaRadius, radius, area, tables, progress);
        else
            DenoiseYuvRows<uint16_t>(SamplesOf<uint16_t>(source), SamplesOf<uint16_t>(destination), width, lumaRadius,
                                     radius, area, tables, progress);
    }
    FinishLongFilter(source, destination, bytesTotal, total);
    return 0;
}

int32_t NoiseKiller(uint8_t* destination, uint8_t* const* frames, int32_t width, int32_t height, int32_t pixelDepth,
                    int32_t centre, int32_t spread) {
    if (!destination || width <= 0 || height <= 0 || pixelDepth <= 0 || pixelDepth > kColourMaxDepth) return 0;
    const bool colour = pixelDepth > kGreyMaxDepth;
    const int32_t bits = colour ? pixelDepth / kChannels : pixelDepth;
    const size_t samples = PixelCount(width, height) * (colour ? kChannels : 1);
    const bool bytes = bits == kByteBits;
    const size_t bytesTotal = samples * (bytes ? 1 : sizeof(uint16_t));
    if (centre < 0) {  // no frames: nothing weighs
        std::memset(destination, 0, bytesTotal);
        return 0;
    }
    if (!frames) return 0;
    const int64_t frameCount = 2 * int64_t{centre} + 1;
    for (int64_t f = 0; f < frameCount; ++f)
        if (!frames[f]) return 0;
    const std::vector<float> table = spread > 0 ? WeightTable(bits, spread) : std::vector<float>{};
    if (table.empty()) {  // the reference frame is the source
        std::memcpy(destination, frames[centre], bytesTotal);
        return 0;
    }
    if (bytes)
        NoiseKillerSamples(destination, frames, frameCount, centre, samples, table, SampleTop(bits));
    else
        NoiseKillerSamples(SamplesOf<uint16_t>(destination), frames, frameCount, centre, samples, table,
                           SampleTop(bits));
    return 0;
}
