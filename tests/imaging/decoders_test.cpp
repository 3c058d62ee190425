// The decoder of the Pelinor stream of the J6 cameras, against the placement
// of the stream, and in round trips with the test packers. The packed samples
// are tested with their implementation (tests/imagelib/packed_samples_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/decompress/pelinor.h"
#include "platform/byte_order.h"
#include "tests/support/frame_packers.h"
#include "tests/support/unpack_loops.h"

namespace {

using Bytes = std::vector<uint8_t>;

using qvtest::BothLoops;
INSTANTIATE_TEST_SUITE_P(Loops, BothLoops, testing::Values(false, true), qvtest::LoopName);

// Where each byte of an 8-bit stream of a 16 x 4 raster lands: rows 1 and 0
// are the top pair, 3 and 2 the bottom pair (lower row first); columns 0-3
// and 12-15 come first, then 4-7 and 8-11.
// clang-format off
const int kPelinor16x4[4][16] = {
    { 1,  3,  5,  7, 33, 35, 37, 39, 41, 43, 45, 47,  9, 11, 13, 15},
    { 0,  2,  4,  6, 32, 34, 36, 38, 40, 42, 44, 46,  8, 10, 12, 14},
    {17, 19, 21, 23, 49, 51, 53, 55, 57, 59, 61, 63, 25, 27, 29, 31},
    {16, 18, 20, 22, 48, 50, 52, 54, 56, 58, 60, 62, 24, 26, 28, 30},
};
// clang-format on

TEST(Pelinor, SixteenByFourPlacement) {
    Bytes stream(64);
    for (int i = 0; i < 64; ++i) stream[i] = static_cast<uint8_t>(i);
    Bytes raster(64, 0xEE);
    PelinorDecompress(raster.data(), stream.data(), 64, 16, 4, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(raster[y * 16 + x], kPelinor16x4[y][x]) << "(" << y << ", " << x << ")";
}

TEST(Pelinor, TwelveBitGroupSamples) {
    // The first group of a 16 x 4 raster: (1, 0) then (0, 0).
    Bytes stream(16 * 4 * 12 / 8, 0);
    stream[0] = 0x21;
    stream[1] = 0x43;
    stream[2] = 0x65;
    Bytes raster(16 * 4 * 2, 0);
    PelinorDecompress(raster.data(), stream.data(), static_cast<int>(stream.size()), 16, 4, 12);
    EXPECT_EQ(LoadLE16(&raster[2 * 16]), 0x321);
    EXPECT_EQ(LoadLE16(&raster[0]), 0x654);
}

TEST_P(BothLoops, PelinorRoundTripsAtEveryDepth) {
    struct Size {
        int width, height;
    };
    // Half widths of 8, 12, 20, 32 ... columns: even and odd numbers of column steps.
    const Size sizes[] = {{16, 4}, {24, 8}, {40, 12}, {64, 32}, {72, 20}, {512, 512}, {1504, 1128}};
    for (int bits : {8, 9, 10, 12})
        for (const Size s : sizes) {
            const size_t n = static_cast<size_t>(s.width) * s.height;
            const auto samples = qvtest::RandomSamples(n, bits, static_cast<uint32_t>(bits * 7 + s.width));
            const Bytes stream = qvtest::PelinorEncode(samples, s.width, s.height, bits);
            ASSERT_EQ(stream.size(), n * bits / 8);
            const size_t element = bits > 8 ? 2 : 1;
            Bytes raster(n * element, 0xEE);
            PelinorDecompress(raster.data(), stream.data(), static_cast<int>(stream.size()), s.width, s.height, bits);
            std::vector<uint16_t> decoded(n);
            for (size_t i = 0; i < n; ++i) decoded[i] = element == 2 ? LoadLE16(&raster[2 * i]) : raster[i];
            EXPECT_EQ(decoded, samples) << s.width << " x " << s.height << " at " << bits << " bits";
        }
}

TEST(Pelinor, NarrowRastersAndOtherDepthsAreLeftAsTheyWere) {
    const Bytes stream(4096, 0x77);
    struct Case {
        int width, height, bits;
    };
    const Case cases[] = {{7, 8, 8}, {6, 4, 12}, {16, 4, 11}, {16, 4, 0}, {16, 4, 16}, {0, 4, 8}, {16, -4, 8}};
    for (const Case& c : cases) {
        Bytes raster(256, 0xEE);
        PelinorDecompress(raster.data(), stream.data(), static_cast<int>(stream.size()), c.width, c.height, c.bits);
        for (uint8_t b : raster) ASSERT_EQ(b, 0xEE) << c.width << " x " << c.height << " at " << c.bits;
    }
}

// A raster with guard bytes on both sides.
struct Guarded {
    static constexpr size_t kGuard = 64;
    Guarded(size_t bytes) : all(bytes + 2 * kGuard, 0xEE) {}
    uint8_t* Raster() { return all.data() + kGuard; }
    bool GuardsIntact(size_t bytes) const {
        for (size_t i = 0; i < kGuard; ++i)
            if (all[i] != 0xEE || all[kGuard + bytes + i] != 0xEE) return false;
        return true;
    }
    std::vector<uint8_t> all;
};

TEST_P(BothLoops, APelinorStreamIsReadOnlyAsFarAsItGoesAndTheRestDecodesToZero) {
    constexpr int kWidth = 64, kHeight = 32, kBits = 12;
    const size_t n = size_t{kWidth} * kHeight;
    const auto samples = qvtest::RandomSamples(n, kBits, 5);
    Bytes stream = qvtest::PelinorEncode(samples, kWidth, kHeight, kBits);
    const size_t whole = stream.size();
    // Only the first 100 groups and a few bytes of the next are given; what
    // lies beyond in the buffer is no part of the stream.
    const size_t given = 100 * kBits + 5;
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(given), stream.end(), 0xFF);
    Guarded out(n * 2);
    PelinorDecompress(out.Raster(), stream.data(), static_cast<int>(given), kWidth, kHeight, kBits);
    EXPECT_TRUE(out.GuardsIntact(n * 2));
    // Decoding the whole stream with the missing part zero gives the same raster.
    Bytes zeroed(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(given - 5));
    zeroed.resize(whole, 0);
    Bytes expected(n * 2, 0xEE);
    PelinorDecompress(expected.data(), zeroed.data(), static_cast<int>(whole), kWidth, kHeight, kBits);
    EXPECT_EQ(Bytes(out.Raster(), out.Raster() + n * 2), expected);
    size_t zeros = 0;
    for (size_t i = 0; i < n; ++i) zeros += LoadLE16(out.Raster() + 2 * i) == 0;
    EXPECT_GE(zeros, n - 100 * 8);
}

TEST(Pelinor, OddSizesStayInsideTheRaster) {
    // An odd half height puts a row pair's outer row outside the raster; a
    // half width not a multiple of 4 leaves columns unwritten.
    struct Case {
        int width, height;
    };
    const Case cases[] = {{16, 6}, {16, 2}, {20, 4}, {24, 10}, {17, 5}, {8, 1}};
    for (const Case& c : cases)
        for (int bits : {8, 12}) {
            const size_t element = bits > 8 ? 2 : 1;
            const size_t bytes = static_cast<size_t>(c.width) * c.height * element;
            const Bytes stream(static_cast<size_t>(c.width + 8) * (c.height + 4) * bits / 8, 0x5A);
            Guarded out(bytes);
            PelinorDecompress(out.Raster(), stream.data(), static_cast<int>(stream.size()), c.width, c.height, bits);
            EXPECT_TRUE(out.GuardsIntact(bytes)) << c.width << " x " << c.height << " at " << bits;
        }
}

}  // namespace
