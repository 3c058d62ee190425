// The merge of an extended-dynamic-range pair, value by value: the sums below
// the knee, the scaled short exposure at full scale, the blend between; a
// camera-merged image rescaled by the gain; the output at fewer bits packed
// as bytes; the colour pixel clamped whole. Then the split of a single frame
// and the plus-mode rebuild with the image library, and the dither with
// injected random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "Pixform.h"
#include "imaging/xdr/dither.h"
#include "imaging/xdr/plus_rebuild.h"
#include "imaging/xdr/xdr_merge.h"
#include "imaging/xdr/xdr_split.h"
#include "platform/isa_level.h"
#include "tests/support/isa_levels.h"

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
// pair of values below. A sample above the depth reads as full scale.
uint32_t ReferenceMerge(uint32_t a, uint32_t b, uint32_t bits, int ratio) {
    const int e = ratio == 8 ? 3 : ratio == 4 ? 2 : 1;
    const uint32_t full = (1u << bits) - 1, knee = (75 * (1u << bits) - 75) / 100, top = (1u << (bits + e)) - 1;
    a = std::min(a, full);
    b = std::min(b, full);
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

// A sample above the merge's depth (a recording's 16-bit word may hold one)
// reads as full scale, in both exposures and in every build.
struct AboveDepthCase {
    uint32_t bits;
    int ratio;
    uint32_t outBits;
    uint16_t a, b;
    uint32_t merged;  // as written: bytes when the output is 8 bits and narrower than the merge, else words
};
constexpr AboveDepthCase kAboveDepthCases[] = {
    // 10 bits, ratio 1: knee 767, full 1023, span 256, top 2047; bytes out.
    // a reads 1023: t = 1523, s = 1000, w = 756 / 256: the blend -21 is below 0.
    {10, 1, 8, 40000, 500, 0},
    // a reads 1023: t = 1223, s = 400, w = 456 / 256: the blend -242 is below 0.
    {10, 1, 8, 33000, 200, 0},
    // Both read 1023, as (1023, 1023): s = t = 2046, so the blend is 2046.
    {10, 1, 11, 2000, 2000, 2046},
    {10, 1, 11, 1023, 1023, 2046},
    // 10 bits, ratio 2: b reads 1023: t = 1123, s = 2046, w = 356 / 256: the
    // blend 2407 is past top 2047.
    {10, 2, 11, 100, 5000, 2047},
    // 12 bits, ratio 8: knee 3071, full 4095, span 1024, top 32767; both read
    // 4095: t = 8190, s = 32760, w = 5119 / 1024: the blend 131016 is past top.
    {12, 8, 15, 40000, 30000, 32767},
    // 6 bits in bytes, ratio 2: knee 47, full 63, top 127; a reads 63: s = t =
    // 126.
    {6, 2, 7, 200, 63, 126},
};

TEST(XdrMerge, SampleAboveTheDepthReadsAsFullScaleInEveryBuild) {
    for (const AboveDepthCase& c : kAboveDepthCases)
        for (const IsaLevel level : qvtest::RunnableIsaLevels()) {
            const qvtest::IsaCapScope cap(level);
            // Alone, and at every place of a frame of 70: in 16-bit lanes and after them.
            for (const uint32_t n : {1u, 70u}) {
                std::vector<uint16_t> A(n, c.a), B(n, c.b);
                std::vector<uint8_t> A8(A.begin(), A.end()), B8(B.begin(), B.end());
                const bool bytesIn = c.bits <= 8;
                const void* a = bytesIn ? static_cast<const void*>(A8.data()) : A.data();
                const void* b = bytesIn ? static_cast<const void*>(B8.data()) : B.data();
                std::vector<uint16_t> words(n);
                MergeXdrImages(words.data(), a, b, n, 1, c.bits, c.ratio, c.outBits, 0);
                const std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(words.data()),
                                                 reinterpret_cast<const uint8_t*>(words.data()) + n);
                const uint32_t e = c.ratio == 8 ? 3 : c.ratio == 4 ? 2 : 1;
                const bool bytesOut = c.outBits <= 8 && c.bits + e > c.outBits;
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(bytesOut ? bytes[i] : words[i], c.merged)
                        << qvtest::IsaLevelName(level) << ", " << c.bits << " bits, ratio " << c.ratio << ": " << c.a
                        << ", " << c.b << " at " << i << " of " << n;
            }
        }
}

