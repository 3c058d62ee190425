// The Gaussian and the sharpening (grey rows and the colour sharpening) the
// same under every instruction-set level: every layout and depth, every centre
// weight, gain and kind of coring threshold, every row length around the
// vector steps and the colour sharpening's column chunks, samples over their
// type's whole range (above the depth's maximum too) and gentle ones that the
// coring leaves alone or cuts short.
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagelib/filters.h"
#include "tests/support/isa_levels.h"

namespace {

// Every layout the filters tell apart, with depths that limit the results
// (below eight bits in bytes, below sixteen in words, and the XRGB pixels).
constexpr int kFilterBpps[] = {1, 4, 7, 8, 9, 10, 12, 16, 17, 20, 24, 25, 30, 36, 48, 32};

// 16-bit samples: the Gaussian's layouts from 9 to 16 bits and above 24; the
// sharpening's other than 8, 24 and 32.
bool GaussianWords(int bpp) { return (bpp > 8 && bpp <= 16) || (bpp > 24 && bpp != 32); }
bool SharpenWords(int bpp) { return bpp != 8 && bpp != 24 && bpp != 32; }

// Interior rows of 1 to two 64-sample vector steps and one more, then rows
// around the colour sharpening's chunks of 256 columns.
std::vector<int> FilterWidths() {
    std::vector<int> widths;
    for (int w = 3; w <= 2 * 64 + 3; ++w) widths.push_back(w);
    for (int w : {256, 257, 258, 259, 260, 513, 514, 515}) widths.push_back(w);
    return widths;
}
constexpr int kFilterHeight = 4;
constexpr int kWidestFilter = 515;

enum class Fill { Whole, Gentle };

// Samples as the filters read them: bytes or 16-bit words. Whole: anything
// the type holds; gentle: a level with small steps, where the Laplacian stays
// within the range and the coring decides.
struct Samples {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
    Samples(Fill fill, uint32_t seed) {
        const size_t n = static_cast<size_t>(kWidestFilter) * kFilterHeight * 4;
        std::mt19937 gen(seed);
        bytes.resize(n);
        words.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = gen();
            bytes[i] = static_cast<uint8_t>(fill == Fill::Whole ? r : 100 + r % 16);
            words[i] = static_cast<uint16_t>(fill == Fill::Whole ? r : 300 + r % 40);
        }
    }
    const void* For(bool wordSamples) const {
        return wordSamples ? static_cast<const void*>(words.data()) : bytes.data();
    }
};

// Room for the image in any layout: three 16-bit words a pixel.
size_t ImageBytes(int width) { return static_cast<size_t>(width) * kFilterHeight * 6; }

std::string Case(int bpp, int width, Fill fill) {
    return "bpp " + std::to_string(bpp) + " width " + std::to_string(width) +
           (fill == Fill::Whole ? " whole range" : " gentle");
}

}  // namespace

// Strengths 7 down to -7 in steps of 2: each of the eight centre weights.
TEST(FilterBuilds, GaussianIsTheSameAtEveryLevel) {
    for (const Fill fill : {Fill::Whole, Fill::Gentle}) {
        const Samples samples(fill, 51);
        for (const int bpp : kFilterBpps)
            for (const int width : FilterWidths())
                for (int strength = 7; strength >= -7; strength -= 2)
                    ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                        std::vector<uint8_t> out(ImageBytes(width), 0x5A);
                        pixform::Gaussian(samples.For(GaussianWords(bpp)), out.data(), width, kFilterHeight, bpp,
                                          strength);
                        return out;
                    })) << Case(bpp, width, fill)
                        << " strength " << strength;
    }
}

// Coring thresholds: none, small, large, negative (a response larger than the
// range), and the extremes of the argument.
constexpr int kThresholds[] = {INT_MIN, -100000, -1, 0, 1, 3, 40, 255, 1023, 100000, INT_MAX};

TEST(FilterBuilds, SharpenIsTheSameAtEveryLevel) {
    for (const Fill fill : {Fill::Whole, Fill::Gentle}) {
        const Samples samples(fill, 52);
        for (const int bpp : kFilterBpps)
            for (const int width : FilterWidths())
                for (int strength = 0; strength <= 7; ++strength)
                    for (const int threshold : kThresholds) {
                        // Every gain with every threshold on a few widths; every width at the strongest.
                        const bool fewWidths = width == 3 || width == 67 || width == 131 || width == 259;
                        if (!fewWidths && (strength != 7 || (threshold != 0 && threshold != 40))) continue;
                        ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                            std::vector<uint8_t> out(ImageBytes(width), 0x5A);
                            pixform::Sharpen(width, kFilterHeight, bpp, samples.For(SharpenWords(bpp)), out.data(),
                                             strength, threshold);
                            return out;
                        })) << Case(bpp, width, fill)
                            << " strength " << strength << " threshold " << threshold;
                    }
    }
}
