// The merge of an extended-dynamic-range pair, value by value: the sums below
// the knee, the scaled short exposure at full scale, the blend between; a
// camera-merged image rescaled by the gain; the output at fewer bits packed
// as bytes; the colour pixel clamped whole. Then the split of a single frame
// and the plus-mode rebuild with the image library, and the dither with
// injected random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Pixform.h"
#include "imaging/xdr/dither.h"
#include "imaging/xdr/plus_rebuild.h"
#include "imaging/xdr/xdr_merge.h"
#include "imaging/xdr/xdr_split.h"

namespace {

struct MergeCase {
    uint16_t a, b, merged;
};

// 10 bits, ratio code 2: knee 767, full 1023, top 2047; output at 11 bits
// keeps the merged values as they are.
constexpr MergeCase kTenBitCases[] = {
    {300, 300, 600},     // below the knee: the sum
    {1000, 23, 46},      // the sum at full scale: the short exposure, doubled
    {600, 300, 744},     // w = 133 / 256: 600 w + 900 (1 - w) + 0.5
    {0, 0, 0},           //
    {1023, 1023, 2046},  // past full (w = 1279 / 256): s and t are both 2046
    {1023, 1, 0},        // w = 257 / 256: 2 w + 1024 (1 - w) + 0.5 truncates to -1, which gives 0
};

TEST(XdrMerge, TenBitMonochromeBlendsBetweenKneeAndFullForRatioCodesOneAndTwo) {
    for (const int ratio : {1, 2}) {
        std::vector<uint16_t> A, B;
        for (const MergeCase& c : kTenBitCases) A.push_back(c.a), B.push_back(c.b);
        std::vector<uint16_t> out(A.size(), 0xBEEF);
        MergeXdrImages(out.data(), A.data(), B.data(), static_cast<uint32_t>(A.size()), 1, 10, ratio, 11, 0);
        for (size_t i = 0; i < A.size(); ++i)
            EXPECT_EQ(out[i], kTenBitCases[i].merged) << "ratio " << ratio << ": " << A[i] << ", " << B[i];
    }
}

// The merge as the formula reads, in floating point: the reference for every
// pair of values below.
uint32_t ReferenceMerge(uint32_t a, uint32_t b, uint32_t bits, int ratio) {
    const int e = ratio == 8 ? 3 : ratio == 4 ? 2 : 1;
    const uint32_t full = (1u << bits) - 1, knee = (75 * (1u << bits) - 75) / 100, top = (1u << (bits + e)) - 1;
    const uint32_t s = std::min(b << e, top), t = a + b;
    if (t < knee) return t;
    if (t == full) return s;
    const double w = static_cast<double>(t - knee) / static_cast<double>(full - knee);
    const auto v = static_cast<int64_t>(s * w + t * (1 - w) + 0.5);
    return v < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(v), top);
}

TEST(XdrMerge, EveryPairOfValuesMergesAsTheFormulaReads) {
    // Every pair of 8-, 9- and 10-bit values and a stride through 12-bit ones,
    // in frames long enough for the wide loops; output at the merged depth
    // (16-bit words) and at 8 bits (bytes).
    for (const uint32_t bits : {8u, 9u, 10u, 12u}) {
        const uint32_t values = 1u << bits, step = bits == 12 ? 7 : 1;
        std::vector<uint16_t> A, B;
        for (uint32_t b = 0; b < values; b += step)
            for (uint32_t a = 0; a < values; ++a)
                A.push_back(static_cast<uint16_t>(a)), B.push_back(static_cast<uint16_t>(b));
        std::vector<uint8_t> A8(A.begin(), A.end()), B8(B.begin(), B.end());
        const void* a = bits <= 8 ? static_cast<const void*>(A8.data()) : A.data();
        const void* b = bits <= 8 ? static_cast<const void*>(B8.data()) : B.data();
        const auto n = static_cast<uint32_t>(A.size());
        for (const int ratio : {1, 2, 4, 8}) {
            const uint32_t e = ratio == 8 ? 3 : ratio == 4 ? 2 : 1;
            std::vector<uint16_t> words(n);
            MergeXdrImages(words.data(), a, b, n, 1, bits, ratio, bits + e, 0);
            std::vector<uint8_t> bytes(n);
            MergeXdrImages(bytes.data(), a, b, n, 1, bits, ratio, 8, 0);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t expected = ReferenceMerge(A[i], B[i], bits, ratio);
                ASSERT_EQ(words[i], expected) << bits << " bits, ratio " << ratio << ": " << A[i] << ", " << B[i];
                ASSERT_EQ(bytes[i], expected >> (bits + e - 8))
                    << bits << " bits, ratio " << ratio << ": " << A[i] << ", " << B[i];
            }
        }
    }
}

