// The camera-side colour tables: the shared tone curve, the three builders and
// the matrix product, against the values their settings give by hand.
#include "ports/common/colour_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using qvport::ColorFilter;
using qvport::GBCHS;
using qvport::InitMatrixTables;
using qvport::MultiplyColorMatrices;
using qvport::ToneCurve;

constexpr uint32_t kOne = 0x10000;  // 1.0 in 16.16
constexpr std::array<uint32_t, 9> kIdentityWords = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
// Each half holds a gamma in tenths, the low half the first gamma and the high half the second, so
// 0x000A000A is 10 and 10. A half of 0 also counts as 1.0.
constexpr uint32_t kNeutralGamma = 0x000A000A;  // both gammas 1.0
// With these four values the builders change nothing. Contrast is in tenths, so 20 doubles; each
// step of brightness away from 25 shifts by 0.002 of the number of entries; saturation 0 leaves
// only luminance.
constexpr int32_t kBrightness = 25, kContrast = 10, kHue = 180, kSaturation = 10;
// Luminance weights x 65536: red 20224.4, green 39937.6, blue 5373.95.
constexpr int32_t kFixedLuma[3] = {20224, 39937, 5374};

std::vector<uint16_t> IdentityTable() {
    std::vector<uint16_t> t(4096);
    for (int i = 0; i < 4096; ++i) t[i] = static_cast<uint16_t>(i);
    return t;
}

// One entry of one curve: level is what Level(i) must return. The high half of levelWord is L0 and
// the low half L1, so 0x01000300 means 256 and 768.
struct LevelCase {
    uint32_t entries;
    int32_t brightness, contrast;
    uint32_t gammaWord, levelWord;
    uint32_t i, level;
};

TEST(ToneCurve, LevelsOfBrightnessContrastAndTwoGammas) {
    // Results are truncated, not rounded, and kept within 0 and entries - 1. Level 512 lies
    // halfway between 256 and 768, so its gamma is halfway between 1.0 and 2.0, which gives the
    // exponent 1 / 1.5.
    const LevelCase cases[] = {
        // Brightness 30 on 1024 entries adds 1024 x 5 x 0.002 = 10.24 levels.
        {1024, 30, 10, kNeutralGamma, 0, 0, 10},
        {1024, 30, 10, kNeutralGamma, 0, 100, 110},
        {1024, 30, 10, kNeutralGamma, 0, 1012, 1022},
        {1024, 30, 10, kNeutralGamma, 0, 1013, 1023},  // 1023.24 stops at the top
        // Brightness 20 takes 10.24 away: the bottom goes black.
        {1024, 20, 10, kNeutralGamma, 0, 10, 0},
        {1024, 20, 10, kNeutralGamma, 0, 11, 0},  // 0.76 truncates to 0
        {1024, 20, 10, kNeutralGamma, 0, 12, 1},
        // Contrast 2.0 doubles.
        {256, 25, 20, kNeutralGamma, 0, 100, 200},
        {256, 25, 20, kNeutralGamma, 0, 128, 255},
        // A gamma word of 0 is both gammas 1.0.
        {256, 25, 10, 0, 0, 64, 64},
        // 0x0000000F: first gamma 1.5 (second 1.0) from level 0 on:
        // 255 x (64 / 255)^(1 / 1.5) = 101.46.
        {256, 25, 10, 0x0000000F, 0, 64, 101},
        // Second gamma 1.0 below L0 = 256, first gamma 2.0 from L1 = 768, a blend
        // between: at 512 the exponent is 1.5, 1023 x (512 / 1023)^(2/3) = 644.87;
        // at 800, 1023 x sqrt(800 / 1023) = 904.65.
        {1024, 25, 10, 0x000A0014, 0x01000300, 100, 100},
        {1024, 25, 10, 0x000A0014, 0x01000300, 512, 644},
        {1024, 25, 10, 0x000A0014, 0x01000300, 800, 904},
    };
    for (const LevelCase& c : cases) {
        const ToneCurve curve(c.entries, c.brightness, c.contrast, c.gammaWord, c.levelWord);
        EXPECT_EQ(curve.Level(c.i), c.level)
            << c.entries << " entries, brightness " << c.brightness << ", contrast " << c.contrast << ", gamma "
            << std::hex << c.gammaWord << ", levels " << c.levelWord << std::dec << ", entry " << c.i;
    }
}

