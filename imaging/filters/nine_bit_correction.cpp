// Legend: d a frame sample, g its background sample, h = g / 2 the level that
// goes to 0, v the corrected value.
#include "imaging/filters/nine_bit_correction.h"

#include <algorithm>

namespace {

constexpr uint32_t kNineBitTop = 511;
constexpr uint32_t kLastStretched = 510;  // samples above it read as full
constexpr uint32_t kNineBitRange = 512;
constexpr uint32_t kGainOne = 1024;
constexpr uint32_t kGainShift = 10;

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
    uint64_t b = 0;
    uint32_t inRow = 0, inPeriod = 0;
    for (uint16_t& d : samples) {
        if (b >= background.size() || (withGains && b >= gains.size())) return;
        const uint32_t h = background[b] >> 1u;
        const uint32_t gain = withGains ? gains[b] : kGainOne;
        uint32_t v;
        if (d <= h) {
            v = 0;
        } else if (d > kLastStretched) {
            v = kNineBitTop;
        } else {
            v = (d - h) * kNineBitRange / (kNineBitRange - h);
            if (applyGain) v = static_cast<uint32_t>((uint64_t{v} * gain) >> kGainShift);
            v = std::min(v, kNineBitTop);
        }
        d = static_cast<uint16_t>(v);
        ++b;
        if (layout.rowWidth != 0 && ++inRow == layout.rowWidth) {
            inRow = 0;
            b += layout.rowSkip;
        }
        if (layout.secondSkipOn && layout.secondPeriod != 0 && ++inPeriod == layout.secondPeriod) {
            inPeriod = 0;
            b += layout.secondSkip;
        }
    }
}