TEST(XdrMerge, PairFormTakesTheSecondImageAsTheLongExposure) {
    // Exposures 1000 and 1500 ns: x = 2.5, ratio code 2.
    const uint16_t first[] = {23, 300}, second[] = {1000, 600};
    uint16_t out[2] = {};
    MergeXdrPair(out, first, second, 2, 1, 10, 1000, 1500, 11, 0);
    EXPECT_EQ(out[0], 46);
    EXPECT_EQ(out[1], 744);
}

TEST(XdrMerge, CameraMergedImageIsRescaledByTheGainMode) {
    struct Case {
        int ratio, gainMode;
        uint32_t outBits;  // the merged depth: no shift on output
        uint16_t merged;
    };
    // 1000 x 1474 / 1024 = 1439, halved first below ratio 4: 500 x 1474 / 1024 = 719.
    constexpr Case kCases[] = {
        {4, 1, 12, 1439}, {8, 1, 13, 1439}, {1, 1, 11, 719},  {2, 1, 11, 719},  {4, 2, 12, 2000},
        {4, 3, 12, 2828}, {4, 0, 12, 1000}, {2, 2, 11, 1000}, {1, 3, 11, 1414},  // 500 x 2896 / 1024
    };
    for (const Case& c : kCases) {
        const uint16_t image[1] = {1000};
        uint16_t out[1] = {};
        MergeXdrImages(out, image, image, 1, 1, 10, c.ratio, c.outBits, c.gainMode);
        EXPECT_EQ(out[0], c.merged) << "ratio " << c.ratio << ", gain mode " << c.gainMode;
    }
    // The gain never takes a value past top (2047 at ratio 2).
    const uint16_t bright[1] = {2046};
    uint16_t out[1] = {};
    MergeXdrImages(out, bright, bright, 1, 1, 10, 2, 11, 3);
    EXPECT_EQ(out[0], 2047);  // 1023 x 2896 / 1024 is past top
    MergeXdrImages(out, bright, bright, 1, 1, 10, 4, 12, 3);
    EXPECT_EQ(out[0], 4095);
}

TEST(XdrMerge, EightBitOutputOfTenBitsAtRatioFourIsShiftedByFourAndPackedAsBytes) {
    // Ratio 4: top 4095. 600; the short 23 x 4 = 92; 1200 w + 900 (1 - w) + 0.5 = 1056 (w = 133 / 256).
    const uint16_t A[] = {300, 1000, 600, 1023}, B[] = {300, 23, 300, 1023};
    uint8_t out[8];
    std::memset(out, 0xAA, sizeof out);
    MergeXdrImages(out, A, B, 4, 1, 10, 4, 8, 0);
    EXPECT_EQ(out[0], 600 >> 4);
    EXPECT_EQ(out[1], 92 >> 4);
    EXPECT_EQ(out[2], 1056 >> 4);
    EXPECT_EQ(out[3], 255);  // s = 4092, t = 2046, w = 1279 / 256: 12268, past top 4095
    for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 0xAA) << "byte " << i << " is past the packed image";
}