// Each false case moves one setting by one step, so each condition is tested alone: 0x000B000A
// sets the second gamma to 1.1, and 0x000A000B the first.
TEST(ToneCurve, NeutralOnlyForBothGammasOneContrastOneBrightness25) {
    EXPECT_TRUE(ToneCurve(256, 25, 10, kNeutralGamma, 0).Neutral());
    EXPECT_TRUE(ToneCurve(256, 25, 10, 0, 0).Neutral());
    EXPECT_FALSE(ToneCurve(256, 26, 10, kNeutralGamma, 0).Neutral());
    EXPECT_FALSE(ToneCurve(256, 25, 11, kNeutralGamma, 0).Neutral());
    EXPECT_FALSE(ToneCurve(256, 25, 10, 0x000B000A, 0).Neutral());
    EXPECT_FALSE(ToneCurve(256, 25, 10, 0x000A000B, 0).Neutral());
}

TEST(ColorFilter, NeutralSettingsGiveIdentityTableAndMatrix) {
    std::array<uint32_t, 9> matrix{};
    std::array<uint8_t, 256> tone{};
    // With both gammas 1.0 a blend of them is 1.0 at every level, so the level word must not
    // matter, whether it is 0, an ordinary pair (64 and 768) or far past the end of the table.
    for (uint32_t levelWord : {0u, 0x00400300u, 0xFFFFFFFFu}) {
        ColorFilter(kBrightness, kContrast, kNeutralGamma, levelWord, kHue, kSaturation, matrix.data(), tone.data());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(tone[i], i) << i;
        EXPECT_EQ(matrix, kIdentityWords);
    }
}

TEST(ColorFilter, ContrastTwoDoublesEveryEntryUpToTheTop) {
    std::array<uint32_t, 9> matrix{};
    std::array<uint8_t, 256> tone{};
    ColorFilter(kBrightness, 20, kNeutralGamma, 0, kHue, kSaturation, matrix.data(), tone.data());
    // Entry 127 gives 254; entry 128 would give 256 and stops at 255. Contrast acts through the
    // table alone, so the matrix stays the identity.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(tone[i], std::min(255, 2 * i)) << i;
    EXPECT_EQ(matrix, kIdentityWords);
}

// The old generation's camera takes the matrix for row vectors: without
// saturation, row r carries weight r in all three columns.
TEST(ColorFilter, MatrixIsTheRowVectorForm) {
    std::array<uint32_t, 9> matrix{};
    std::array<uint8_t, 256> tone{};
    ColorFilter(kBrightness, kContrast, kNeutralGamma, 0, kHue, 0, matrix.data(), tone.data());
    // The signed cast keeps a slightly negative word close to zero; read as unsigned it would be
    // close to 2^32. The tolerance of 2 is about 0.00003 in 16.16.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int32_t>(matrix[3 * r + c]), kFixedLuma[r], 2) << r << c;
}

// The defaults are neutral, on 12 bits with a grey depth, so a test sets only what it is about. W
// is taken column by column; a colour depth counts all three channels, so 24 means 8 bits each;
// lutMode 0 leaves appTable out.
struct GbchsInputs {
    int32_t bits = 12, depth = 8;
    std::array<uint32_t, 9> W = kIdentityWords;
    uint32_t gammaWord = kNeutralGamma, levelWord = 0;
    int32_t brightness = kBrightness, contrast = kContrast, hue = kHue, saturation = kSaturation;
    uint32_t G = 0;
    int32_t A = 0;
    uint32_t lutMode = 0;
    std::vector<uint16_t> appTable = IdentityTable();
    uint32_t model = 18;
};

// The table starts as 0xBEEF, which is above the 12-bit top of 4095, so an entry that GBCHS leaves
// unwritten cannot pass for a right one.
struct GbchsOutputs {
    std::array<uint32_t, 9> matrix{};
    std::vector<uint16_t> tone = std::vector<uint16_t>(4096, 0xBEEF);
};

GbchsOutputs RunGbchs(const GbchsInputs& in) {
    GbchsOutputs out;
    GBCHS(in.bits, in.depth, in.W.data(), in.gammaWord, in.levelWord, in.brightness, in.contrast, in.hue, in.saturation,
          in.G, in.A, in.lutMode, in.appTable.data(), out.matrix.data(), out.tone.data(), in.model);
    return out;
}