TEST(XdrMerge, ColourSampleAboveTheDepthReadsAsFullScale) {
    // 30 bits (10 per channel), ratio 2; every channel of both exposures reads
    // 1023: luma of the short one (1023 x 256) >> 7 = 2046 is within top 2047,
    // so s = 2046, t = 2046 and Y = 2046: the blend of equal values is 2046.
    const uint16_t A[] = {2000, 2000, 2000, 1023, 1023, 1023}, B[] = {2000, 2000, 2000, 1023, 1023, 1023};
    uint16_t out[6] = {};
    MergeXdrImages(out, A, B, 2, 1, 30, 2, 33, 0);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(out[c], 2046) << "value " << c;
}

// ---- every build against the plain one and the formula -------------------

// Pairs of samples for one depth and ratio: over the whole range their raster
// holds (bytes up to 8 bits, words above), within the depth, sums at the knee
// and at full scale, and the edges 0, full, full + 1 and the largest sample.
struct SamplePairs {
    std::vector<uint16_t> a, b;
};

SamplePairs PairsFor(uint32_t bits, int ratio, size_t count, uint32_t seed) {
    const uint32_t full = (1u << bits) - 1, knee = (75 * (1u << bits) - 75) / 100;
    const uint32_t largest = bits <= 8 ? 0xFF : 0xFFFF;
    const uint32_t edges[] = {0, 1, full - 1, full, full + 1, largest};
    std::mt19937 random(seed * 131 + bits * 7 + static_cast<uint32_t>(ratio));
    const auto upTo = [&](uint32_t top) { return std::uniform_int_distribution<uint32_t>(0, top)(random); };
    SamplePairs p;
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = 0, b = 0;
        switch (i % 6) {
        case 0: a = upTo(largest), b = upTo(largest); break;
        case 1:
        case 2: a = upTo(full), b = upTo(full); break;
        case 3: {  // sums at full scale, at the knee and either side of them
            const uint32_t sums[] = {full, full + 1, full - 1, knee, knee - 1, knee + 1};
            const uint32_t sum = std::min(sums[upTo(5)], 2 * full);
            b = upTo(std::min(sum, full));
            a = std::min(sum - b, full);
            break;
        }
        case 4: a = edges[upTo(5)], b = upTo(largest); break;
        default: a = edges[upTo(5)], b = edges[upTo(5)]; break;
        }
        p.a.push_back(static_cast<uint16_t>(std::min(a, largest)));
        p.b.push_back(static_cast<uint16_t>(std::min(b, largest)));
    }
    return p;
}

// The merge of pairs [first, first + n) in rasters of exactly that size, in
// the raster form the depth takes, and its output widened to words.
std::vector<uint16_t> MergeWindow(const SamplePairs& p, size_t first, size_t n, uint32_t bits, int ratio,
                                  uint32_t outBits, bool bytesOut) {
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(first + n);
    const auto merge = [&](auto sample) {
        using In = decltype(sample);
        const std::vector<In> a(p.a.begin() + from, p.a.begin() + to), b(p.b.begin() + from, p.b.begin() + to);
        std::vector<uint8_t> bytes(bytesOut ? n : 0);
        std::vector<uint16_t> words(bytesOut ? 0 : n);
        void* out = bytesOut ? static_cast<void*>(bytes.data()) : words.data();
        MergeXdrImages(out, a.data(), b.data(), static_cast<uint32_t>(n), 1, bits, ratio, outBits, 0);
        return bytesOut ? std::vector<uint16_t>(bytes.begin(), bytes.end()) : words;
    };
    return bits <= 8 ? merge(uint8_t{}) : merge(uint16_t{});
}