TEST(XdrMerge, OutputMayBeTheLongExposure) {
    std::vector<uint16_t> A = {300, 1000, 600}, B = {300, 23, 300};
    MergeXdrImages(A.data(), A.data(), B.data(), 3, 1, 10, 4, 8, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(A.data());
    EXPECT_EQ(bytes[0], 600 >> 4);
    EXPECT_EQ(bytes[1], 92 >> 4);
    EXPECT_EQ(bytes[2], 1056 >> 4);
}

TEST(XdrMerge, ColourPixelIsClampedWhole) {
    // 30 bits (10 per channel), ratio 2: top 2047; output 33 bits keeps the values.
    // Pixel 0 (B, G, R): the short exposure scaled is s = (2000, 2000, 0), the
    // sums t = (1000, 2023, 0); Y = (2023 x 153 + 1000 x 26) >> 8 = 1310, w =
    // 543 / 256. B blends to 3121, past top, G to 1974, R to 0: all three are top.
    // Pixel 1: all sums 600, luminance 600, below the knee: the sums.
    // Pixel 2: s = (2, 2, 2000), t = (1024, 1024, 2023), Y = 1324, w = 557 /
    // 256: B and G blend below 0, R to 1973: all three are 0.
    const uint16_t A[] = {0, 1023, 0, 300, 300, 300, 1023, 1023, 1023};
    const uint16_t B[] = {1000, 1000, 0, 300, 300, 300, 1, 1, 1000};
    uint16_t out[9] = {};
    MergeXdrImages(out, A, B, 3, 1, 30, 2, 33, 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], 2047) << "channel " << c;
    for (int c = 3; c < 6; ++c) EXPECT_EQ(out[c], 600) << "channel " << c;
    for (int c = 6; c < 9; ++c) EXPECT_EQ(out[c], 0) << "channel " << c;
}

// ---- the dither ---------------------------------------------------------

// The numbers a test hands the dither: 0, 1, 2, ... in turn.
struct Counter {
    uint32_t next = 0;
    static uint32_t Draw(void* self) { return static_cast<Counter*>(self)->next++; }
};

// The values that take a random number, and what each does with number r.
bool TakesNumber(int v) {
    for (int taking : {0x0F, 0x1F, 0x60, 0x80, 0x90, 0xF0, 0xA0, 0xC0, 0xD0, 0xE0})
        if (v == taking) return true;
    return false;
}

int DitheredValue(int v, uint32_t r) {
    switch (v) {
    case 0x0F:
    case 0x1F: return v + static_cast<int>(r % 2);
    case 0x60:
    case 0x80:
    case 0x90: return v - static_cast<int>(r % 2);
    case 0xF0: return v - static_cast<int>(r % 3);
    case 0xA0:
    case 0xC0:
    case 0xD0:
    case 0xE0: return v - static_cast<int>(r % 5);
    default: return v;
    }
}

TEST(Dither, EachValueMovesByItsRandomAmountInOneDirection) {
    // 0x10 never moves and 0xF0 never rises, whatever the numbers.
    for (uint32_t r = 0; r < 30; ++r) {
        Counter counter{r};
        DitherRandom random;
        random.Inject(Counter::Draw, &counter);
        uint8_t bytes[] = {0x10, 0xF0};
        FillGapWithRandomValues(random, bytes, sizeof bytes);
        EXPECT_EQ(bytes[0], 0x10);
        EXPECT_LE(bytes[1], 0xF0);
        EXPECT_GE(bytes[1], 0xEE);
        EXPECT_EQ(counter.next, r + 1) << "one number for 0xF0, none for 0x10";
    }
}

TEST(Dither, BytesTakeTheNumbersInOrderInBlocksAndInTheTail) {
    // Every value, several times, in a buffer whose length leaves a tail past
    // whole blocks of sixteen; numbers 7, 8, 9, ... handed out in byte order.
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 5; ++round)
        for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<uint8_t>((v * 37 + round * 11) & 0xFF));
    bytes.resize(bytes.size() - 5);
    Counter counter{7};
    DitherRandom random;
    random.Inject(Counter::Draw, &counter);
    std::vector<uint8_t> expected(bytes);
    uint32_t r = 7;
    for (uint8_t& b : expected) {
        const int was = b;
        b = static_cast<uint8_t>(DitheredValue(was, r));
        if (TakesNumber(was)) ++r;
    }
    FillGapWithRandomValues(random, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(counter.next, r);
}