TEST(Gbchs, NeutralSettingsGiveIdentityTableAndMatrix) {
    for (int32_t depth : {8, 12, 24, 36}) {
        // Nine zeros count as no white balance: they must give the identity, not a black picture.
        // Depths 24 and 36 carry this check, since grey depths get the identity in any case.
        for (const auto& W : {kIdentityWords, std::array<uint32_t, 9>{}}) {
            GbchsInputs in;
            in.depth = depth;
            in.W = W;
            const GbchsOutputs out = RunGbchs(in);
            EXPECT_EQ(out.matrix, kIdentityWords) << depth;
            for (int i = 0; i < 4096; ++i) ASSERT_EQ(out.tone[i], i) << depth << " entry " << i;
        }
    }
}

struct ToneTableCase {
    const char* what;
    int32_t bits, depth;
    uint32_t G;
    int32_t A;
    uint32_t lutMode;
    uint32_t model;
    uint32_t i, entry;
};

TEST(Gbchs, GainShiftAndApplicationTable) {
    // Worked rows: 1000 x 2456 / 1024 = 2398.4 and 1000 x 2896 / 1024 = 2828.1, both truncated.
    // With a table, 24 bits of colour on 12 shift by 4, so 100 becomes 1600, while 256 would
    // become 4096, one past the top.
    const ToneTableCase cases[] = {
        // Gain level 2 with the extra step: 2048 x 1228 / 1024 = 2456 on the J group,
        // 2048 x 1448 / 1024 = 2896 elsewhere.
        {"gain 0x102 on model 10", 12, 8, 0x102, 0, 0, 10, 1000, 2398},
        {"gain 0x102 on model 10, past the top", 12, 8, 0x102, 0, 0, 10, 2000, 4095},
        {"gain 0x102 on model 28", 12, 8, 0x102, 0, 0, 28, 1000, 2828},
        {"gain level 1", 12, 8, 0x001, 0, 0, 28, 1000, 1414},
        {"gain level 4", 12, 8, 0x004, 0, 0, 28, 1000, 4000},
        {"gain level 5 is none", 12, 8, 0x005, 0, 0, 28, 1000, 1000},
        // Without a table the pixel gain shifts: A = 2 is times four.
        {"pixel gain 2", 12, 8, 0, 2, 0, 18, 1000, 4000},
        {"pixel gain 2, past the top", 12, 8, 0, 2, 0, 18, 1024, 4095},
        // With a table, the shift fills the table's depth: 12 - 24 / 3 = 4 for
        // colour, plus the pixel gain 1 or 2.
        {"table, colour 24 bits", 12, 24, 0, 0, 1, 18, 100, 1600},
        {"table, colour 24 bits, past the top", 12, 24, 0, 0, 1, 18, 256, 4095},
        {"table, colour 24 bits, pixel gain 1", 12, 24, 0, 1, 1, 18, 100, 3200},
        {"table, grey 8 bits on 10", 10, 8, 0, 0, 1, 18, 100, 400},
        {"table, colour 36 bits", 12, 36, 0, 0, 1, 18, 1000, 1000},
        // A depth beyond the table gives no shift: the table's levels as they are.
        {"table, grey 16 bits", 12, 16, 0, 0, 1, 18, 100, 100},
        {"table, colour 48 bits", 12, 48, 0, 0, 1, 18, 100, 100},
    };
    for (const ToneTableCase& c : cases) {
        GbchsInputs in;
        in.bits = c.bits;
        in.depth = c.depth;
        in.G = c.G;
        in.A = c.A;
        in.lutMode = c.lutMode;
        in.model = c.model;
        EXPECT_EQ(RunGbchs(in).tone[c.i], c.entry) << c.what;
    }
}

TEST(Gbchs, ApplicationTableIsLookedUpAfterTheCurve) {
    GbchsInputs in;
    in.depth = 16;  // grey, no shift
    in.lutMode = 3;
    // A falling table, because the default identity table would look the same as no lookup at all.
    // Without a shift its values come out unchanged: entry 1000 is 4095 - 1000 = 3095.
    for (int i = 0; i < 4096; ++i) in.appTable[i] = static_cast<uint16_t>(4095 - i);
    const GbchsOutputs out = RunGbchs(in);
    EXPECT_EQ(out.tone[0], 4095);
    EXPECT_EQ(out.tone[1000], 3095);
    EXPECT_EQ(out.tone[4095], 0);
}

