// The calibration banks per model: frame counts, frame sizes and depths, ADC
// rows, the second bank and the native size, for every model code, and the
// sub-model, firmware, option-word, generation, processing-level, flash and
// revision rules that change them. Every camera here has a maximum of
// 640 x 480 and 32 dark columns unless a case says otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "calibration/calibration_layout.h"
#include "tests/camera/camera_fixture.h"

namespace {

// This maximum differs from the fixed native sizes in the table below, such as 1920 x 1080 or 1024
// x 1024, so a rule that takes one size for the other gives a visibly wrong count.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kDarkCols = 32;
constexpr uint32_t kPixels = kWidth * kHeight;  // 307200

// One camera under test: the fixture supplies the identity and the camera file, and the tests
// change its fields before a rule is called. Nothing is cached, because With builds a new view for
// each call, so a change made after construction still counts.
struct Camera {
    qvtest::CameraFixture fixture;
    // Kept beside the fixture because the level is no part of the view. With hands it to the rules
    // as the second member of CalibrationView.
    uint32_t procLevel = 0;

    // The default firmware of 150 lies between the limits tried in the flag cases: it is past 112,
    // 130 and 147 but short of 158, 177 and 192. Changing it would move several rows of the model
    // table.
    Camera(uint32_t code, uint32_t firmware = 150) {
        fixture.id.modelCode = code;
        fixture.id.firmware = firmware;
        // The revision matters to the base table: codes 0, 1, 7 and 48 have one background and one
        // single-point frame at revision 1, but eight of each at revision 2.
        fixture.id.hwRevision = 1;
        fixture.file.nMaxWidth = kWidth;
        fixture.file.nMaxHeight = kHeight;
        // Nothing here derives this from the width and height, so a test that changes the size and
        // needs a consistent pixel count must set all three.
        fixture.file.nMaxPixels = kPixels;
        fixture.darkCols = kDarkCols;
    }
};

// The rules read the view through a reference: each check builds it afresh.
template <typename F>
auto With(const Camera& cam, F f) {
    // This local must outlive the call to f, since CalibrationView refers to it. For the same
    // reason f should return plain results and never the CalibrationView itself, which would
    // dangle once With returns.
    const CameraView view = cam.fixture.View();
    return f(CalibrationView{view, cam.procLevel});
}

CalibrationFrameCounts Frames(const Camera& cam) {
    return With(cam, [](const CalibrationView& c) { return CalibrationFrames(c); });
}

// A camera of firmware 150, sub-model 0, option word 0, old generation,
// no camera-side processing, no flash, hardware revision 1.
struct ModelCase {
    uint32_t code;
    // Same order as the members of CalibrationFrameCounts, so a row's three numbers can be passed
    // on as they stand.
    uint32_t backgrounds, singlePoint, multiPoint;
    // The two are equal for 8-bit samples (code 2: 307200 and 307200) and differ by a factor of
    // two for 16-bit ones (code 1: 307200 and 614400). Codes 0, 7 and 48 have no buffer, and both
    // are 0.
    uint32_t bufferSamples, bufferBytes;  // CalibrationBufferSize(0), (1)
    uint32_t nativeWidth, nativeHeight;
    uint32_t depth;
    // Codes without ADC rows have 0 in both. Code 2 is the one with 12 rows of two bytes per
    // column, 1280 bytes here; the others that have any keep 8 rows of one byte per column, 640.
    uint32_t adcRows, adcRowBytes;
    bool secondBank;
    // Equals bufferBytes in every row except codes 0, 7 and 48, where the calibration buffer is 0
    // but a raw background still takes 307200 bytes.
    uint32_t rawBytes;  // BKGRawBufferSize, plus mode off
};

// P2 is the size in bytes of a full frame at two bytes per sample, 614400.
constexpr uint32_t W = kWidth, H = kHeight, P = kPixels, P2 = 2 * kPixels;

// clang-format off
constexpr ModelCase kModelCases[] = {
    // code bkg sgl mul  samples bytes  native       depth adc        bank2 raw
    {0,     1,  1,  0,    0,  0,        W, H,        0,    0, 0,      false, P},
    {1,     1,  1,  0,    P,  P2,       W, H,        0,    0, 0,      false, P2},
    {2,    24,  3,  0,    P,  P,        W, H,        0,   12, 2 * W,  false, P},
    {3,    48,  2,  0,    P,  P,        W, H,        0,    8, W,      false, P},
    {4,     8,  2,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {5,    48,  2,  0,    P,  P,        W, H,        0,    8, W,      false, P},
    {6,    16,  8,  0,    P,  P,        W, H,        0,    8, W,      false, P},
    {7,     1,  1,  0,    0,  0,        W, H,        0,    0, 0,      false, P},
    {8,    12,  4,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {9,     2,  2,  0,    P,  P2,       W, H,        0,    8, W,      true,  P2},
    {10,    1,  0,  1,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {11,    6,  6,  2,    P,  P2,       W, H,        0,    0, 0,      false, P2},
    {12,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {13,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {14,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {15,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {16,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {17,    1,  1,  0,    P,  P,        W, H,        0,    0, 0,      false, P},
    {18,   16,  2,  0,    P,  P2,       W, H,        0,    8, W,      false, P2},
    {19,    5,  0,  5,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {20,    6,  6,  2,    P,  P2,       W, H,        0,    0, 0,      false, P2},
    {21,   99,  0,  0,    P,  P2,       W, H,        12,   0, 0,      false, P2},
    {22,    1,  0,  1,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {23,    5,  0,  5,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {24,    1,  0,  1,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {25,    5,  0,  5,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {26,    3,  0,  3,    P,  P2,       W, H,        10,   0, 0,      true,  P2},
    {27,    3,  0,  3,    P,  P2,       1920, 1080,  10,   0, 0,      false, P2},
    {28,   10,  0, 10,    P,  P2,       1024, 1024,  10,   0, 0,      false, P2},
    {29,    6,  0,  2,    P,  P2,       W, H,        10,   0, 0,      false, P2},
    {30,    3,  0,  3,    P,  P2,       2560, 1608,  10,   0, 0,      false, P2},
    {31,    3,  0,  3,    P,  P2,       W, H,        10,   0, 0,      false, P2},
    {32,   10,  0, 10,    P,  P2,       1024, 1024,  10,   0, 0,      false, P2},
    {33,   10,  0, 10,    P,  P2,       1024, 1024,  10,   0, 0,      false, P2},
    {34,    3,  0,  3,    P,  P2,       1280, 864,   10,   0, 0,      false, P2},
    {35,    3,  0,  3,    P,  P2,       1280, 864,   10,   0, 0,      false, P2},
    {36,    3,  0,  3,    P,  P2,       2560, 1608,  10,   0, 0,      false, P2},
    {37,    0,  0,  3,    P,  P2,       1280, 864,   10,   0, 0,      false, P2},
    {38,    3,  0,  3,    P,  P2,       1920, 1080,  10,   0, 0,      false, P2},
    {39,    1,  0,  1,    P,  P2,       W, H,        10,   0, 0,      false, P2},
    {40,   10,  0, 10,    P,  P2,       1024, 1024,  10,   0, 0,      false, P2},
    {41,    0,  0,  3,    P,  P2,       1280, 864,   10,   0, 0,      false, P2},
    {42,    0,  0,  3,    P,  P2,       1920, 1080,  10,   0, 0,      false, P2},
    {43,    0,  0,  3,    P,  P2,       1920, 1080,  10,   0, 0,      false, P2},
    {44,    0,  0,  3,    P,  P2,       1280, 864,   10,   0, 0,      false, P2},
    {45,    0,  0,  3,    P,  P2,       1920, 1080,  10,   0, 0,      false, P2},
    {46,    0,  0,  1,    P,  P2,       W, H,        10,   0, 0,      false, P2},
    {47,    0,  0,  1,    P,  P2,       W, H,        10,   0, 0,      false, P2},
    {48,    1,  1,  0,    0,  0,        W, H,        0,    0, 0,      false, P},  // beyond the table: as code 0
};
// clang-format on

TEST(CalibrationLayout, EveryModelCodeHasItsBanks) {
    for (const ModelCase& c : kModelCases) {
        const Camera cam(c.code);
        // The checks inside the lambda print no model code of their own; the trace adds it to each
        // failure message.
        SCOPED_TRACE(testing::Message() << "model code " << c.code);
        EXPECT_EQ(Frames(cam), (CalibrationFrameCounts{c.backgrounds, c.singlePoint, c.multiPoint}));
        With(cam, [&](const CalibrationView& cal) {
            EXPECT_EQ(CalibrationBufferSize(cal, false), c.bufferSamples);
            EXPECT_EQ(CalibrationBufferSize(cal, true), c.bufferBytes);
            EXPECT_EQ(NativeSensorWidth(cal), c.nativeWidth);
            EXPECT_EQ(NativeSensorHeight(cal), c.nativeHeight);
            // The native frame counts the dark columns whatever the processing level.
            EXPECT_EQ(CalibrationNativeBufferSize(cal, false), (c.nativeWidth + kDarkCols) * c.nativeHeight);
            // For code 27 this is (1920 + 32) x 1080 = 2108160 samples and 4216320 bytes, although
            // the camera's maximum is only 640 x 480. Two bytes per sample are expected for every
            // code here, including those whose calibration buffer holds 8-bit samples.
            EXPECT_EQ(CalibrationNativeBufferSize(cal, true), 2 * (c.nativeWidth + kDarkCols) * c.nativeHeight);
            EXPECT_EQ(CalibrationPixelDepth(cal), c.depth);
            EXPECT_EQ(AdcOffsetsCount(cal), c.adcRows);
            EXPECT_EQ(AdcOffsetRowBytes(cal), c.adcRowBytes);
            EXPECT_EQ(SupportsPlusCalibration(cal), c.secondBank);
            EXPECT_EQ(BackgroundRawBufferSize(cal), c.rawBytes);
            return 0;
        });
    }
}

// What a case changes from the base camera of the table above.
struct FlagCase {
    // Printed with the model code when a case fails; it has no effect on the camera.
    const char* what;
    uint32_t code;
    // The cases name just the fields they change and take the rest from these defaults, which
    // match the base camera. Designated initializers must follow the order of declaration, so
    // moving a field here stops the table from compiling.
    uint32_t subModel = 0;
    // Firmware cases often come in pairs on either side of a limit, which pins it exactly: code 9
    // has 8 backgrounds at 111 and 2 at 112, and code 11 with the option set has {6, 6, 0} at 129
    // and {2, 0, 2} at 130.
    uint32_t firmware = 150;
    uint32_t option = 0;  // the camera file's option word
    uint32_t newGen = 0;
    // Processing often lowers the counts, rounding down: code 19 goes from 5 to 2, and code 20
    // from {6, 6, 2} to {3, 6, 1}, its single-point count unchanged. It is no general halving, as
    // code 33 at firmware 191 has 15 even with it.
    uint32_t procLevel = 0;
    uint32_t hasFlash = 0;
    uint32_t hwRevision = 1;
    CalibrationFrameCounts frames;
};

// clang-format off
const FlagCase kFlagCases[] = {
    {.what = "revision 2", .code = 0, .hwRevision = 2, .frames = {8, 8, 0}},
    {.what = "revision 2", .code = 1, .hwRevision = 2, .frames = {8, 8, 0}},
    {.what = "revision 2", .code = 7, .hwRevision = 2, .frames = {8, 8, 0}},
    {.what = "revision 2, beyond the table", .code = 48, .hwRevision = 2, .frames = {8, 8, 0}},
    {.what = "flash", .code = 3, .hasFlash = 1, .frames = {16, 2, 0}},
    {.what = "sub 0 fw 111", .code = 9, .firmware = 111, .frames = {8, 2, 0}},
    {.what = "sub 0 fw 112", .code = 9, .firmware = 112, .frames = {2, 2, 0}},
    {.what = "sub 3 fw 111", .code = 9, .subModel = 3, .firmware = 111, .frames = {8, 2, 0}},
    {.what = "sub 1 fw 157", .code = 9, .subModel = 1, .firmware = 157, .frames = {1, 0, 1}},
    {.what = "sub 2 fw 158", .code = 9, .subModel = 2, .firmware = 158, .frames = {10, 0, 10}},
    {.what = "fw 109", .code = 10, .firmware = 109, .frames = {5, 0, 5}},
    {.what = "fw 110", .code = 10, .firmware = 110, .frames = {1, 0, 1}},
    {.what = "fw 158", .code = 22, .firmware = 158, .frames = {10, 0, 10}},
    {.what = "fw 109", .code = 24, .firmware = 109, .frames = {5, 0, 5}},
    {.what = "option, fw 130", .code = 11, .firmware = 130, .option = 1, .frames = {2, 0, 2}},
    {.what = "option, fw 129", .code = 11, .firmware = 129, .option = 1, .frames = {6, 6, 0}},
    {.what = "no option, fw 130", .code = 11, .firmware = 130, .frames = {6, 6, 2}},
    {.what = "old generation sub 3 fw 147", .code = 18, .subModel = 3, .firmware = 147, .frames = {16, 0, 10}},
    {.what = "NG sub 3 fw 147", .code = 18, .subModel = 3, .firmware = 147, .newGen = 1, .frames = {10, 0, 10}},
    {.what = "NG sub 3 fw 147 PL", .code = 18, .subModel = 3, .firmware = 147, .newGen = 1, .procLevel = 1,
     .frames = {5, 0, 5}},
    {.what = "NG sub 3 fw 146", .code = 18, .subModel = 3, .firmware = 146, .newGen = 1, .frames = {2, 0, 2}},
    {.what = "NG sub 2 fw 147", .code = 18, .subModel = 2, .firmware = 147, .newGen = 1, .frames = {2, 2, 0}},
    {.what = "sub 0 PL", .code = 19, .procLevel = 1, .frames = {2, 0, 2}},
    {.what = "sub 1 fw 147", .code = 19, .subModel = 1, .firmware = 147, .frames = {10, 0, 10}},
    {.what = "sub 1 fw 146", .code = 23, .subModel = 1, .firmware = 146, .frames = {2, 0, 2}},
    {.what = "sub 1 fw 147 PL", .code = 25, .subModel = 1, .firmware = 147, .procLevel = 2, .frames = {5, 0, 5}},
    {.what = "option 0, PL", .code = 20, .procLevel = 1, .frames = {3, 6, 1}},
    {.what = "option 1", .code = 20, .option = 1, .frames = {2, 0, 2}},
    {.what = "option 1, PL", .code = 20, .option = 1, .procLevel = 1, .frames = {1, 0, 1}},
    {.what = "option 0, PL", .code = 29, .procLevel = 1, .frames = {3, 0, 1}},
    {.what = "option 1", .code = 29, .option = 1, .frames = {2, 0, 2}},
    {.what = "old generation", .code = 21, .frames = {99, 0, 0}},
    {.what = "new generation", .code = 21, .newGen = 1, .frames = {108, 0, 0}},
    {.what = "fw 176", .code = 28, .firmware = 176, .frames = {10, 0, 10}},
    {.what = "fw 176 PL", .code = 28, .firmware = 176, .procLevel = 1, .frames = {5, 0, 5}},
    {.what = "fw 177", .code = 32, .firmware = 177, .frames = {15, 0, 15}},
    {.what = "fw 191 PL", .code = 33, .firmware = 191, .procLevel = 1, .frames = {15, 0, 15}},
    {.what = "fw 192", .code = 40, .firmware = 192, .frames = {14, 0, 14}},
};
// clang-format on

TEST(CalibrationLayout, SubModelFirmwareOptionGenerationProcessingFlashAndRevisionChangeTheCounts) {
    for (const FlagCase& c : kFlagCases) {
        // A new camera per case, with every field of the case written, defaults included, so no
        // setting carries over from the case before.
        Camera cam(c.code, c.firmware);
        cam.fixture.id.subModel = c.subModel;
        cam.fixture.id.newGen = c.newGen;
        cam.fixture.id.hasFlash = c.hasFlash;
        cam.fixture.id.hwRevision = c.hwRevision;
        // The option word reaches the rules through this field of the camera file, not through the
        // identity like the other flags.
        cam.fixture.file.nSensorVariant = c.option;
        cam.procLevel = c.procLevel;
        EXPECT_EQ(Frames(cam), c.frames) << "model code " << c.code << ", " << c.what;
    }
}

// Against the base table, the new generation alone raises codes 9, 11, 18 and 20 from depth 0 to
// 10 and code 21 from 12 to 16. It also gives codes 11, 18 and 20 a second bank, which code 9 has
// already. Codes 10, 29 and 2 are the controls that must not change.
TEST(CalibrationLayout, NewGenerationChangesDepthAndSecondBank) {
    struct Case {
        uint32_t code;
        uint32_t depth;
        bool secondBank;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {9, 10, true}, {11, 10, true}, {18, 10, true}, {20, 10, true}, {21, 16, false},
        {10, 10, true}, {29, 10, false}, {2, 0, false},
    };
    // clang-format on
    for (const Case& c : kCases) {
        Camera cam(c.code);
        cam.fixture.id.newGen = 1;
        With(cam, [&](const CalibrationView& cal) {
            EXPECT_EQ(CalibrationPixelDepth(cal), c.depth) << "model code " << c.code;
            EXPECT_EQ(SupportsPlusCalibration(cal), c.secondBank) << "model code " << c.code;
            return 0;
        });
    }
}

TEST(CalibrationLayout, CameraSideProcessingAddsTheDarkColumnsToSixteenBitFramesOnly) {
    struct Case {
        uint32_t code;
        // With the same meaning as bufferSamples and bufferBytes above, but at processing level 1.
        uint32_t samples, bytes;
    };
    constexpr uint32_t kWithDark = (kWidth + kDarkCols) * kHeight;  // 322560
    constexpr Case kCases[] = {
        {20, kWithDark, 2 * kWithDark},
        {31, kWithDark, 2 * kWithDark},
        {1, kWithDark, 2 * kWithDark},
        {2, kPixels, kPixels},  // 8-bit samples: no dark columns, the byte flag ignored
        {0, 0, 0},
    };
    for (const Case& c : kCases) {
        Camera cam(c.code);
        // The level is the one difference from the base camera. Without it code 20 would give
        // 307200 samples instead of 322560, the 32 dark columns of 480 rows making up the 15360
        // between them.
        cam.procLevel = 1;
        With(cam, [&](const CalibrationView& cal) {
            EXPECT_EQ(CalibrationBufferSize(cal, false), c.samples) << "model code " << c.code;
            EXPECT_EQ(CalibrationBufferSize(cal, true), c.bytes) << "model code " << c.code;
            // The native frame counts them with or without processing.
            EXPECT_EQ(CalibrationNativeBufferSize(cal, false), kWithDark) << "model code " << c.code;
            return 0;
        });
    }
}

TEST(CalibrationLayout, PlusModeHalvesTheRawBackgroundOfCamerasWithASecondBank) {
    struct Case {
        uint32_t code;
        // Needed for code 20, which has a second bank with the new generation only: its raw
        // background is 307200 bytes with it and 614400 without.
        uint32_t newGen;
        uint32_t rawBytes;
    };
    constexpr Case kCases[] = {
        {10, 0, kPixels},                            // second bank: half of 2 x 640 x 480
        {26, 0, kPixels},     {20, 1, kPixels},      // second bank with the new generation only
        {20, 0, 2 * kPixels}, {27, 0, 2 * kPixels},  // no second bank
        {2, 0, kPixels},
    };
    for (const Case& c : kCases) {
        Camera cam(c.code);
        cam.fixture.id.newGen = c.newGen;
        // Set in every case, so those without a second bank show that the flag alone changes
        // nothing: code 27 stays at 614400 bytes, while code 10 drops from 614400 to 307200.
        cam.fixture.file.Settings.bPlus = 1;
        EXPECT_EQ(With(cam, [](const CalibrationView& cal) { return BackgroundRawBufferSize(cal); }), c.rawBytes)
            << "model code " << c.code << (c.newGen != 0 ? " new generation" : "");
    }
}

// A maximum size from the camera whose frame does not fit 32 bits must not wrap
// to a small buffer that the loaders would then overrun.
TEST(CalibrationLayout, SizesPast32BitsSaturate) {
    Camera cam(20);
    // 70000 x 70000 is 4900000000, past the 32-bit maximum of 4294967295; a wrapped product would
    // be 605032704. nMaxPixels is left at 307200, so the saturated results below cannot come from
    // it.
    cam.fixture.file.nMaxWidth = 70000;
    cam.fixture.file.nMaxHeight = 70000;
    With(cam, [](const CalibrationView& cal) {
        constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
        EXPECT_EQ(CalibrationBufferSize(cal, false), kMax);
        // Doubling for bytes must saturate too: twice the maximum, computed in 32 bits, would wrap
        // to 4294967294.
        EXPECT_EQ(CalibrationBufferSize(cal, true), kMax);
        // Code 20 takes its native size from the camera's maximum, so this frame overflows as
        // well: 2 x (70000 + 32) x 70000 = 9804480000.
        EXPECT_EQ(CalibrationNativeBufferSize(cal, true), kMax);
        EXPECT_EQ(BackgroundRawBufferSize(cal), kMax);
        return 0;
    });
}

}  // namespace

namespace {

// Current-conditions background slots: 6 for code 2; 2 for codes 4, 6-11 and
// 18-45; 1 for codes 1, 12-17, 46 and 47; 4 for every other code.
uint32_t CurrentSlotsOfCode(uint32_t code) {
    if (code == 2) return 6;
    if (code == 4 || (code >= 6 && code <= 11) || (code >= 18 && code <= 45)) return 2;
    if (code == 1 || (code >= 12 && code <= 17) || code == 46 || code == 47) return 1;
    // Of the codes 0 to 48 that the test below walks through, 0, 3, 5 and 48 end up here.
    return 4;
}

TEST(CalibrationLayout, CurrentConditionsSlotsPerModelCode) {
    // The upper bound is included on purpose of coverage: 48 is the first code beyond the model
    // table, and it must get the fallback of 4 slots.
    for (uint32_t code = 0; code <= 48; ++code) {
        const Camera cam(code);
        EXPECT_EQ(With(cam, [](const CalibrationView& c) { return CurrentBackgroundSlots(c); }),
                  CurrentSlotsOfCode(code))
            << "code " << code;
    }
}

TEST(CalibrationLayout, OnlyTheWindowPerSlotLayoutSizesItsSlotsOneByOne) {
    // Both generations are tried because they differ in the number of slots and in the window
    // sizes that J6ROISize gives.
    for (const uint32_t newGen : {0u, 1u}) {
        Camera cam(21);
        cam.fixture.id.newGen = newGen;
        const auto sizes = With(cam, [](const CalibrationView& c) { return BackgroundSlotBytes(c); });
        // Has to stop the test on failure, since the loop below dereferences the optional.
        ASSERT_TRUE(sizes.has_value());
        // Three banks of 33 (36) slots; three slots per window.
        const uint32_t perBank = newGen != 0 ? 36 : 33;
        // The remainder drops the bank and the division by 3 gives the window. With the old
        // generation, slot 40 is 40 % 33 = 7 in the second bank, and 7 / 3 = 2, so it must have
        // the size of window 2.
        for (uint32_t i = 0; i < 3 * perBank; ++i)
            EXPECT_EQ((*sizes)[i], J6ROISize(static_cast<int>(newGen), i % perBank / 3)) << i;
    }
    // An empty optional means that the slots are not sized one by one. The codes cover layouts
    // with a second bank (9, 19 and 26) and without one (3).
    for (const uint32_t code : {9u, 19u, 26u, 3u})
        EXPECT_FALSE(With(Camera(code), [](const CalibrationView& c) { return BackgroundSlotBytes(c); }))
            << "code " << code;
}

TEST(CalibrationLayout, PlayerFramesAreWholePages) {
    // Zero stays zero rather than becoming one page, and an exact multiple such as 4096 is not
    // pushed up to the next.
    EXPECT_EQ(RoundUpToCalibrationPage(0), 0u);
    EXPECT_EQ(RoundUpToCalibrationPage(1), 4096u);
    EXPECT_EQ(RoundUpToCalibrationPage(4096), 4096u);
    EXPECT_EQ(RoundUpToCalibrationPage(4097), 8192u);
    // The next multiple of 4096 above 4294967285 is 4294967296, which does not fit 32 bits. The
    // result saturates instead of wrapping to 0, so in this one case it is not a whole number of
    // pages.
    EXPECT_EQ(RoundUpToCalibrationPage(std::numeric_limits<uint32_t>::max() - 10),
              std::numeric_limits<uint32_t>::max());
}

// One call of MultiPointLayout: the first four fields shape the camera, the two flags are passed
// as arguments, and the label is printed on failure.
struct MultiPointCase {
    uint32_t code;
    uint32_t subModel;
    uint32_t procLevel;
    uint32_t interface;
    // Passed on as the second and third arguments. noFile asks for the planes a player makes for
    // itself instead of those read from a calibration file.
    bool polynomial, noFile;
    // In the order groups, planes, references, samples, polynomial. Empty braces stand for all
    // zeros and false, the result expected when there are no multi-point groups.
    MultiPointBuffers expected;
    const char* what;
};

// Values for the identity's interfaceType. In the cases below the flash player gets the same
// buffers as the Ethernet camera with the same processing level.
constexpr uint32_t kEthernet = 1;
constexpr uint32_t kRawPlayer = 4;
constexpr uint32_t kFlashPlayer = 3;
// (1280 + 32) x 864 = 1133568 samples. Code 37 uses this with processing although the camera's
// maximum is 640 x 480; without processing its planes have 307200 samples.
constexpr uint32_t kTR7MNative = (1280 + kDarkCols) * 864;

// clang-format off
const MultiPointCase kMultiPointCases[] = {
    // J10 layout: 3 groups.
    {26, 0, 0, kEthernet,    false, false, {3, 9, 9, kPixels, false},                "three parameters"},
    {26, 0, 0, kEthernet,    true,  false, {3, 12, 0, kPixels, true},                "polynomial"},
    {26, 0, 1, kEthernet,    false, false, {3, 9, 9, (kWidth + kDarkCols) * kHeight, false}, "processing adds dark columns"},
    {26, 0, 1, kFlashPlayer, false, false, {3, 9, 9, (kWidth + kDarkCols) * kHeight, false}, "flash player, own native size"},
    // TR7M layout: the native sensor with processing.
    {37, 0, 1, kEthernet,    false, false, {3, 9, 9, kTR7MNative, false},            "mini resizer, native frame"},
    {37, 0, 0, kEthernet,    false, false, {3, 9, 9, kPixels, false},                "mini resizer without processing"},
    // P5 layout: 1 group with processing, 2 without.
    {20, 0, 1, kEthernet,    false, false, {1, 3, 3, (kWidth + kDarkCols) * kHeight, false}, "P5 with processing"},
    {20, 0, 0, kEthernet,    true,  false, {2, 8, 0, kPixels, true},                 "P5 polynomial"},
    // No multi-point groups; and the window-per-slot layout keeps none.
    {9,  0, 0, kEthernet,    false, false, {},                                       "J3 sub-model 0"},
    {9,  0, 0, kRawPlayer,   false, true,  {},                                       "no groups on the player either"},
    {21, 0, 0, kEthernet,    false, false, {},                                       "J6"},
};
// clang-format on

TEST(CalibrationLayout, MultiPointBuffersFollowTheLayoutProcessingAndPlayer) {
    for (const MultiPointCase& c : kMultiPointCases) {
        Camera cam(c.code, 150);
        cam.fixture.id.subModel = c.subModel;
        cam.fixture.id.interfaceType = c.interface;
        cam.procLevel = c.procLevel;
        // The expected planes follow from the groups. The three-parameter form has three planes
        // and three references per group, so 3 groups give 9 and 9; the polynomial form has four
        // planes and no references, so 3 groups give 12 and 0.
        const MultiPointBuffers got =
            With(cam, [&](const CalibrationView& cc) { return MultiPointLayout(cc, c.polynomial, c.noFile); });
        // The members are compared one by one so that a failure names the one that differs.
        EXPECT_EQ(got.groups, c.expected.groups) << c.what;
        EXPECT_EQ(got.planes, c.expected.planes) << c.what;
        EXPECT_EQ(got.references, c.expected.references) << c.what;
        EXPECT_EQ(got.samples, c.expected.samples) << c.what;
        EXPECT_EQ(got.polynomial, c.expected.polynomial) << c.what;
    }
}

TEST(CalibrationLayout, APlayersOwnPlanesAreOneGroupOfTheRecordedFrameInPages) {
    // J10 layout (3 groups) on the raw-file player, a frame of 100 x 50 = 5000 samples.
    Camera cam(26);
    cam.fixture.id.interfaceType = kRawPlayer;
    // The three sizes are set together to keep the pixel count equal to width times height. 5000
    // is not a multiple of 4096, so the rounding to pages shows in the result.
    cam.fixture.file.nMaxWidth = 100;
    cam.fixture.file.nMaxHeight = 50;
    cam.fixture.file.nMaxPixels = 5000;
    const auto planes = With(cam, [](const CalibrationView& c) { return MultiPointLayout(c, false, true); });
    // The camera's 3 groups shrink to one, hence 3 planes and 3 references, and 5000 samples round
    // up to two pages of 4096.
    EXPECT_EQ(planes, (MultiPointBuffers{.groups = 1, .planes = 3, .references = 3, .samples = 8192}));
    // Read from the file, the camera's own groups of its own size.
    const auto file = With(cam, [](const CalibrationView& c) { return MultiPointLayout(c, false, false); });
    // Same camera and interface type, with the last argument alone changed: noFile, not the player
    // interface, decides on the single group and the rounding. The samples stay at exactly 5000.
    EXPECT_EQ(file, (MultiPointBuffers{.groups = 3, .planes = 9, .references = 9, .samples = 5000}));
}

TEST(CalibrationLayout, FifteenGroupsFillEveryMultiPointSlotOfThePolynomialLayout) {
    // Z4 layout at firmware 177: 15 groups, 60 polynomial planes, 45 of the other layout.
    Camera cam(28, 177);
    // 15 groups x 4 planes = 60. The firmware matters: at 176 this code has 10 groups, which would
    // leave the count at 40.
    const auto poly = With(cam, [](const CalibrationView& c) { return MultiPointLayout(c, true, false); });
    const auto param = With(cam, [](const CalibrationView& c) { return MultiPointLayout(c, false, false); });
    EXPECT_EQ(poly.planes, 60u);
    EXPECT_EQ(param.planes, 45u);
    // Outside the polynomial form every plane has its reference, so this must equal the 15 x 3
    // planes checked above.
    EXPECT_EQ(param.references, 45u);
}

}  // namespace