TEST(Dither, OwnGeneratorMovesEveryValueWithinItsRangeAndUsesAllOfIt) {
    // Without injected draws whole blocks of the frame are dithered at once:
    // every value 400 times, at every position of a block, with a short tail.
    constexpr int kRounds = 400;
    std::vector<uint8_t> bytes;
    for (int round = 0; round < kRounds; ++round)
        for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<uint8_t>((v * 7 + round) & 0xFF));
    bytes.resize(bytes.size() - 3);
    const std::vector<uint8_t> before = bytes;
    DitherRandom random(2024);
    FillGapWithRandomValues(random, bytes.data(), bytes.size());
    // amounts[v][k]: how often value v moved by k.
    std::vector<std::vector<int>> amounts(256, std::vector<int>(5, 0));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int was = before[i], now = bytes[i];
        const int lowest = DitheredValue(was, 0), moved = now - was;
        if (!TakesNumber(was)) {
            ASSERT_EQ(now, was) << "value " << was;
            continue;
        }
        const bool up = DitheredValue(was, 1) > lowest;
        ASSERT_TRUE(up ? moved >= 0 : moved <= 0) << "value " << was << " moved " << moved;
        const int k = up ? moved : -moved;
        ASSERT_LT(k, 5) << "value " << was;
        ++amounts[was][k];
    }
    const std::pair<int, int> kModuli[] = {{0x0F, 2}, {0x1F, 2}, {0x60, 2}, {0x80, 2}, {0x90, 2},
                                           {0xF0, 3}, {0xA0, 5}, {0xC0, 5}, {0xD0, 5}, {0xE0, 5}};
    for (const auto& [value, modulus] : kModuli)
        for (int k = 0; k < 5; ++k) {
            if (k >= modulus) {
                EXPECT_EQ(amounts[value][k], 0) << "value " << value << " by " << k;
            } else {
                // Each amount about equally often: 400 / modulus, within a third.
                EXPECT_GT(amounts[value][k], kRounds / modulus * 2 / 3) << "value " << value << " by " << k;
            }
        }
}

TEST(Dither, LeavesTheCLibraryGeneratorAlone) {
    std::srand(4711);
    const int first = std::rand();
    std::srand(4711);
    DitherRandom random;
    std::vector<uint8_t> frame(4096, 0xF0);
    FillGapWithRandomValues(random, frame.data(), frame.size());
    EXPECT_EQ(std::rand(), first);
}

TEST(Dither, SameSeedSameNumbers) {
    DitherRandom one(99), two(99), other(100);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const uint32_t v = one.Next();
        EXPECT_EQ(v, two.Next());
        differs = differs || v != other.Next();
    }
    EXPECT_TRUE(differs);
}

// ---- split and rebuild with the image library ----------------------------

// The library's cubic B-spline resize truncates: a flat raster comes back
// within a few codes per resize (the drop rebuild resizes twice), far from the
// other exposure's or phase's value.
constexpr int kResizeSlack = 8;

class XdrRaster : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ImgOpen(&image_), 1); }
    void TearDown() override { ImgClose(image_); }
    // Rows of 16-bit samples, each row one value.
    static std::vector<uint16_t> Rows(uint32_t width, const std::vector<uint16_t>& rowValues, uint32_t rows) {
        std::vector<uint16_t> v(size_t{width} * rows, 0);
        for (uint32_t r = 0; r < rowValues.size(); ++r)
            for (uint32_t x = 0; x < width; ++x) v[size_t{r} * width + x] = rowValues[r];
        return v;
    }
    static uint16_t At(const std::vector<uint16_t>& v, uint32_t width, uint32_t row, uint32_t x = 0) {
        return v[size_t{row} * width + x];
    }
    HIMG image_ = nullptr;
};

TEST_F(XdrRaster, ColourRebuildTakesTheEvenRowsOfEachPhaseStretched) {
    constexpr uint32_t W = 16, H = 16;
    // Half-height data: phase 0 rows hold 100, phase 1 rows 700.
    std::vector<uint16_t> rowValues;
    for (uint32_t r = 0; r < H / 2; ++r) rowValues.push_back(r % 2 == 0 ? 100 : 700);
    std::vector<uint16_t> raster = Rows(W, rowValues, H), s1(W * H), s2(W * H);
    BuildPlusImage(image_, reinterpret_cast<uint8_t*>(raster.data()), reinterpret_cast<uint8_t*>(s1.data()),
                   reinterpret_cast<uint8_t*>(s2.data()), W, H, 10, true, false);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t x = 0; x < W; ++x)
            ASSERT_NEAR(At(raster, W, r, x), r % 2 == 0 ? 100 : 700, kResizeSlack) << r << ", " << x;
}