// Colour output matrices are for column vectors, row by row: without
// saturation each row holds the three luminance weights.
TEST(Gbchs, HueMatrixAloneIsTheColumnVectorForm) {
    GbchsInputs in;
    in.depth = 24;
    in.saturation = 0;
    const GbchsOutputs out = RunGbchs(in);
    // The expected weight goes by column here but by row in the ColorFilter test: the two builders
    // give transposed matrices, so one cannot stand in for the other.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<int32_t>(out.matrix[3 * r + c]), kFixedLuma[c], 2) << r << c;
    EXPECT_EQ(out.tone[1000], 1000);
}

// The white balance arrives in column order and leaves in row order.
TEST(Gbchs, WhiteBalanceAloneComesBackInRowOrder) {
    GbchsInputs in;
    in.depth = 24;
    // Rows 1.5 0 0 / 0 1 0 / 0.25 0 1, given column by column.
    in.W = {0x18000, 0, 0x4000, 0, kOne, 0, 0, 0, kOne};
    const GbchsOutputs out = RunGbchs(in);
    // 0x4000 goes in at index 2 (first column, third row) and comes out at index 6. The smallest
    // row sum is 1, so dividing by it would not change these values.
    const std::array<int32_t, 9> rows = {0x18000, 0, 0, 0, 0x10000, 0, 0x4000, 0, 0x10000};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(static_cast<int32_t>(out.matrix[k]), rows[k], 3) << k;
}

