// The D-family read-out's pure steps: the transfer's size, the D5 dark levels
// of a row and its levelled samples, the calibration banks a frame takes, the
// per-sample calibration with the read-out's own examples, and the demosaic
// code of the build.
#include <gtest/gtest.h>

#include <array>

#include "camera/models/model_table.h"
#include "imaging/readout/d_calibration.h"

namespace {

// Calls the read-out functions of models 6 and 8 one at a time and compares them with literal
// results, so a change in rounding, clamping or model data fails a named row. The dark-level steps
// form a chain: the row's bytes give four levels, a column and its parity turn those into one
// level, and a sample is shifted by that level. Each test still starts from its own numbers, so a
// fault in one step does not spread to the next. Index rules and transfer sizes come through
// ModelRowOf(model).dRead, which puts those table rows under test as well. The tests share
// constants but no state, so they can run in any order.
constexpr uint32_t kD3 = 6, kD5 = 8;

// The 24 dark bytes of a row: left references alternate even/odd, then the
// right ones; one outlier each side of every group that the trimmed mean drops.
std::array<uint8_t, kD5DarkBytes> DarkBytes(uint8_t leftEven, uint8_t leftOdd, uint8_t rightEven, uint8_t rightOdd) {
    std::array<uint8_t, kD5DarkBytes> d{};
    const uint8_t levels[4] = {leftEven, leftOdd, rightEven, rightOdd};
    for (uint32_t i = 0; i < kD5DarkBytes; ++i) {
        // The group number indexes levels, so the order there must stay left even, left odd, right
        // even, right odd. Byte 13, for example, is the second byte of the right reference: group
        // 1 x 2 + 1 = 3, with k = 0.
        const uint32_t group = (i / kD5ReferenceBytes) * 2 + (i % 2);
        const uint32_t k = (i % kD5ReferenceBytes) / 2;  // 0..5 within the group
        const uint8_t level = levels[group];
        // The outliers are uneven on purpose: 30 below and 50 above do not cancel, so a plain mean
        // would show. Levels must stay within 30 to 205, or the cast to a byte wraps.
        d[i] = k == 0 ? static_cast<uint8_t>(level - 30) : k == 5 ? static_cast<uint8_t>(level + 50) : level;
    }
    return d;
}

// The group at level 40 holds 10, 40, 40, 40, 40, 90. Its plain mean is 260 / 6 = 43, while
// dropping the lowest and highest leaves 160 / 4 = 40.
TEST(DCalibration, RowLevelsAreTheTrimmedMeansOfEachReferenceByParity) {
    const auto dark = DarkBytes(40, 44, 60, 64);
    const DarkLevels l = D5RowLevels(dark.data());
    EXPECT_EQ(l, (DarkLevels{40, 44, 60, 64}));
}

// The divisor is W - 1, so the last column gets exactly the right level, and a width of 1 needs
// its own answer instead of a division by zero. In the falling case, rounding down instead of
// towards zero would give 46.
TEST(DCalibration, DarkLevelIsInterpolatedAcrossTheRowByParity) {
    const DarkLevels l{40, 44, 60, 64};
    struct Case {
        int64_t column;
        uint32_t W;
        int32_t level;
    };
    const Case cases[] = {
        {50, 101, 50},  // 40 + 50 x 20 / 100
        {51, 101, 54},  // 44 + 51 x 20 / 100
        {0, 101, 40},   {1, 101, 44},
        {100, 101, 60}, {150, 101, 70},  // a column past the sensor's edge continues the line
        {7, 1, 44},                      // one column: the left level
    };
    for (const Case& c : cases) EXPECT_EQ(D5DarkLevel(l, c.column, c.W), c.level) << c.column << " of " << c.W;
    // A falling line truncates towards zero: 60 + (2 x -20) / 3 = 60 - 13.
    EXPECT_EQ(D5DarkLevel(DarkLevels{60, 0, 40, 0}, 2, 4), 47);
}

TEST(DCalibration, LevelledSampleKeepsFortyEightAboveTheDarkLevel) {
    struct Case {
        uint8_t byte;
        int32_t level;
        uint8_t expected;
    };
    // The expected byte is byte + 48 - level, held to 0..255: 10 + 48 - 60 = -2 gives 0, and 250 +
    // 48 - 10 = 288 gives 255. The rows 12 at level 60 and 207 at level 0 land exactly on the two
    // limits.
    const Case cases[] = {{100, 40, 108}, {10, 60, 0}, {250, 10, 255}, {12, 60, 0}, {207, 0, 255}, {200, 0, 248}};
    for (const Case& c : cases) EXPECT_EQ(D5LevelSample(c.byte, c.level), c.expected) << int{c.byte} << " " << c.level;
}

TEST(DCalibration, BanksByTheLinesRule) {
    struct Case {
        const char* what;
        uint32_t model, g, pixGain;
        bool odd;
        int32_t pairIndex;
        bool player;
        DIndices expected;
    };
    // The D3 camera rows fit bank = 2g + odd + 8 for the second of a pair, and gain = 2g, plus 1
    // when the line is odd or second: g 3, even, second gives 14 and 7. A pair index of -1 counts
    // like 0. The D5 row expects current 0 although its odd flag is set.
    const Case cases[] = {
        {"D3, gain 3, odd, second of a pair", kD3, 3, 0, true, 1, false, {15, 7, 1}},
        {"D3, gain 3, even, first of a pair", kD3, 3, 0, false, 0, false, {6, 6, 0}},
        {"D3, gain 3, odd", kD3, 3, 0, true, 0, false, {7, 7, 1}},
        {"D3, gain 3, even, second of a pair", kD3, 3, 0, false, 1, false, {14, 7, 0}},
        {"D3 without a pair", kD3, 3, 0, false, -1, false, {6, 6, 0}},
        {"D5, gain 2, pixel gain 1", kD5, 2, 1, true, 1, false, {6, 2, 0}},
        {"on the raw-file player every index is 0", kD3, 3, 2, true, 1, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The index rule is looked up by model code rather than written into the cases, so
        // changing a model's rule in the table breaks its rows here.
        const DIndices i = DCalibrationIndices(DReadRulesOf(ModelRowOf(c.model).dRead).indexRule, c.g, c.pixGain, c.odd,
                                               c.pairIndex, c.player);
        EXPECT_EQ(i.bank, c.expected.bank) << c.what;
        EXPECT_EQ(i.gain, c.expected.gain) << c.what;
        EXPECT_EQ(i.current, c.expected.current) << c.what;
    }
}

TEST(DCalibration, SampleFormulas) {
    struct Case {
        const char* what;
        uint8_t v;
        uint32_t b, G;
        int32_t dark;
        uint32_t O, K;
        bool dkcol, gainOn;
        uint8_t expected;
    };
    // Without a dark level, K 1024 stretches v - b by 256 / (256 - b); other K values scale by K /
    // 1024. With one, the difference is v + O - (b + dark), and K 1024 leaves it alone: 148 - 60 =
    // 88. The gain is G / 1024, so 512 halves 88 to 44. The full sample needs care: 199 x 256 /
    // 200 is 254.72, which truncation alone would turn into 254.
    const Case cases[] = {
        {"K 1024 stretches: 44 x 256 / 200", 100, 56, 1024, 0, 0, 1024, false, false, 56},
        {"K 1025 scales the difference: 44 x 1025 / 1024", 100, 56, 1024, 0, 0, 1025, false, false, 44},
        {"a full sample stays full", 255, 56, 1024, 0, 0, 1024, false, false, 255},
        {"at the background: 0", 56, 56, 1024, 0, 0, 1024, false, false, 0},
        {"below the background: 0", 30, 56, 1024, 0, 0, 1024, false, false, 0},
        {"the gain doubles", 100, 56, 2048, 0, 0, 1024, false, true, 112},
        {"limited to 255", 200, 0, 4096, 0, 0, 1024, false, true, 255},
        {"dark level: s = v + O against b + level", 100, 20, 1024, 40, 48, 1024, true, false, 88},
        {"dark level with K above 1024", 100, 20, 1024, 40, 48, 2048, true, false, 176},
        {"dark level with K 1024 unscaled", 100, 20, 1024, 40, 48, 1024, true, false, 88},
        {"dark level at the sample: 0", 100, 100, 1024, 48, 48, 1024, true, false, 0},
        {"dark level and gain", 100, 20, 512, 40, 48, 1024, true, true, 44},
        {"a negative dark level raises the sample", 100, 0, 1024, -10, 0, 1024, true, false, 110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DCalibrateSample(c.v, c.b, c.G, c.dark, c.O, c.K, c.dkcol, c.gainOn), c.expected) << c.what;
}

// Of the codes 0 to 3 only 1 changes, so 1 and 3 cannot be told apart afterwards.
TEST(DCalibration, DemosaicCodeOneMeansThree) {
    EXPECT_EQ(DDemosaicCode(1), 3);
    EXPECT_EQ(DDemosaicCode(2), 2);
    EXPECT_EQ(DDemosaicCode(0), 0);
    EXPECT_EQ(DDemosaicCode(3), 3);
}

// A camera of `model` with `darkCols` dark columns and its current plus mode.
struct DView {
    // The model enters only through its dRead row; the identity's model code is not set here. A
    // function that reads that code needs it added first.
    DView(uint32_t model, uint32_t darkCols, uint32_t plus, uint32_t interface = 0, uint32_t memConfig = 0) {
        current.Settings.bPlus = plus;
        traits.dRead = ModelRowOf(model).dRead;
        id.interfaceType = interface;
        id.memConfig = memConfig;
        this->darkCols = darkCols;
    }
    CameraView View() const {
        CameraView v{.id = id, .traits = traits, .file = current, .fwInfo = fw, .sensorRegs = regs};
        v.darkCols = darkCols;
        return v;
    }
    CameraIdentity id;
    CameraTraits traits;
    _CAMERA_FILE current{};
    uint32_t darkCols = 0;
    std::array<uint8_t, kFwInfoBytes> fw{};
    std::array<uint8_t, kSensorRegBytes> regs{};
};

TEST(DCalibration, UndecodedBytesAreTheTransfer) {
    constexpr uint32_t kRawPlayer = 4;
    struct Case {
        const char* what;
        uint32_t model, darkCols, plus, interface, memConfig, binning;
        uint32_t bytes;
    };
    // Frames of width 100 (the sensor's), region height 10.
    const Case cases[] = {
        {"D5 rows lead with the dark columns", kD5, 24, 0, 0, 0, 0, 124 * 10},
        {"D3 rows have none", kD3, 24, 0, 0, 0, 0, 100 * 10},
        {"binned rows are read whole", kD5, 0, 0, 0, 0, 1, 100 * 20},
        {"plus mode reads half the rows", kD5, 0, 1, 0, 0, 0, 100 * 5},
        {"the player reads blocks of 512", kD5, 0, 0, kRawPlayer, 0, 0, 1024},
        {"or 4096 with a memory configuration", kD5, 0, 0, kRawPlayer, 1, 0, 4096},
    };
    for (const Case& c : cases) {
        const DView view(c.model, c.darkCols, c.plus, c.interface, c.memConfig);
        _CAMERA_FILE frame{};
        frame.nMaxWidth = 100;
        // Narrower than the sensor on purpose: a size computed from the region's width would give
        // 64 x 10 in the first case instead of 124 x 10.
        frame.Settings.nRoiWidth = 40;
        frame.Settings.nRoiHeight = 10;
        frame.Settings.nBinning = c.binning;
        EXPECT_EQ(DUndecodedBytes(view.View(), frame), c.bytes) << c.what;
    }
}

}  // namespace
