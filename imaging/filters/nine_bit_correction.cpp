// Legend: d a frame sample, g its background sample, h = g / 2 the level that
// goes to 0, v the corrected value.
#include "imaging/filters/nine_bit_correction.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kNineBitTop = 511;
constexpr uint32_t kLastStretched = 510;  // samples above it read as full
constexpr uint32_t kNineBitRange = 512;
constexpr uint32_t kGainOne = 1024;
constexpr uint32_t kGainShift = 10;

// The quotient n / m for n below 2^18 and m from 1 to 512 as a multiply by
// ceil(2^40 / m): the error stays below 2^-22, less than the 1/512 a non-whole
// quotient keeps from the next whole one. It stands for the one division each
// sample needs.
constexpr uint32_t kReciprocalShift = 40;
constexpr std::array<uint64_t, kNineBitRange + 1> kReciprocals = [] {
    std::array<uint64_t, kNineBitRange + 1> r{};
    for (uint64_t m = 1; m <= kNineBitRange; ++m) r[m] = ((uint64_t{1} << kReciprocalShift) + m - 1) / m;
    return r;
}();

// With masks rather than branches: the samples of a frame fall either way at random.
template <bool kApplyGain>
uint32_t Corrected(uint32_t d, uint32_t g, uint32_t gain) {
    const uint32_t h = g >> 1u;
    const uint32_t above = 0u - static_cast<uint32_t>(d > h);
    const uint32_t full = above & (0u - static_cast<uint32_t>(d > kLastStretched));
    // What full samples give is replaced below; the divisor stays above 0 for any h.
    const uint32_t stretched = (d - h) & above;
    const uint32_t divisor = kNineBitRange - std::min(h, kNineBitRange - 1);
    // In single precision, four at a time: for h < d <= 510 the quotient is
    // below 512, so it is off by at most 2^-15, and one that is not whole lies
    // at least 1/512 from the next whole one. The numerator is below 2^25.
    uint32_t v = static_cast<uint32_t>(static_cast<float>(stretched * kNineBitRange) / static_cast<float>(divisor));
    if constexpr (kApplyGain) v = static_cast<uint32_t>((uint64_t{v} * gain) >> kGainShift);
    return (std::min(v, kNineBitTop) & ~full) | (kNineBitTop & full);
}

template <bool kApplyGain>
void CorrectRun(uint16_t* d, const uint16_t* g, const uint16_t* gain, uint64_t count) {
    if (gain != nullptr) {
        for (uint64_t k = 0; k < count; ++k) d[k] = static_cast<uint16_t>(Corrected<kApplyGain>(d[k], g[k], gain[k]));
    } else {
        for (uint64_t k = 0; k < count; ++k) d[k] = static_cast<uint16_t>(Corrected<false>(d[k], g[k], kGainOne));
    }
}

// Skips taken after `done` samples.
uint64_t SkipsAfter(uint64_t done, const NineBitLayout& layout) {
    uint64_t skipped = 0;
    if (layout.rowWidth != 0) skipped += done / layout.rowWidth * layout.rowSkip;
    if (layout.secondSkipOn && layout.secondPeriod != 0) skipped += done / layout.secondPeriod * layout.secondSkip;
    return skipped;
}

}  // namespace

uint64_t NineBitBackgroundSamples(uint64_t count, const NineBitLayout& layout) {
    if (count == 0) return 0;
    return count + SkipsAfter(count - 1, layout);
}

void Correct9BitImage(std::span<uint16_t> samples, std::span<const uint16_t> background,
                      std::span<const uint16_t> gains, const NineBitLayout& layout, bool applyGain) {
    const bool withGains = !gains.empty();
    const bool rowSkips = layout.rowWidth != 0;
    const bool secondSkips = layout.secondSkipOn && layout.secondPeriod != 0;
    // The background (and gains) readable beside the samples.
    const uint64_t readable = withGains ? std::min(background.size(), gains.size()) : background.size();
    uint64_t b = 0;
    uint64_t inRow = 0, inPeriod = 0;
    size_t i = 0;
    // Runs of samples between two skips.
    while (i < samples.size() && b < readable) {
        uint64_t run = std::min<uint64_t>(samples.size() - i, readable - b);
        if (rowSkips) run = std::min<uint64_t>(run, layout.rowWidth - inRow);
        if (secondSkips) run = std::min<uint64_t>(run, layout.secondPeriod - inPeriod);
        uint16_t* d = samples.data() + i;
        const uint16_t* g = background.data() + b;
        const uint16_t* gain = withGains ? gains.data() + b : nullptr;
        if (applyGain)
            CorrectRun<true>(d, g, gain, run);
        else
            CorrectRun<false>(d, g, gain, run);
        i += run;
        b += run;
        if (rowSkips && (inRow += run) == layout.rowWidth) {
            inRow = 0;
            b += layout.rowSkip;
        }
        if (secondSkips && (inPeriod += run) == layout.secondPeriod) {
            inPeriod = 0;
            b += layout.secondSkip;
        }
    }
}
