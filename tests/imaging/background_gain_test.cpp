// The background forms of the host pipelines on worked examples: the scaled
// form of level 0, the dark-level ramp, the J6 forms and its polynomial
// background, the 8-bit forms, and the walk over a calibration frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/filters/background_gain.h"
#include "imaging/readout/j_calibration_choice.h"

namespace {

using calcorr::CalCursor;
using calcorr::CalWalk;

// One sample against one background sample.
uint16_t Scaled(uint16_t v, uint16_t b, uint32_t G, uint32_t M) {
    std::vector<uint16_t> samples{v};
    calcorr::SubtractBackgroundScaled(samples, CalWalk{.p = &b, .W = 1}, G, M);
    return samples[0];
}

TEST(BackgroundScaled, LevelZeroWithoutDarkColumns) {
    struct Case {
        uint16_t v, b;
        uint32_t G, M;
        uint16_t out;
    };
    const Case cases[] = {
        {600, 100, 1024, 1023, 554},                                    // 500 x 1024 / 924
        {90, 100, 1024, 1023, 0},                                       // at or below the background
        {100, 100, 1024, 1023, 0},      {1023, 100, 1024, 1023, 1022},  // 923 x 1024 / 924
        {600, 100, 1434, 1023, 700},                                    // (500 x 1434) >> 10
        {1100, 100, 1024, 1023, 1023},                                  // above M
        {1000, 100, 2048, 1023, 1023},                                  // scaled past M
        {600, 100, 1024, 4095, 512},                                    // 12 bits: 500 x 4096 / 3996
        {4095, 4094, 1024, 4095, 2048},                                 // 1 x 4096 / 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scaled(c.v, c.b, c.G, c.M), c.out) << c.v << " - " << c.b << " G " << c.G << " M " << c.M;
}

// The walk reads sample i at i + (i / W) rowStep + (i / Lp) Sp, and never past
// the extent the frame choice checks for the region.
TEST(CalWalk, StepsOverRowsAndPlusRowsWithinTheChosenExtent) {
    struct Case {
        uint32_t W, rows, rowStep, Lp, Sp;
    };
    const Case cases[] = {
        {3, 2, 2, 0, 0},   // rows only
        {3, 4, 2, 3, 5},   // monochrome plus mode: one row, then skip one calibration row
        {4, 4, 6, 8, 20},  // colour plus mode: two rows, then two calibration rows
        {5, 1, 7, 5, 12},  // a single row
        {1, 6, 0, 0, 0},   // one column
    };
    for (const Case& c : cases) {
        const uint64_t extent = RegionSamples(c.W, c.rows, c.rowStep, {.Lp = c.Lp, .Sp = c.Sp});
        std::vector<uint16_t> frame(extent);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i);
        CalCursor cursor(
            CalWalk{.p = frame.data(), .W = c.W, .rowStep = c.rowStep, .plusLength = c.Lp, .plusSkip = c.Sp});
        uint64_t last = 0;
        for (uint64_t i = 0; i < uint64_t{c.W} * c.rows; ++i) {
            const uint64_t expected = i + (i / c.W) * c.rowStep + (c.Lp != 0 ? (i / c.Lp) * c.Sp : 0);
            const uint16_t read = cursor.Next();
            ASSERT_EQ(read, expected) << "W " << c.W << " sample " << i;
            last = read;
        }
        EXPECT_EQ(last + 1, extent) << "W " << c.W << ": the last sample read is the extent's last";
    }
}

struct Levels {
    explicit Levels(size_t rows) : a0(rows), a1(rows), b0(rows), b1(rows) {}
    void Row(size_t r, int A0, int A1, int B0, int B1) {
        a0[r] = A0;
        a1[r] = A1;
        b0[r] = B0;
        b1[r] = B1;
    }
    DarkLevelArrays Arrays() { return {a0.data(), a1.data(), b0.data(), b1.data()}; }
    std::vector<int> a0, a1, b0, b1;
};

// Column x of a row is levelled against (B - A) x / (W - 1) + A + b, A and B
// of x's parity, the division toward zero; v + o at or below it gives 0.
TEST(BackgroundRamp, LevelsAlongTheRowByParity) {
    constexpr uint32_t W = 11;
    Levels levels(2);
    levels.Row(0, 100, 110, 200, 210);
    levels.Row(1, 200, 200, 97, 97);
    std::vector<uint16_t> v(2 * W, 500);
    std::vector<uint16_t> b(2 * W, 0);
    b[W + 5] = 20;
    calcorr::SubtractBackgroundRamp(v, CalWalk{.p = b.data(), .W = W}, levels.Arrays(), 0, 0, 1024, 1023);
    for (uint32_t c = 0; c < W; ++c) {
        const int A = c % 2 == 0 ? 100 : 110;
        EXPECT_EQ(v[c], 500 - (A + 10 * static_cast<int>(c))) << c;
    }
    // A falling line truncates toward zero: 200 - 103 x 1 / 10 is 190,
    // 200 - 103 x 3 / 10 is 170, 200 - 103 x 5 / 10 is 149.
    EXPECT_EQ(v[W + 1], 500 - 190);
    EXPECT_EQ(v[W + 3], 500 - 170);
    EXPECT_EQ(v[W + 5], 500 - 149 - 20);
}

TEST(BackgroundRamp, RegionOffsetPedestalGainAndLimit) {
    struct Case {
        const char* what;
        uint16_t v;
        uint32_t o, x0cols, G;
        uint16_t out;
    };
    // Row levels A = 200, B = 300 on both parities over W = 5 (a step of 25 a column).
    const Case cases[] = {
        {"column 0", 500, 0, 0, 1024, 300},
        {"the region starts 4 columns in", 500, 0, 4, 1024, 200},
        {"pedestal added first", 500, 55, 0, 1024, 355},
        {"gain above 1.0", 500, 0, 0, 1536, 450},
        {"at the reference", 200, 0, 0, 1024, 0},
        {"below it", 100, 0, 0, 1024, 0},
        // 1000 + 255 - 200 = 1055: held at M although the gain is 1.0.
        {"past M without gain", 1000, 255, 0, 1024, 1023},
        {"past M with gain", 1000, 0, 0, 2048, 1023},
    };
    for (const Case& c : cases) {
        Levels levels(1);
        levels.Row(0, 200, 200, 300, 300);
        std::vector<uint16_t> v{c.v};
        const uint16_t b = 0;
        calcorr::SubtractBackgroundRamp(v, CalWalk{.p = &b, .W = 5}, levels.Arrays(), c.o, c.x0cols, c.G, 1023);
        EXPECT_EQ(v[0], c.out) << c.what;
    }
}

// The dark ramp alone, without a background frame: a row's column k is
// levelled against left + (right - left) k / (W - 1) after the offset is
// added; the second level of each row is its right edge, the odd levels are
// not read.
TEST(DarkRamp, LevelsEachRowAlongItsRamp) {
    struct Case {
        const char* what;
        uint32_t W, column;
        int left, right;
        uint16_t v;
        uint32_t o;
        uint16_t out;
    };
    const Case cases[] = {
        // Left 100, right 200 over 101 columns: column 50 has dark 150, and
        // 500 with the offset 256 gives 606.
        {"mid-row with the offset", 101, 50, 100, 200, 500, 256, 606},
        {"first column takes the left level", 101, 0, 100, 200, 500, 256, 656},
        {"last column takes the right level", 101, 100, 100, 200, 500, 256, 556},
        // A falling ramp truncates toward zero: 200 - 103 x 3 / 10 = 170.
        {"falling ramp", 11, 3, 200, 97, 500, 0, 330},
        {"no levels leave the sample", 101, 50, 0, 0, 500, 0, 500},
        {"at the dark level", 101, 50, 100, 200, 150, 0, 0},
        {"below it", 101, 50, 100, 200, 10, 100, 0},
        {"held at M", 101, 50, 100, 200, 1000, 256, 1023},
        {"one column keeps the left level", 1, 0, 100, 200, 500, 0, 400},
    };
    for (const Case& c : cases) {
        Levels levels(2);
        // The odd levels and the next row's levels would give other results.
        levels.Row(0, c.left, 9999, c.right, 9999);
        levels.Row(1, 0, 0, 0, 0);
        std::vector<uint16_t> v(2 * c.W, 0);
        v[c.column] = c.v;
        v[c.W + c.column] = c.v;
        calcorr::SubtractDarkRamp(v, c.W, levels.Arrays(), c.o, 1023);
        EXPECT_EQ(v[c.column], c.out) << c.what;
        const uint32_t second = std::min<uint32_t>(c.v + c.o, 1023);
        EXPECT_EQ(v[c.W + c.column], second) << c.what << ": the second row has its own levels";
    }
}

// The J6 form: new generation and early firmware >> 10; the old generation's
// gains in 1/4096 with the centre gain on rows strictly between H/2 - 3 and
// H/2 + 2.
TEST(BackgroundJ6, GainShiftAndCentreRows) {
    constexpr uint32_t H = 10;
    for (uint32_t shift : {10u, 12u}) {
        std::vector<uint16_t> v(H, 600);
        std::vector<uint16_t> b(H, 100);
        const uint32_t G = shift == 10 ? 1024 : 4096;
        calcorr::SubtractBackgroundJ6(v, CalWalk{.p = b.data(), .W = 1}, G, 2 * G, shift, H, 1023);
        for (uint32_t r = 0; r < H; ++r) {
            const bool centre = shift == 12 && r >= 3 && r <= 6;
            EXPECT_EQ(v[r], centre ? 1000 : 500) << "shift " << shift << " row " << r;
        }
    }
    std::vector<uint16_t> v{100, 1100, 900};
    std::vector<uint16_t> b{100, 0, 0};
    calcorr::SubtractBackgroundJ6(v, CalWalk{.p = b.data(), .W = 3}, 2048, 2048, 10, 1, 1023);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 1023) << "above M";
    EXPECT_EQ(v[2], 1023) << "scaled past M";
}