TEST_F(XdrRaster, MonochromeRebuildsFillTheFullHeight) {
    constexpr uint32_t W = 12, H = 16;
    for (const bool drop : {false, true}) {
        std::vector<uint16_t> raster = Rows(W, std::vector<uint16_t>(H / 2, 321), H), s1(W * H), s2(W * H);
        BuildPlusImage(image_, reinterpret_cast<uint8_t*>(raster.data()), reinterpret_cast<uint8_t*>(s1.data()),
                       reinterpret_cast<uint8_t*>(s2.data()), W, H, 10, false, drop);
        for (uint32_t r = 0; r < H; ++r)
            EXPECT_NEAR(At(raster, W, r, W - 1), 321, kResizeSlack) << "drop " << drop << " row " << r;
    }
}

TEST_F(XdrRaster, MonochromeSplitGivesEachExposureTheFullHeight) {
    constexpr uint32_t W = 12, H = 16;
    std::vector<uint16_t> rowValues;
    for (uint32_t r = 0; r < H; ++r) rowValues.push_back(r % 2 == 0 ? 800 : 90);
    std::vector<uint16_t> source = Rows(W, rowValues, H), A(W * H), B(W * H);
    ASSERT_TRUE(PrepareImagesForEDR(image_, reinterpret_cast<uint8_t*>(source.data()),
                                    reinterpret_cast<uint8_t*>(A.data()), reinterpret_cast<uint8_t*>(B.data()), W, H,
                                    10, 10, false, true));
    for (uint32_t r = 0; r < H; ++r) {
        EXPECT_NEAR(At(A, W, r, 5), 800, kResizeSlack) << r;
        EXPECT_NEAR(At(B, W, r, 5), 90, kResizeSlack) << r;
    }
}

TEST_F(XdrRaster, ColourSplitMovesTheSecondExposureTwoRowsDown) {
    constexpr uint32_t W = 16, H = 16;
    // Row pairs 4k, 4k + 1: 500 and 510 (the two Bayer rows); 4k + 2, 4k + 3: 60 and 70.
    const uint16_t kRow[4] = {500, 510, 60, 70};
    std::vector<uint16_t> rowValues;
    for (uint32_t r = 0; r < H; ++r) rowValues.push_back(kRow[r % 4]);
    std::vector<uint16_t> source = Rows(W, rowValues, H), A(W * H), B(W * H, 1);
    ASSERT_TRUE(PrepareImagesForEDR(image_, reinterpret_cast<uint8_t*>(source.data()),
                                    reinterpret_cast<uint8_t*>(A.data()), reinterpret_cast<uint8_t*>(B.data()), W, H,
                                    10, 10, true, true));
    for (uint32_t r = 0; r < H; ++r) {
        EXPECT_NEAR(At(A, W, r, 3), r % 2 == 0 ? 500 : 510, kResizeSlack) << r;
        EXPECT_NEAR(At(B, W, r, 3), r % 2 == 0 ? 60 : 70, kResizeSlack) << r;
    }
}

TEST(XdrSplit, WithoutSplitTheSourceIsWidenedToTheOutputBits) {
    std::vector<uint16_t> source = {1, 2, 1023, 7}, A(4);
    ASSERT_TRUE(PrepareImagesForEDR(nullptr, reinterpret_cast<uint8_t*>(source.data()),
                                    reinterpret_cast<uint8_t*>(A.data()), nullptr, 2, 2, 10, 12, false, false));
    EXPECT_EQ(A, (std::vector<uint16_t>{1, 2, 1023, 7}));
    EXPECT_EQ(source, (std::vector<uint16_t>{4, 8, 4092, 28}));
    // Input bits at or above the output bits: nothing.
    ASSERT_TRUE(PrepareImagesForEDR(nullptr, reinterpret_cast<uint8_t*>(source.data()),
                                    reinterpret_cast<uint8_t*>(A.data()), nullptr, 2, 2, 12, 12, false, false));
    EXPECT_EQ(source, (std::vector<uint16_t>{4, 8, 4092, 28}));
}

}  // namespace