// Every depth, ratio code and output depth (8 bits, 16 bits and the input's
// own), over frames of every length up to 100 (every tail around the 16- and
// 32-lane vectors) starting at different places, and a few long ones: each
// build gives what the plain build gives, and both what the formula gives,
// whatever the length and wherever a value sits.
TEST(XdrMerge, EveryBuildMergesEveryDepthAsTheFormulaReads) {
    constexpr size_t kPairs = 3 * 1024 + 61, kShortest = 1, kLongest = 100;
    for (uint32_t bits = 1; bits <= 16; ++bits)
        for (const int ratio : {1, 2, 4, 8}) {
            const uint32_t e = ratio == 8 ? 3 : ratio == 4 ? 2 : 1;
            const SamplePairs p = PairsFor(bits, ratio, kPairs, 1);
            std::vector<uint32_t> merged(kPairs);
            for (size_t i = 0; i < kPairs; ++i) merged[i] = ReferenceMerge(p.a[i], p.b[i], bits, ratio);
            for (const uint32_t outBits : {8u, 16u, bits}) {
                const int d = static_cast<int>(bits + e) - static_cast<int>(outBits);
                const bool bytesOut = d > 0 && outBits <= 8;
                const uint32_t shift = d > 0 ? static_cast<uint32_t>(d) : 0;
                std::vector<std::pair<size_t, size_t>> windows = {{0, kPairs}, {3, 1000}, {17, 2049}};
                for (size_t n = kShortest; n <= kLongest; ++n) windows.emplace_back((n * 13) % 61, n);
                for (const auto& [first, n] : windows) {
                    const auto results = qvtest::ResultsPerIsaLevel(
                        [&] { return MergeWindow(p, first, n, bits, ratio, outBits, bytesOut); });
                    for (size_t level = 0; level < results.size(); ++level)
                        for (size_t i = 0; i < n; ++i) {
                            const size_t at = first + i;
                            ASSERT_EQ(results[level][i], merged[at] >> shift)
                                << qvtest::IsaLevelName(qvtest::RunnableIsaLevels()[level]) << ": " << bits
                                << " bits, ratio " << ratio << ", out " << outBits << ": " << p.a[at] << ", " << p.b[at]
                                << " at " << i << " of " << n;
                        }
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

// Bytes of every value, half of them ones that take a number.
std::vector<uint8_t> DitherFrame(size_t n, uint32_t seed) {
    constexpr uint8_t kTaking[] = {0x0F, 0x1F, 0x60, 0x80, 0x90, 0xF0, 0xA0, 0xC0, 0xD0, 0xE0};
    std::mt19937 random(seed);
    std::vector<uint8_t> frame(n);
    for (uint8_t& b : frame)
        b = random() % 2 == 0 ? static_cast<uint8_t>(random()) : kTaking[random() % std::size(kTaking)];
    return frame;
}

// Two frames in turn through one generator, seeded or with injected draws,
// under each build: each build gives the plain build's bytes for every length
// (every tail around blocks of 16, 32 and 64 bytes), and leaves the generator
// where the plain build leaves it (the second frame shows it).
TEST(Dither, EveryBuildGivesThePlainBuildsBytesForEveryLength) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (const size_t n : {4096, 4097, 4159, 4127, 100003}) lengths.push_back(n);
    for (const bool injected : {false, true})
        for (const size_t n : lengths) {
            const auto results = qvtest::ResultsPerIsaLevel([&] {
                DitherRandom random(static_cast<uint64_t>(n) * 977 + 5);
                Counter counter{static_cast<uint32_t>(n)};
                if (injected) random.Inject(Counter::Draw, &counter);
                std::vector<uint8_t> first = DitherFrame(n, static_cast<uint32_t>(n)),
                                     second = DitherFrame(n, static_cast<uint32_t>(n) + 1);
                FillGapWithRandomValues(random, first.data(), first.size());
                FillGapWithRandomValues(random, second.data(), second.size());
                return std::pair{first, second};
            });
            for (size_t level = 1; level < results.size(); ++level)
                ASSERT_EQ(results[level], results[0]) << qvtest::IsaLevelName(qvtest::RunnableIsaLevels()[level])
                                                      << (injected ? ", injected" : "") << ", " << n << " bytes";
        }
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