// Saturation 0 after a white balance of 2, 1, 1: every row is (0.6172, 0.6094,
// 0.0820), summing to 1.3086, divided by the smallest row sum.
TEST(Gbchs, HueAfterWhiteBalanceIsNormalisedByTheSmallestRowSum) {
    GbchsInputs in;
    in.depth = 24;
    in.saturation = 0;
    // Only red is doubled: 2 x 0.3086 = 0.6172, while the other weights stay. Equal rows also fix
    // the order of the product: with the balance applied last, row 0 would be twice the others.
    in.W = {0x20000, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const GbchsOutputs out = RunGbchs(in);
    const int32_t row[3] = {30910, 30519, 4106};  // 0.6172 / 1.3086 x 65536, ...
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(static_cast<int32_t>(out.matrix[3 * r + c]), row[c], 3) << r << c;
}

TEST(Gbchs, MonochromeNeverGetsAMatrix) {
    GbchsInputs in;
    in.depth = 16;
    in.saturation = 0;
    in.hue = 90;
    in.W = {0x20000, 0, 0, 0, kOne, 0, 0, 0, kOne};
    EXPECT_EQ(RunGbchs(in).matrix, kIdentityWords);
}

// Unlike GbchsInputs, this starts from a colour depth, takes W in row order and has no model
// number; gain level 2 is a plain doubling here.
struct TrMiniInputs {
    int32_t bits = 12, depth = 24, A = 0, gainLevel = 0;
    uint32_t gammaWord = kNeutralGamma, levelWord = 0;
    int32_t brightness = kBrightness, contrast = kContrast, hue = kHue, saturation = kSaturation;
    std::array<uint32_t, 9> W = kIdentityWords;
    std::vector<uint16_t> appTable = IdentityTable();
    uint32_t lutMode = 0;
};

struct TrMiniOutputs {
    std::array<double, 9> matrix{};
    std::vector<uint16_t> tone = std::vector<uint16_t>(4096, 0xBEEF);
};

TrMiniOutputs RunTrMini(const TrMiniInputs& in) {
    TrMiniOutputs out;
    InitMatrixTables(in.bits, in.depth, in.A, in.gainLevel, in.gammaWord, in.levelWord, in.brightness, in.contrast,
                     in.hue, in.saturation, in.W.data(), in.appTable.data(), in.lutMode, out.matrix.data(),
                     out.tone.data());
    return out;
}

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(TrMiniTables, NeutralSettingsGiveIdentityTableAndMatrix) {
    for (int32_t depth : {8, 12, 24, 36}) {
        TrMiniInputs in;
        in.depth = depth;
        const TrMiniOutputs out = RunTrMini(in);
        EXPECT_EQ(out.matrix, kIdentity) << depth;
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(out.tone[i], i) << depth << " entry " << i;
    }
}

TEST(TrMiniTables, GainMultipliesBeforeTheGammaAndTheTableIsShifted) {
    struct Case {
        const char* what;
        int32_t depth, A, gainLevel;
        uint32_t lutMode;
        // Where both gains are set they multiply: 500 x 2 for the gain level, then x 2 for pixel
        // gain 1, gives 2000. 2048 x 2 = 4096 stops at 4095.
        uint32_t i, entry;
    } const cases[] = {
        {"gain level 2", 12, 0, 2, 0, 1000, 2000},
        {"gain level 2, past the top", 12, 0, 2, 0, 2048, 4095},
        {"gain level 2 and pixel gain 1", 12, 1, 2, 0, 500, 2000},
        {"pixel gain 2", 12, 2, 0, 0, 500, 2000},
        // A table on colour 24 bits: shifted by 12 - 8.
        {"table, colour 24 bits", 24, 0, 0, 1, 100, 1600},
        {"table, grey 10 bits", 10, 0, 0, 1, 100, 400},
        // Grey deeper than the table: no shift.
        {"table, grey 16 bits", 16, 0, 0, 1, 100, 100},
    };
    for (const auto& c : cases) {
        TrMiniInputs in;
        in.depth = c.depth;
        in.A = c.A;
        in.gainLevel = c.gainLevel;
        in.lutMode = c.lutMode;
        EXPECT_EQ(RunTrMini(in).tone[c.i], c.entry) << c.what;
    }
}

TEST(TrMiniTables, ShiftOfADeepDepthIsNeverNegative) {
    TrMiniInputs in;
    in.depth = 16;  // grey: 12 - 16 would be a negative shift
    in.lutMode = 1;
    // Halved values show that the table was used: entry 100 gives 50, where the identity would
    // give 100. A shift by -4 would be undefined in C++, so the count has to be held at 0.
    for (int i = 0; i < 4096; ++i) in.appTable[i] = static_cast<uint16_t>(i / 2);
    const TrMiniOutputs out = RunTrMini(in);
    EXPECT_EQ(out.tone[100], 50);
    EXPECT_EQ(out.tone[4095], 2047);
}

TEST(TrMiniTables, MatrixIsTheWhiteBalanceAfterTheHue) {
    TrMiniInputs in;
    // 0x8000 goes in at index 2 and comes out there, whereas GBCHS would take it for the third
    // row. 1.5 and 0.5 are exact in binary, so the comparison needs no tolerance.
    in.W = {0x18000, 0, 0x8000, 0, kOne, 0, 0, 0, kOne};  // row order
    EXPECT_EQ(RunTrMini(in).matrix, (std::array<double, 9>{1.5, 0, 0.5, 0, 1, 0, 0, 0, 1}));

    in.W = {0x20000, 0, 0, 0, kOne, 0, 0, 0, kOne};
    in.saturation = 0;
    const TrMiniOutputs out = RunTrMini(in);
    const double row[3] = {0.6172, 0.6094, 0.0820};  // not normalised
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.matrix[3 * r + c], row[c], 1e-6) << r << c;

    // Saturation is still 0 from above; only the balance goes back to neutral.
    in.W = kIdentityWords;
    const double luma[3] = {0.3086, 0.6094, 0.0820};
    const TrMiniOutputs hueOnly = RunTrMini(in);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(hueOnly.matrix[3 * r + c], luma[c], 1e-6) << r << c;
}

TEST(TrMiniTables, ColourStartsAboveTwentyThreeBits) {
    TrMiniInputs in;
    // On a colour depth, saturation 0 would give rows of luminance weights, so the identity shows
    // that 23 bits still count as grey. The tests above cover 24 as colour.
    in.depth = 23;
    in.saturation = 0;
    EXPECT_EQ(RunTrMini(in).matrix, kIdentity);
}

TEST(MultiplyColorMatrices, RowTimesColumn) {
    const double m[9] = {1, 2, 0, 0, 1, 0, 0, 0, 3};
    const double n[9] = {1, 0, 0, 1, 1, 0, 0, 0, 2};
    double out[9];
    // The factors do not commute, so a swapped product is caught: m x n starts with 1 x 1 + 2 x 1
    // = 3, while n x m would start with 1.
    MultiplyColorMatrices(m, n, out);
    EXPECT_EQ((std::array<double, 9>{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8]}),
              (std::array<double, 9>{3, 2, 0, 1, 1, 0, 0, 0, 6}));
    MultiplyColorMatrices(kIdentity.data(), m, out);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out[k], m[k]) << k;
}

}  // namespace
