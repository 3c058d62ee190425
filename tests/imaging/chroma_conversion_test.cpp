#include "imaging/colour/chroma_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/isa_levels.h"

namespace {

struct Bgr {
    uint32_t b, g, r;
    bool operator==(const Bgr&) const = default;
};

template <class T>
Bgr PixelAt(const std::vector<T>& image, size_t pixel) {
    return {image[3 * pixel], image[3 * pixel + 1], image[3 * pixel + 2]};
}

TEST(YUVToRGB, MidGreyStaysGreyAndFullCrGivesRedOnly) {
    std::vector<uint8_t> pixels = {128, 128, 128, 0, 128, 255};
    YUVToRGB(pixels.data(), 2, 255, 0, 1);
    EXPECT_EQ(PixelAt(pixels, 0), (Bgr{128, 128, 128}));
    // 127 x 1436 / 1024 = 178.1; the green sum is negative and limited to 0.
    EXPECT_EQ(PixelAt(pixels, 1), (Bgr{0, 0, 178}));
}

TEST(YUVToRGB, DeepSamplesCentreChromaAtTheirScaleAndStopAtTheMaximum) {
    std::vector<uint16_t> pixels = {512, 512, 512, 0, 512, 1023, 1023, 1023, 512};
    YUVToRGB(pixels.data(), 3, 1023, 0, 4);
    EXPECT_EQ(PixelAt(pixels, 0), (Bgr{512, 512, 512}));
    EXPECT_EQ(PixelAt(pixels, 1), (Bgr{0, 0, 716}));  // 511 x 1436 / 1024
    // Full luma with full Cb: blue and green past the maximum, red at it.
    EXPECT_EQ(PixelAt(pixels, 2), (Bgr{1023, (1023 * 1024 - 352 * 511) >> 10, 1023}));
}

TEST(YUVToRGB, ShiftRaisesTheOutputUpToTenBits) {
    struct Case {
        uint32_t shift;
        uint16_t grey;
    };
    const Case cases[] = {{0, 50}, {2, 200}, {10, 1000}, {12, 1000}};
    for (const Case& c : cases) {
        std::vector<uint16_t> pixels = {50, 128, 128};
        YUVToRGB(pixels.data(), 1, 1000, c.shift, 1);
        EXPECT_EQ(PixelAt(pixels, 0), (Bgr{c.grey, c.grey, c.grey})) << "shift " << c.shift;
    }
}

TEST(ChromaSubToYUV, TwoByTwoSpreadsThePairsChromaToEveryPixel) {
    const std::vector<uint8_t> src = {10, 100, 200, 20, 30, 40};
    ASSERT_EQ(ChromaSubValues(2, 2), src.size());
    std::vector<uint8_t> yuv(12, 0xEE);
    ChromaSubToYUV(src.data(), yuv.data(), 2, 2, 0);
    EXPECT_EQ(yuv, (std::vector<uint8_t>{10, 100, 200, 20, 100, 200, 30, 100, 200, 40, 100, 200}));
}

// Sources built from the chroma of each even row's groups, luma = 10 x row + column.
struct GroupRow {
    std::vector<uint8_t> cb, cr;
};

std::vector<uint8_t> LaySource(uint32_t width, uint32_t height, const std::vector<GroupRow>& evenRows, uint32_t order) {
    std::vector<uint8_t> src;
    for (uint32_t row = 0; row < height; ++row) {
        if (row % 2 == 1) {
            for (uint32_t x = 0; x < width; ++x) src.push_back(static_cast<uint8_t>(10 * row + x));
            continue;
        }
        const GroupRow& g = evenRows[row / 2];
        for (uint32_t i = 0; i < (width + 1) / 2; ++i) {
            const auto l0 = static_cast<uint8_t>(10 * row + 2 * i);
            const auto l1 = static_cast<uint8_t>(10 * row + 2 * i + 1);
            if (order == 0)
                src.insert(src.end(), {l0, g.cb[i], g.cr[i], l1});
            else
                src.insert(src.end(), {g.cr[i], l0, g.cb[i], l1});
        }
    }
    return src;
}

struct FillCase {
    const char* name;
    uint32_t width, height;
    std::vector<GroupRow> evenRows;
    std::vector<std::vector<uint8_t>> cb;  // expected per row
    std::vector<std::vector<uint8_t>> cr;
};

// Expected chroma worked out by hand from the fill rules: odd pixels of even
// rows take their neighbours' mean (the last one its left neighbour's); odd
// rows take the mean of above and below (even pixels) or of the four diagonals
// (odd pixels); the last pixel of an odd row copies the one above (odd width)
// or the mean of above-left and below-left (even width); a last odd row copies
// the row above; a last even row is filled as an even row.
const std::vector<FillCase>& FillCases() {
    static const std::vector<FillCase> cases = {
        {"4x4",
         4,
         4,
         {{{10, 30}, {200, 100}}, {{50, 90}, {0, 40}}},
         {{10, 20, 30, 30}, {30, 45, 60, 60}, {50, 70, 90, 90}, {50, 70, 90, 90}},
         {{200, 150, 100, 100}, {100, 85, 70, 70}, {0, 20, 40, 40}, {0, 20, 40, 40}}},
        {"3x3",
         3,
         3,
         {{{10, 30}, {200, 100}}, {{50, 90}, {0, 40}}},
         {{10, 20, 30}, {30, 45, 30}, {50, 70, 90}},
         {{200, 150, 100}, {100, 85, 100}, {0, 20, 40}}},
        {"5x2", 5, 2, {{{1, 3, 8}, {9, 7, 2}}}, {{1, 2, 3, 5, 8}, {1, 2, 3, 5, 8}}, {{9, 8, 7, 4, 2}, {9, 8, 7, 4, 2}}},
        {"1x3", 1, 3, {{{7}, {9}}, {{21}, {3}}}, {{7}, {7}, {21}}, {{9}, {9}, {3}}},
    };
    return cases;
}

TEST(ChromaSubToYUV, FillsChromaFromNeighboursInBothOrders) {
    for (const FillCase& c : FillCases()) {
        for (uint32_t order : {0u, 1u}) {
            const std::vector<uint8_t> src = LaySource(c.width, c.height, c.evenRows, order);
            ASSERT_EQ(ChromaSubValues(c.width, c.height), src.size()) << c.name;
            std::vector<uint8_t> yuv(3 * c.width * c.height, 0xEE);
            ChromaSubToYUV(src.data(), yuv.data(), c.width, c.height, order);
            for (uint32_t row = 0; row < c.height; ++row)
                for (uint32_t x = 0; x < c.width; ++x) {
                    const size_t at = 3 * (size_t{row} * c.width + x);
                    EXPECT_EQ(yuv[at], 10 * row + x) << c.name << " order " << order << " luma " << row << "," << x;
                    EXPECT_EQ(yuv[at + 1], c.cb[row][x]) << c.name << " order " << order << " Cb " << row << "," << x;
                    EXPECT_EQ(yuv[at + 2], c.cr[row][x]) << c.name << " order " << order << " Cr " << row << "," << x;
                }
        }
    }
}

TEST(ChromaSubToYUV, SixteenBitValuesFillAsBytesDo) {
    const FillCase& c = FillCases()[0];
    const std::vector<uint8_t> bytes = LaySource(c.width, c.height, c.evenRows, 1);
    std::vector<uint16_t> src(bytes.begin(), bytes.end());
    for (uint16_t& v : src) v = static_cast<uint16_t>(v * 64);  // 14-bit values, means still exact
    std::vector<uint16_t> yuv(3 * 16);
    ChromaSubToYUV(src.data(), yuv.data(), 4, 4, 1);
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(yuv[3 * (4 * row + x) + 1], 64 * c.cb[row][x]) << row << "," << x;
            EXPECT_EQ(yuv[3 * (4 * row + x) + 2], 64 * c.cr[row][x]) << row << "," << x;
        }
}