// b = (p2 T + p1) T + b0 rounded half up, p1 and p2 in sign and magnitude
// over 1024 and 32768, never below 0.
TEST(BackgroundJ6, PolynomialBackground) {
    struct Case {
        uint16_t b0, p1, p2;
        uint32_t T;
        uint16_t b;
    };
    const Case cases[] = {
        {300, 0x7FFF, 0x7FFF, 0, 300},      // T = 0: the base plane
        {300, 1024, 0, 50, 350},            // + 1.0 T
        {300, 0x8000 | 1024, 0, 50, 250},   // - 1.0 T
        {300, 0, 16384, 10, 350},           // 0.5 T^2
        {300, 0, 0x8000 | 16384, 10, 250},  // -0.5 T^2
        {0, 512, 0, 1, 1},                  // 0.5 rounds up
        {0, 511, 0, 1, 0},
        {300, 0x8000 | 1024, 0, 400, 0},  // negative: 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(calcorr::J6PolynomialBackground(c.b0, c.p1, c.p2, c.T), c.b)
            << c.b0 << " " << c.p1 << " " << c.p2 << " T " << c.T;

    // T = 0, b0 = 300: v 500 at G 1.0 gives 200, whatever the other planes hold.
    std::vector<uint16_t> v{500, 500};
    const std::vector<uint16_t> b0{300, 300}, p1{0x1234, 0x8321}, p2{0x7FFF, 0x8001};
    const CalWalk planes[3] = {{.p = b0.data(), .W = 2}, {.p = p1.data(), .W = 2}, {.p = p2.data(), .W = 2}};
    calcorr::SubtractPolynomialBackgroundJ6(v, planes, 0, 1024, 1023);
    EXPECT_EQ(v[0], 200);
    EXPECT_EQ(v[1], 200);
}

// 8-bit frames take the calibration shifted by 2 - the pixel gain, kept to
// 0..2: a recorded gain above 2 reads the calibration unshifted.
TEST(EightBitBackground, ShiftOfThePixelGain) {
    EXPECT_EQ(calcorr::EightBitShift(0), 2u);
    EXPECT_EQ(calcorr::EightBitShift(1), 1u);
    EXPECT_EQ(calcorr::EightBitShift(2), 0u);
    EXPECT_EQ(calcorr::EightBitShift(5), 0u);
    auto corrected = [](uint8_t v, uint16_t b, uint32_t s) {
        std::vector<uint8_t> samples{v};
        calcorr::EightBitBackground(samples, CalWalk{.p = &b, .W = 1}, s);
        return samples[0];
    };
    // b8 = 100: (200 - 100) x 256 / 156; b8 = 25: 175 x 256 / 231.
    EXPECT_EQ(corrected(200, 100, calcorr::EightBitShift(5)), 164);
    EXPECT_EQ(corrected(200, 100, calcorr::EightBitShift(2)), 164);
    EXPECT_EQ(corrected(200, 100, calcorr::EightBitShift(0)), 193);
    EXPECT_EQ(corrected(100, 300, 0), 67) << "b8 = 300 & 255 = 44: 56 x 256 / 212";
    EXPECT_EQ(corrected(25, 100, 2), 0) << "at the background";
    EXPECT_EQ(corrected(255, 0x3FC, 2), 0) << "b8 = 255: nothing is above it";
}

// With dark-column correction: R = c (B0 - A0) / (W - 1) + A0 + b8, and
// (v + o - R)(o + 256) / (o + 256 - b8), at most 255.
TEST(EightBitBackground, RampOfTheEvenLevels) {
    Levels levels(2);
    levels.Row(0, 10, 99, 30, 99);
    levels.Row(1, 10, 99, 30, 99);
    std::vector<uint8_t> v{100, 100, 100, 100, 100, 255};
    std::vector<uint16_t> b{0, 0, 0, 64, 64, 0};
    calcorr::EightBitBackgroundRamp(v, CalWalk{.p = b.data(), .W = 3}, levels.Arrays(), 2, 32);
    EXPECT_EQ(v[0], 122);  // 132 - 10
    EXPECT_EQ(v[1], 112);  // 132 - 20
    EXPECT_EQ(v[2], 102);  // 132 - 30
    EXPECT_EQ(v[3], 112);  // b8 = 16: (132 - 26) x 288 / 272
    EXPECT_EQ(v[4], 101);  // 96 x 288 / 272
    EXPECT_EQ(v[5], 255);  // 287 - 30 held at 255
}

}  // namespace
