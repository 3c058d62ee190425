// The resizer's taps and its intermediate buffer, and its passes the same
// under every instruction-set level.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagelib/resizer.h"
#include "tests/support/isa_levels.h"

TEST(Resizer, CubicBSplineAtItsKnots) {
    EXPECT_DOUBLE_EQ(pixform::CubicBSpline(0.0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(pixform::CubicBSpline(1.0), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(pixform::CubicBSpline(2.0), 0.0);
    EXPECT_NEAR(pixform::CubicBSpline(0.5), 23.0 / 48.0, 1e-15);
    EXPECT_NEAR(pixform::CubicBSpline(1.5), 1.0 / 48.0, 1e-15);
}

TEST(Resizer, DoublingTheWidth) {
    // Destination column 5 of a doubled row: centre 2.75, taps 1 to 4.
    pixform::AxisTaps taps;
    pixform::ComputeAxisTaps(10, 20, taps);
    EXPECT_EQ(taps.first[5], 1);
    ASSERT_EQ(taps.count[5], 4);
    const double* w = taps.weight.data() + 5 * taps.stride;
    const double expected[4] = {0.0703, 0.6120, 0.3151, 0.0026};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(w[j], expected[j], 0.00005) << "tap " << j;
}

TEST(Resizer, SameSizeWeightsAndTheirEdges) {
    // Own size: 1/6, 2/3, 1/6 (and a last tap of 0) inside; at the first index
    // taps 0 to 2 of 2/3, 1/6, 0 normalised to 0.8, 0.2, 0.
    pixform::AxisTaps taps;
    pixform::ComputeAxisTaps(5, 5, taps);
    EXPECT_EQ(taps.first[2], 1);
    ASSERT_EQ(taps.count[2], 4);
    const double inside[4] = {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0, 0.0};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(taps.weight[2 * taps.stride + j], inside[j], 1e-15) << "tap " << j;
    EXPECT_EQ(taps.first[0], 0);
    ASSERT_EQ(taps.count[0], 3);
    EXPECT_NEAR(taps.weight[0], 0.8, 1e-15);
    EXPECT_NEAR(taps.weight[1], 0.2, 1e-15);
    EXPECT_EQ(taps.weight[2], 0.0);
}

TEST(Resizer, ShrinkingWidensTheSupport) {
    // Halving: g = 2, room for trunc(8) + 3 taps; index 3 is centred on 7 and
    // reaches 3 .. 11.
    pixform::AxisTaps taps;
    pixform::ComputeAxisTaps(20, 10, taps);
    EXPECT_EQ(taps.stride, 11);
    EXPECT_EQ(taps.first[3], 3);
    EXPECT_EQ(taps.count[3], 8);
}

TEST(Resizer, BufferIsKeptWhileTheNeededSizeStaysTheSame) {
    pixform::CResizer r;
    EXPECT_EQ(r.BufferSize(), 0u);
    const std::vector<uint8_t> src(40 * 30 * 3, 9);
    std::vector<uint8_t> dst(80 * 60 * 6);
    // 3 x max(dW, sW) x max(dH, sH) x bytes per pixel.
    ASSERT_TRUE(r.Resize(src.data(), 40, 30, dst.data(), 20, 15, 8));
    EXPECT_EQ(r.BufferSize(), 3u * 40 * 30);
    const uint8_t* first = r.Buffer();
    ASSERT_TRUE(r.Resize(src.data(), 40, 30, dst.data(), 20, 15, 8));
    EXPECT_EQ(r.Buffer(), first);
    EXPECT_EQ(r.BufferSize(), 3u * 40 * 30);
    ASSERT_TRUE(r.Resize(src.data(), 40, 30, dst.data(), 80, 60, 24));
    EXPECT_EQ(r.BufferSize(), 3u * 80 * 60 * 3);
    ASSERT_TRUE(r.Resize(src.data(), 20, 10, dst.data(), 30, 20, 48));
    EXPECT_EQ(r.BufferSize(), 3u * 30 * 20 * 6);
    r.FreeResizerResources();
    EXPECT_EQ(r.BufferSize(), 0u);
    EXPECT_EQ(r.Buffer(), nullptr);
}

TEST(Resizer, ByteSamplesGiveWhatWordSamplesGive) {
    // Byte images go through tables of the taps and transposed passes; images
    // of 16-bit words through the products themselves. With samples below 256
    // and the byte channel maximum never reached by a product, both must give
    // the same image, grey and B, G, R, growing and shrinking, odd sizes.
    struct Case {
        int sW, sH, dW, dH;
    };
    const Case cases[] = {{37, 29, 74, 58}, {37, 29, 18, 14}, {64, 48, 41, 33},
                          {23, 17, 23, 40}, {9, 70, 31, 70},  {130, 9, 129, 11}};
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> d(0, 255);
    for (const Case& c : cases)
        for (int channels : {1, 3}) {
            const size_t n = static_cast<size_t>(c.sW) * c.sH * channels;
            std::vector<uint8_t> bytes(n);
            for (auto& b : bytes) b = static_cast<uint8_t>(d(gen));
            const std::vector<uint16_t> words(bytes.begin(), bytes.end());
            const size_t m = static_cast<size_t>(c.dW) * c.dH * channels;
            std::vector<uint8_t> fromBytes(m, 1);
            std::vector<uint16_t> fromWords(m, 1);
            pixform::CResizer r;
            ASSERT_TRUE(r.Resize(bytes.data(), c.sW, c.sH, fromBytes.data(), c.dW, c.dH, channels == 1 ? 8 : 24));
            ASSERT_TRUE(r.Resize(words.data(), c.sW, c.sH, fromWords.data(), c.dW, c.dH, channels == 1 ? 16 : 48));
            EXPECT_EQ(std::vector<uint16_t>(fromBytes.begin(), fromBytes.end()), fromWords)
                << c.sW << "x" << c.sH << " to " << c.dW << "x" << c.dH << ", " << channels << " channels";
        }
}

namespace {

// One layout of each kind and depth the resizer tells apart: byte grey (below
// eight bits too), word grey, B, G, R bytes (below eight bits a channel too),
// XRGB pixels, B, G, R words.
constexpr int kResizeBpps[] = {1, 5, 8, 9, 10, 12, 16, 17, 24, 32, 25, 30, 36, 48};
// Two 64-sample vector steps and one more.
constexpr int kMostSide = 2 * 64 + 1;

struct ResizeCase {
    int sW, sH, dW, dH;
};

// Every destination width to kMostSide from a 40-pixel row (shrinking to 40
// taps, the same size, growing), and every source height to kMostSide into 11
// rows (growing, 4 taps, to shrinking past the unrolled tap counts into the
// general loop); the byte passes take rows of every length both ways.
std::vector<ResizeCase> ResizeCases() {
    std::vector<ResizeCase> cases;
    for (int side = 1; side <= kMostSide; ++side) {
        cases.push_back({40, 6, side, 5});
        cases.push_back({9, side, 7, 11});
    }
    return cases;
}

}  // namespace

// Samples over their type's whole range, above the depth's maximum too (the
// sums then reach the limit).
TEST(Resizer, EveryLayoutAndSizeIsTheSameAtEveryLevel) {
    const size_t most = static_cast<size_t>(kMostSide) * 40 * 4;  // samples (or XRGB bytes) of the largest source
    std::mt19937 gen(41);
    std::vector<uint8_t> bytes(most);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    std::vector<uint16_t> words(most);
    for (auto& w : words) w = static_cast<uint16_t>(gen());
    for (const int bpp : kResizeBpps) {
        const bool wordSamples = (bpp > 8 && bpp <= 16) || (bpp > 24 && bpp != 32);
        const void* source = wordSamples ? static_cast<const void*>(words.data()) : bytes.data();
        for (const ResizeCase& c : ResizeCases())
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                pixform::CResizer resizer;
                std::vector<uint8_t> out(static_cast<size_t>(c.dW) * c.dH * 6, 0x5A);
                EXPECT_TRUE(resizer.Resize(source, c.sW, c.sH, out.data(), c.dW, c.dH, bpp));
                return out;
            })) << "bpp "
                << bpp << ", " << c.sW << "x" << c.sH << " to " << c.dW << "x" << c.dH;
    }
}