TEST(ChromaSubToRGB, EightBitChannelsAtDepthEightAndTwentyFour) {
    // Order 1: Cr L0 Cb L1. Grey pair above, a dark red pair below.
    const std::vector<uint8_t> grey = {128, 128, 128, 128, 128, 128};
    const std::vector<uint8_t> red = {255, 0, 128, 0, 0, 0};
    for (uint32_t depth : {8u, 24u}) {
        std::vector<uint8_t> out(12 + 4, 0xEE);
        ChromaSubToRGB(grey.data(), out.data(), 2, 2, depth);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(12, 128)) << depth;
        EXPECT_EQ(out[12], 0xEE) << "wrote past 3 bytes a pixel at depth " << depth;
        ChromaSubToRGB(red.data(), out.data(), 2, 2, depth);
        for (size_t p = 0; p < 4; ++p) EXPECT_EQ(PixelAt(out, p), (Bgr{0, 0, 178})) << depth << " pixel " << p;
    }
    EXPECT_EQ(ChromaSubToRGBBytes(2, 2, 24), 12u);
}

TEST(ChromaSubToRGB, DepthThirtyWorksOnTenBitsCentredAt512) {
    const std::vector<uint16_t> grey = {512, 512, 512, 512, 512, 512};
    const std::vector<uint16_t> red = {1023, 0, 512, 0, 0, 0};
    std::vector<uint16_t> out(12 + 2, 0xEEEE);
    ChromaSubToRGB(grey.data(), out.data(), 2, 2, 30);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 12), std::vector<uint16_t>(12, 512));
    EXPECT_EQ(out[12], 0xEEEE);
    ChromaSubToRGB(red.data(), out.data(), 2, 2, 30);
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ(PixelAt(out, p), (Bgr{0, 0, 716})) << p;
    EXPECT_EQ(ChromaSubToRGBBytes(2, 2, 30), 24u);
}

