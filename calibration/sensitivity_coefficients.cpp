// Gains of a flat-field average: every pixel is brought to the level of the
// bright end of its colour site, found from the site's histogram. A pixel whose
// average lies outside the valid window (dead or saturated) keeps gain 1.0, as
// does every pixel of a site that showed no level.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "calibration/sensitivity_correction.h"
#include "camera/models/sensitivity_rules.h"
#include "imagelib/pixel_statistics.h"

namespace {

// The level of a frame is where the brightest 0.1 % begin; of a Bayer site,
// whose pixels are a quarter of the frame, where its brightest 0.1 % begin.
constexpr uint32_t kMonoShare = 1000;
constexpr uint32_t kSiteShare = 4000;

// The pattern words whose green sites are (even row, odd column) and (odd
// row, even column); the others have them at (even, even) and (odd, odd).
bool GreensOffDiagonal(uint32_t pattern) { return pattern == 1 || pattern == 2; }

uint16_t GainOf(int32_t level, uint16_t average, const SensitivityLevels& window) {
    if (level <= 0 || average < window.validLow || average > window.validHigh) return kNeutralGain;
    // A pixel darker than 1/64 of its level would need more than 16 bits of gain.
    return static_cast<uint16_t>(std::min<uint64_t>(uint64_t(level) * kNeutralGain / average, kLargestGain));
}

}  // namespace

int ComputeCoefficients(const CalibrationCamera& cam, const uint16_t* average, uint16_t* gains, uint32_t width,
                        uint32_t height, int colour, int equalise) {
    const size_t pixels = size_t{width} * height;
    if (average == nullptr || gains == nullptr || pixels == 0) return 0;
    const SensitivityRules& rules = SensitivityRulesOf(cam.traits.sensitivity);
    const SensitivityLevels& window = rules.levels;

    // Columns that carry no image stay out of the levels: the level search
    // sees the rest of each row, gathered into one raster.
    const uint32_t excluded = std::min(rules.excludedColumns, width);
    const uint32_t searched = width - excluded;
    std::vector<uint16_t> gathered;
    const uint16_t* raster = average;
    if (excluded != 0) {
        gathered.resize(size_t{searched} * height);
        for (uint32_t y = 0; y < height; ++y)
            std::copy_n(average + size_t{y} * width, searched, gathered.begin() + ptrdiff_t(size_t{y} * searched));
        raster = gathered.data();
    }
    const auto count = static_cast<uint32_t>(std::min<size_t>(size_t{searched} * height, UINT32_MAX));
    const auto* bytes = reinterpret_cast<const uint8_t*>(raster);

    std::array<int32_t, 4> levels{};  // per Bayer phase: (row & 1) x 2 + (column & 1)
    std::vector<uint32_t> histograms(size_t{4} * window.bins);
    if (colour == 0) {
        Histogram(bytes, count, histograms.data(), window.bins, 1);
        levels.fill(FindCumulative(histograms.data(), window.bins, count / kMonoShare));
    } else {
        uint32_t* h = histograms.data();
        HistogramColor(bytes, searched, height, h, h + window.bins, h + 2 * window.bins, h + 3 * window.bins,
                       window.bins, 1);
        for (size_t p = 0; p < levels.size(); ++p)
            levels[p] = FindCumulative(h + p * window.bins, window.bins, count / kSiteShare);
        if (equalise != 0 && rules.equaliseHonoured) {
            levels.fill(*std::max_element(levels.begin(), levels.end()));
        } else {
            // Both greens are lifted to the brighter green, so the two green
            // sites come out alike.
            const auto [g1, g2] = GreensOffDiagonal(cam.file.nBayerPattern) ? std::pair{1, 2} : std::pair{0, 3};
            levels[g1] = levels[g2] = std::max(levels[g1], levels[g2]);
        }
    }
    const bool anyLevel = std::any_of(levels.begin(), levels.end(), [](int32_t l) { return l > 0; });
    if (!anyLevel) {
        std::fill_n(gains, pixels, kNeutralGain);
        return 0;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint16_t* in = average + size_t{y} * width;
        uint16_t* out = gains + size_t{y} * width;
        for (uint32_t x = 0; x < searched; ++x) out[x] = GainOf(levels[(y & 1) * 2 + (x & 1)], in[x], window);
        std::fill(out + searched, out + width, kNeutralGain);
    }
    return 1;
}