TEST(ChromaSubToRGB, PreviewFormTakesOrderZeroBytesAndRaisesToTheDepthPlusShift) {
    const std::vector<uint8_t> src = {50, 128, 128, 50, 50, 50};  // L0 Cb Cr L1: grey 50
    struct Case {
        uint32_t depth, shift;
        uint32_t grey;  // 0: byte output
    };
    const Case cases[] = {{10, 0, 200}, {10, 2, 800}, {30, 0, 200}, {30, 1, 400}, {36, 0, 800}, {12, 1, 1600}};
    for (const Case& c : cases) {
        ASSERT_EQ(PreviewChromaSubToRGBBytes(2, 2, c.depth), 24u) << c.depth;
        std::vector<uint16_t> out(12 + 1, 0xEEEE);
        ChromaSubToRGB(src.data(), out.data(), 2, 2, c.depth, c.shift);
        for (size_t p = 0; p < 4; ++p)
            EXPECT_EQ(PixelAt(out, p), (Bgr{c.grey, c.grey, c.grey})) << c.depth << "/" << c.shift << " pixel " << p;
        EXPECT_EQ(out[12], 0xEEEE) << c.depth;
    }
    // Whole bytes a channel: byte pixels, the shift unused.
    for (uint32_t depth : {8u, 24u}) {
        ASSERT_EQ(PreviewChromaSubToRGBBytes(2, 2, depth), 12u);
        std::vector<uint8_t> out(12 + 1, 0xEE);
        ChromaSubToRGB(src.data(), out.data(), 2, 2, depth, 3);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(12, 50)) << depth;
        EXPECT_EQ(out[12], 0xEE);
    }
}

// The row-by-row conversion gives what expansion and then conversion give, on
// an image with odd sides and chroma far from the centre.
TEST(ChromaSubToRGB, EqualsExpansionThenConversion) {
    constexpr uint32_t kWidth = 37, kHeight = 9;
    std::vector<uint8_t> src(ChromaSubValues(kWidth, kHeight));
    uint32_t state = 12345;
    for (uint8_t& v : src) {
        state = state * 1103515245u + 12345u;
        v = static_cast<uint8_t>(state >> 16);
    }
    std::vector<uint8_t> expected(3 * kWidth * kHeight), out(expected.size());
    ChromaSubToYUV(src.data(), expected.data(), kWidth, kHeight, 1);
    YUVToRGB(expected.data(), kWidth * kHeight, 255, 0, 1);
    ChromaSubToRGB(src.data(), out.data(), kWidth, kHeight, 8);
    EXPECT_EQ(out, expected);

    ChromaSubToYUV(src.data(), expected.data(), kWidth, kHeight, 0);
    std::vector<uint16_t> wide(expected.begin(), expected.end()), out16(wide.size());
    YUVToRGB(wide.data(), kWidth * kHeight, 1023, 2, 1);
    ChromaSubToRGB(src.data(), out16.data(), kWidth, kHeight, 10, 0);
    EXPECT_EQ(out16, wide);
}

TEST(ChromaSubToRGB, EmptyImageWritesNothing) {
    std::array<uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
    const uint8_t src[4] = {};
    ChromaSubToRGB(src, out.data(), 0, 2, 8);
    ChromaSubToRGB(src, out.data(), 2, 0, 24, 0);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(ChromaSubValues(3, 3), 19u);  // two groups of four, three luma, two groups of four
}

// Every form under each build the process may run, on sources of random
// values over the whole range of their type: each build writes the plain
// build's bytes, for every width up to past 64 pixels (odd and even, every
// tail of the vectors), heights of one to four rows (a last even row alone or
// between two), a full HD row, both orders and every depth the read-outs pass.
TEST(ChromaSubToRGB, EveryBuildWritesThePlainBuildsBytes) {
    struct Form {
        const char* name;
        bool wordsIn;  // u16 source values, else bytes
        uint64_t (*outBytes)(uint32_t width, uint32_t height);
        void (*convert)(const void* src, void* dst, uint32_t width, uint32_t height);
    };
    const Form forms[] = {
        {"YUV bytes, order 0", false, [](uint32_t w, uint32_t h) { return uint64_t{3} * w * h; },
         [](const void* s, void* d, uint32_t w, uint32_t h) {
             ChromaSubToYUV(static_cast<const uint8_t*>(s), static_cast<uint8_t*>(d), w, h, 0);
         }},
        {"YUV words, order 1", true, [](uint32_t w, uint32_t h) { return uint64_t{6} * w * h; },
         [](const void* s, void* d, uint32_t w, uint32_t h) {
             ChromaSubToYUV(static_cast<const uint16_t*>(s), static_cast<uint16_t*>(d), w, h, 1);
         }},
        {"depth 8", false, [](uint32_t w, uint32_t h) { return ChromaSubToRGBBytes(w, h, 8); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 8); }},
        {"depth 30", true, [](uint32_t w, uint32_t h) { return ChromaSubToRGBBytes(w, h, 30); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 30); }},
        {"depth 12", true, [](uint32_t w, uint32_t h) { return ChromaSubToRGBBytes(w, h, 12); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 12); }},
        {"depth 48", true, [](uint32_t w, uint32_t h) { return ChromaSubToRGBBytes(w, h, 48); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 48); }},
        {"preview depth 24", false, [](uint32_t w, uint32_t h) { return PreviewChromaSubToRGBBytes(w, h, 24); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 24, 0); }},
        {"preview depth 10, shift 2", false,
         [](uint32_t w, uint32_t h) { return PreviewChromaSubToRGBBytes(w, h, 10); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 10, 2); }},
        {"preview depth 36", false, [](uint32_t w, uint32_t h) { return PreviewChromaSubToRGBBytes(w, h, 36); },
         [](const void* s, void* d, uint32_t w, uint32_t h) { ChromaSubToRGB(s, d, w, h, 36, 0); }},
    };
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (uint32_t w = 1; w <= 70; ++w)
        for (uint32_t h = 1; h <= 4; ++h) sizes.emplace_back(w, h);
    sizes.emplace_back(1921, 3);
    uint32_t state = 777;
    for (const Form& f : forms)
        for (const auto& [width, height] : sizes) {
            std::vector<uint8_t> src(ChromaSubValues(width, height) * (f.wordsIn ? 2 : 1));
            for (uint8_t& v : src) {
                state = state * 1103515245u + 12345u;
                v = static_cast<uint8_t>(state >> 16);
            }
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                std::vector<uint8_t> out(f.outBytes(width, height));
                f.convert(src.data(), out.data(), width, height);
                return out;
            })) << f.name
                << ", " << width << " x " << height;
        }
}

}  // namespace
