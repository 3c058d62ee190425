// The choice of calibration frames for the J-family host pipeline: the rate and
// exposure classes, the pair rule of the four-gain sensor, the J6 background
// slot from the frame rate, where the background comes from in plus mode, and
// the bank checks that turn a frame that cannot be read whole into no frame.
// Expected values are worked out by hand from the rules' limits.
#include <gtest/gtest.h>

#include <cstdint>

#include "calibration/calibration_store.h"
#include "camera/exposure_timing.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"
#include "imaging/readout/j6_background_index.h"
#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_transfer_plan.h"
#include "tests/camera/camera_fixture.h"

namespace {

constexpr uint32_t kAnyFirmware = 100;

TEST(JCalibrationChoice, CurrentConditionsMatchAndSkip) {
    struct Case {
        const char* what;
        JCurrentConditions in;
        bool match;
    };
    const Case cases[] = {
        {"same size", {.frameNoiseAuto = true, .calRoiWidth = 640, .calRoiHeight = 480, .darkCols = 32}, true},
        {"no automatic noise reduction", {.calRoiWidth = 640, .calRoiHeight = 480}, false},
        {"other height", {.frameNoiseAuto = true, .calRoiWidth = 640, .calRoiHeight = 482}, false},
        {"dark columns counted when processing",
         {.frameNoiseAuto = true, .calRoiWidth = 672, .calRoiHeight = 480, .darkCols = 32, .procLevel = 1},
         true},
        {"dark columns not counted at level 0",
         {.frameNoiseAuto = true, .calRoiWidth = 672, .calRoiHeight = 480, .darkCols = 32},
         false},
        {"calibration narrower than the dark columns",
         {.frameNoiseAuto = true, .calRoiWidth = 16, .calRoiHeight = 480, .darkCols = 32, .procLevel = 1},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(CurrentConditionsMatch(c.in, 640, 480), c.match) << c.what;
    // A wrap of the calibration width minus the dark columns would match this.
    EXPECT_FALSE(CurrentConditionsMatch(
        {.frameNoiseAuto = true, .calRoiWidth = 16, .calRoiHeight = 480, .darkCols = 32, .procLevel = 1},
        UINT32_MAX - 15, 480));

    EXPECT_TRUE(SkipsCalibration(-1, true, true));
    EXPECT_TRUE(SkipsCalibration(0, false, false));
    EXPECT_FALSE(SkipsCalibration(0, true, false));
    EXPECT_FALSE(SkipsCalibration(1, false, true));
}

TEST(JCalibrationChoice, TimingReadsTheFramesRowsWithItsShareOfDarkRows) {
    qvtest::CameraFixture c;
    c.id.modelCode = 10;
    c.file.nClockHz = 100000000;
    c.file.nClockDivider = 1;
    c.file.nExtraRows = 3;
    c.file.nClocksPerRow = 100;
    c.SetSensorRegWord(4, 100);  // the row time of the register-word cameras
    c.darkRows = 8;
    c.darkCols = 32;
    c.file.Settings.nRoiWidth = 640;
    c.file.Settings.nRoiHeight = 480;
    const CameraView view = c.View();
    const uint32_t single = CalculateCameraReadOut(view, 480 + 8, 3, 640 + 32);
    const uint32_t plusRows = CalculateCameraReadOut(view, 480 + 4, 3, 640 + 32);
    ASSERT_NE(single, plusRows);
    EXPECT_EQ(ComputeJCalibrationTiming(view, 640, 480, 0).R, single);
    EXPECT_EQ(ComputeJCalibrationTiming(view, 640, 480, 1).R, plusRows);
    EXPECT_EQ(ComputeJCalibrationTiming(view, 640, 480, UINT32_MAX).R, CalculateCameraReadOut(view, 480, 3, 640 + 32));
    c.file.Settings.nFlags1 = qvtest::kDoubleExposureFlag;
    const JCalibrationTiming twice = ComputeJCalibrationTiming(c.View(), 640, 480, 0);
    EXPECT_TRUE(twice.exposureModeFlag);
    EXPECT_EQ(twice.R, 2u * CalculateCameraReadOut(c.View(), 480 + 8, 3, 640 + 32));
    EXPECT_EQ(twice.continuous, uint64_t{twice.P} <= twice.R + twice.E);
}

TEST(JCalibrationChoice, RatioClassOfTheOldGenerationFollowsPeriodOverReadOut) {
    // Q = 10 P against R: the classes climb again for very long periods.
    constexpr uint64_t R = 1000;
    struct Case {
        uint64_t P;
        int32_t rateClass;
    };
    const Case cases[] = {
        {2 * R, 2},  {10 * R, 0},        {50 * R, 1},      {200 * R, 4},  // the four periods of the rule's example
        {R, 4},      {15 * R / 10, 3},   {16 * R / 10, 2}, {37 * R / 10, 1}, {38 * R / 10, 0}, {379 * R / 10, 0},
        {38 * R, 1}, {1899 * R / 10, 1}, {190 * R, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RatioClass(false, kAnyFirmware, 10 * c.P, R, 0, 0), c.rateClass) << "P " << c.P;
}

TEST(JCalibrationChoice, RatioClassOfTheNewGenerationByFirmware) {
    constexpr uint64_t R = 1000;
    // Below 110 the short-period classes, then 0 for every longer period.
    EXPECT_EQ(RatioClass(true, 109, 20 * R, R, 0, 0), 2);
    EXPECT_EQ(RatioClass(true, 109, 500 * R, R, 0, 0), 0);
    EXPECT_EQ(RatioClass(true, 109, 2000 * R, R, 0, 0), 0);
    // 110 to 157: always 0.
    EXPECT_EQ(RatioClass(true, 110, 5 * R, R, 0, 0), 0);
    EXPECT_EQ(RatioClass(true, 157, 5 * R, R, 0, 0), 0);
    // From 158 the band of the current rows, whatever the period.
    for (const uint32_t top : {0u, 200u, 500u}) {
        const uint32_t bottom = top + 100;
        EXPECT_EQ(RatioClass(true, 158, 5 * R, R, top, bottom), ComputeJ4BackgroundIndex(top, bottom)) << top;
    }
}

TEST(JCalibrationChoice, ExposureClassLimits) {
    struct Case {
        uint32_t t;
        int32_t tenSteps, fiveSteps;
    };
    const Case cases[] = {
        {0, 0, 0},     {1500, 0, 0},  {1501, 2, 1},  {7500, 2, 1},  {7501, 4, 2},
        {12500, 4, 2}, {12501, 6, 3}, {17500, 6, 3}, {17501, 8, 4}, {UINT32_MAX, 8, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExposureClass(c.t, false), c.tenSteps) << c.t;
        EXPECT_EQ(ExposureClass(c.t, true), c.fiveSteps) << c.t;
    }
}

TEST(JCalibrationChoice, ExposureRuleIndex) {
    // Firmware 150, 10000 us, level 0, dark-column correction off: class 4, plus one.
    EXPECT_EQ(ExposureRuleIndex(150, 10000, false, 0), 5);
    EXPECT_EQ(ExposureRuleIndex(150, 10000, true, 0), 4);
    EXPECT_EQ(ExposureRuleIndex(150, 10000, false, 2), 2);  // a processing level halves the class
    EXPECT_EQ(ExposureRuleIndex(150, 17501, true, 1), 4);
    // Before firmware 147 only the dark-column switch picks.
    EXPECT_EQ(ExposureRuleIndex(146, 10000, false, 0), 1);
    EXPECT_EQ(ExposureRuleIndex(146, 10000, true, 0), 0);
}

TEST(JCalibrationChoice, PairRuleOfTheFourGainSensor) {
    constexpr uint64_t R = 10000;
    struct Case {
        const char* what;
        P5IndexInputs in;
        JBankIndices expected;
    };
    const Case cases[] = {
        {"second of a pair: odd whatever the timing",
         {.pairIndex = 1, .gain = 2, .exposureModeFlag = true, .P = 100 * R, .R = R},
         {5, 5, 1}},
        {"long period, two exposures", {.gain = 2, .exposureModeFlag = true, .P = R + 4001, .R = R}, {4, 4, 0}},
        {"period only 4000 beyond", {.gain = 2, .exposureModeFlag = true, .P = R + 4000, .R = R}, {5, 5, 1}},
        {"one exposure: 2000 suffice", {.gain = 2, .P = R + 2001, .R = R}, {4, 4, 0}},
        {"one exposure, 2000 beyond", {.gain = 2, .P = R + 2000, .R = R}, {5, 5, 1}},
        {"plus on the old generation keeps the gain", {.gain = 1, .framePlus = true, .P = 100 * R, .R = R}, {2, 2, 0}},
        {"plus on the new generation", {.newGen = true, .gain = 1, .framePlus = true, .P = 100 * R, .R = R}, {2, 8, 0}},
        {"variant, early firmware, continuous",
         {.variantWord = 1, .firmware = 129, .clockSpeed = 2, .framePlus = true, .continuous = true},
         {5, 11, 1}},
        {"variant, early firmware", {.variantWord = 1, .firmware = 129, .clockSpeed = 2}, {4, 4, 0}},
        {"variant, later firmware, plus ignored",
         {.variantWord = 1, .firmware = 130, .newGen = true, .clockSpeed = 2, .framePlus = true},
         {1, 1, 1}},
        {"variant, later firmware, clock 0 names no frame", {.variantWord = 1, .firmware = 130}, {-1, -1, -1}},
        {"a gain beyond 32 bits names no frame", {.gain = UINT32_MAX, .P = 100 * R, .R = R}, {-1, -1, -1}},
        {"nor does it in plus mode",
         {.newGen = true, .gain = UINT32_MAX, .framePlus = true, .P = 100 * R, .R = R},
         {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        const JBankIndices got = P5Indices(c.in);
        EXPECT_EQ(got.background, c.expected.background) << c.what;
        EXPECT_EQ(got.gain, c.expected.gain) << c.what;
        EXPECT_EQ(got.multi, c.expected.multi) << c.what;
    }
}

void ExpectIndices(const JBankIndices& got, const JBankIndices& expected, const char* what) {
    EXPECT_EQ(got.background, expected.background) << what;
    EXPECT_EQ(got.gain, expected.gain) << what;
    EXPECT_EQ(got.multi, expected.multi) << what;
}

TEST(JCalibrationChoice, RulesOfTheOtherLines) {
    // J3: before firmware 112 two backgrounds per gain level.
    ExpectIndices(J3Indices(111, 3, true, 0, false), {7, 1, 1}, "J3 early, continuous");
    ExpectIndices(J3Indices(111, 3, false, 0, true), {6, 2, 2}, "J3 early, plus");
    ExpectIndices(J3Indices(112, 3, false, 1, false), {0, 1, 1}, "J3, second of a pair");
    ExpectIndices(J3Indices(112, 3, true, 0, true), {1, 3, 3}, "J3, continuous, plus");
    // J5 pairs.
    ExpectIndices(J5PairIndices(0, true, false), {1, 1, 1}, "J5 pair, continuous");
    ExpectIndices(J5PairIndices(0, true, true), {1, 3, 1}, "J5 pair, plus");
    ExpectIndices(J5PairIndices(1, true, false), {0, 0, 0}, "J5 pair, processing level");
    // J6: the gain follows the background; the multi-point sets come after.
    ExpectIndices(J6Indices(false, 10), {10, 10, 75}, "J6 old generation");
    ExpectIndices(J6Indices(true, 10), {10, 10, 82}, "J6 new generation");
    ExpectIndices(J6Indices(true, -1), {-1, -1, -1}, "J6 without a window");
    // The gain level from firmware 171, never beyond the third background.
    EXPECT_EQ(GainLevelIndex(170, 2), 0);
    EXPECT_EQ(GainLevelIndex(171, 1), 1);
    EXPECT_EQ(GainLevelIndex(171, 7), 2);
}

TEST(JCalibrationChoice, Z4RuleByFirmware) {
    for (const uint32_t top : {0u, 300u, 700u}) {
        const uint32_t bottom = top + 64;
        // Five exposure classes before the bands, then five a band.
        EXPECT_EQ(Z4Index(176, 10000, top, bottom), 2);
        EXPECT_EQ(Z4Index(177, 10000, top, bottom), 2 + 5 * ComputeZ4BackgroundIndex(top, bottom)) << top;
        EXPECT_EQ(Z4Index(191, 17501, top, bottom), 4 + 5 * ComputeZ4BackgroundIndex(top, bottom)) << top;
        // From 192: long exposures (above 3000 us) take the odd slot of the band.
        EXPECT_EQ(Z4Index(192, 3000, top, bottom), 2 * ComputeZ4xBackgroundIndex(top, bottom)) << top;
        EXPECT_EQ(Z4Index(192, 3001, top, bottom), 1 + 2 * ComputeZ4xBackgroundIndex(top, bottom)) << top;
    }
}

// A camera of a model with a 640 x 480 frame calibrated with noise reduction,
// its frame settings being its current ones.
struct IndexChoice {
    qvtest::CameraFixture camera;
    _CAMERA_SETTINGS frame{};
    JTransferPlan plan{.width = 640, .height = 480};
    int32_t pairIndex = 0;
    uint32_t procLevel = 0;
    uint32_t P = 0, E = 0, R = 0;
    uint32_t calRoiWidth = 0, calRoiHeight = 0;

    explicit IndexChoice(uint32_t model) {
        camera.id.modelCode = model;
        camera.file.nClockHz = 1000000;  // one step a microsecond
        camera.file.nClockDivider = 1;
        frame.bNoiseRed = 1;
    }
    JCalIndices Choose() const {
        const CameraView view = camera.View();
        return ChooseJCalibrationIndices({.cam = view,
                                          .frame = frame,
                                          .plan = plan,
                                          .pairIndex = pairIndex,
                                          .procLevel = procLevel,
                                          .periodSteps = P,
                                          .exposureSteps = E,
                                          .readOutSteps = R,
                                          .calRoiWidth = calRoiWidth,
                                          .calRoiHeight = calRoiHeight});
    }
};

TEST(ChooseJCalibrationIndices, RatioLineOnTheOldGeneration) {
    IndexChoice choice(10);
    choice.R = 1000;
    const struct {
        uint32_t P;
        int32_t background;
    } cases[] = {{2000, 2}, {10000, 0}, {50000, 1}, {200000, 4}};
    for (const auto& c : cases) {
        choice.P = c.P;
        const JCalIndices got = choice.Choose();
        EXPECT_FALSE(got.skip);
        EXPECT_EQ(got.background, c.background) << c.P;
        EXPECT_EQ(got.gain, 0) << c.P;
        EXPECT_EQ(got.multi, c.background) << c.P;
    }
}

TEST(ChooseJCalibrationIndices, ExposureLineAtTenMilliseconds) {
    IndexChoice choice(19);
    choice.camera.id.firmware = 150;
    choice.E = 10000;  // us at one step a microsecond
    choice.frame.bNoiseDkCol = 0;
    const JCalIndices got = choice.Choose();
    EXPECT_EQ(got.background, 5);
    EXPECT_EQ(got.gain, 0);
    EXPECT_EQ(got.multi, 5);
}

TEST(ChooseJCalibrationIndices, SecondOfAPairTakesTheOddBackground) {
    IndexChoice choice(11);
    choice.frame.nGain = 2;
    choice.pairIndex = 1;
    choice.R = 1000;
    choice.P = 1000000;  // a long period
    JCalIndices got = choice.Choose();
    EXPECT_EQ(got.background, 5);
    EXPECT_EQ(got.gain, 5);
    EXPECT_EQ(got.multi, 1);
    choice.pairIndex = 0;
    choice.camera.file.Settings.nFlags1 = qvtest::kDoubleExposureFlag;
    choice.R = 1000;
    choice.P = 1000 + 4001;
    EXPECT_EQ(choice.Choose().background, 4);
}

TEST(ChooseJCalibrationIndices, SkipAndCurrentConditions) {
    IndexChoice choice(10);
    choice.pairIndex = -1;
    JCalIndices got = choice.Choose();
    EXPECT_TRUE(got.skip);
    EXPECT_EQ(got.background, -1);
    EXPECT_EQ(got.gain, -1);
    choice.pairIndex = 1;
    choice.frame.bNoiseRed = 0;
    EXPECT_TRUE(choice.Choose().skip);
    // Automatic noise reduction with a calibration of the frame's size.
    choice.frame.bNoiseAuto = 1;
    choice.calRoiWidth = 640;
    choice.calRoiHeight = 480;
    got = choice.Choose();
    EXPECT_FALSE(got.skip);
    EXPECT_TRUE(got.current);
}

TEST(ChooseJCalibrationIndices, RawPlayer) {
    IndexChoice choice(10);
    choice.plan.rawPlayer = true;
    choice.R = 1000;
    choice.P = 2000;  // class 2 on a live camera
    JCalIndices got = choice.Choose();
    EXPECT_EQ(got.background, 0);
    EXPECT_EQ(got.gain, 0);
    EXPECT_EQ(got.multi, 0);
    // The new generation stored its frames corrected.
    choice.camera.id.newGen = 1;
    got = choice.Choose();
    EXPECT_TRUE(got.skip);
    EXPECT_TRUE(got.noHostCorrection);
    // Without noise reduction or a calibrated pair as well: the digital gain
    // is the camera's too.
    choice.pairIndex = -1;
    EXPECT_TRUE(choice.Choose().noHostCorrection);
    choice.pairIndex = 0;
    choice.frame.bNoiseRed = 0;
    EXPECT_TRUE(choice.Choose().noHostCorrection);
    choice.frame.bNoiseRed = 1;
    // Unless it keeps its calibration and the frame has the sensor's geometry.
    choice.camera.id.capabilities = kCapsOwnCalibration;
    EXPECT_TRUE(choice.Choose().noHostCorrection);
    choice.plan.native = true;
    got = choice.Choose();
    EXPECT_FALSE(got.skip);
    EXPECT_EQ(got.background, 0);
}

TEST(ChooseJCalibrationIndices, J6BeyondTheSensorHasNoFrames) {
    IndexChoice choice(21);
    choice.camera.file.Settings.nRoiWidth = 1600;
    choice.camera.file.Settings.nRoiHeight = 600;
    const JCalIndices got = choice.Choose();
    EXPECT_EQ(got.background, -1);
    EXPECT_EQ(got.gain, -1);
    EXPECT_EQ(got.multi, -1);
}

TEST(JCalibrationChoice, BackgroundSourceInPlusMode) {
    using S = JBackgroundSource;
    struct Case {
        const char* what;
        JBackgroundSourceInputs in;
        S source;
    };
    const Case cases[] = {
        {"current conditions first",
         {.currentMatch = true, .currentPlus = true, .bankTwoPresent = true},
         S::CurrentConditions},
        {"no plus", {.bankTwoPresent = true}, S::BankOne},
        {"live plus without bank 2 steps bank 1", {.currentPlus = true}, S::BankOneStepped},
        {"live plus with bank 2", {.currentPlus = true, .bankTwoPresent = true}, S::BankTwo},
        {"player without plus calibration",
         {.currentPlus = true, .player = true, .bankTwoPresent = true},
         S::BankOneStepped},
        {"player with plus calibration",
         {.currentPlus = true, .player = true, .playerPlusCalibration = true, .bankTwoPresent = true},
         S::PlayerPlus},
        {"player with plus calibration, bank 2 empty",
         {.currentPlus = true, .player = true, .playerPlusCalibration = true},
         S::BankOneStepped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(ChooseBackgroundSource(c.in)), static_cast<int>(c.source)) << c.what;
}

TEST(JCalibrationChoice, RegionOffsetsInsideTheCalibrationFrames) {
    // Corner (16, 10) of a 1024-sample calibration row, binning word 1.
    const JRegionOrigin at{.x0 = 16, .y0 = 10, .Wf = 1024, .binning = 1, .sensorType = kSensorJ4, .darkCols = 32};
    EXPECT_EQ(CalibrationRowPitch(at), 1056u);
    EXPECT_EQ(BankOneOffset(at), 10u * 1024 + 2 * 16);
    EXPECT_EQ(BankTwoOffset(at), 10u * 1024 / 2 + 2 * 16);
    EXPECT_EQ(GainOffset(at, false), 10u * 1024 + 2 * 16);
    EXPECT_EQ(GainOffset(at, true), 5u * 1024 + 2 * 16);
    EXPECT_EQ(PolynomialMultiPointOffset(at), 10u * 1056 + 2 * 16);
    EXPECT_EQ(ThreeSegmentMultiPointOffset(at, false), 10u * 1024 + 2 * 16);

    // With processing, frames keep the dark columns: rows alone.
    JRegionOrigin processed = at;
    processed.procLevel = 1;
    processed.Wf = 800;
    EXPECT_EQ(BankOneOffset(processed), 10u * 832);
    EXPECT_EQ(ThreeSegmentMultiPointOffset(processed, true), 5u * 832 + 2 * 16);
    processed.sensorType = kSensorJ4Variant;  // its rows are 1056 samples whatever the width
    EXPECT_EQ(BankOneOffset(processed), 10u * 1056);

    // Rows widened by the sensor variant: no column part except the polynomial planes.
    JRegionOrigin wide = at;
    wide.wideRows = true;
    EXPECT_EQ(BankOneOffset(wide), 10u * 1024);
    EXPECT_EQ(BankTwoOffset(wide), 10u * 1024 / 2);
    EXPECT_EQ(GainOffset(wide, false), 10u * 1024);
    EXPECT_EQ(ThreeSegmentMultiPointOffset(wide, false), 10u * 1024);
    EXPECT_EQ(PolynomialMultiPointOffset(wide), 10u * 1056 + 2 * 16);

    // Words from a file do not wrap.
    const JRegionOrigin huge{.x0 = UINT32_MAX, .y0 = UINT32_MAX, .Wf = UINT32_MAX, .binning = 1};
    EXPECT_EQ(BankOneOffset(huge), uint64_t{UINT32_MAX} * UINT32_MAX + 2 * uint64_t{UINT32_MAX});
    const JRegionOrigin wideDark{.y0 = 1, .Wf = UINT32_MAX, .procLevel = 1, .darkCols = 32};
    EXPECT_EQ(BankOneOffset(wideDark), uint64_t{UINT32_MAX} + 32);
}

TEST(JCalibrationChoice, PlusSteppingSkipsTheRowsAPlusFrameLacks) {
    constexpr uint32_t W = 4, Wf = 8;
    // Monochrome: image row i reads calibration row 2 i.
    const JPlusStepping mono = PlusStepping(false, false, W, Wf);
    EXPECT_EQ(mono.Lp, W);
    EXPECT_EQ(mono.Sp, Wf);
    // Rows 0, 2 and 4 of Wf samples: the last sample read ends 4 into row 4.
    EXPECT_EQ(RegionSamples(W, 3, Wf - W, mono), 4u * Wf + W);
    // Colour (and the monochrome sensors read in row pairs): image rows 2k and
    // 2k + 1 read calibration rows 4k and 4k + 1.
    for (const JPlusStepping pairs : {PlusStepping(true, false, W, Wf), PlusStepping(false, true, W, Wf)}) {
        EXPECT_EQ(pairs.Lp, 2 * W);
        EXPECT_EQ(pairs.Sp, 2 * Wf);
        EXPECT_EQ(RegionSamples(W, 4, Wf - W, pairs), 5u * Wf + W);
    }
    // Without stepping the rows follow each other.
    EXPECT_EQ(RegionSamples(W, 3, Wf - W, {}), 2u * Wf + W);
    EXPECT_EQ(RegionSamples(W, 0, Wf - W, mono), 0u);
}

// A store with 64-sample frames in the six current-conditions slots, in the
// last slot of bank 1 and in the slots that follow the banks.
struct Banks {
    CalibrationStore store;
    Banks() {
        for (auto& slot : store.m_apCurBkgBuf) EXPECT_TRUE(slot.Allocate(64));
        EXPECT_TRUE(store.m_apBkgBuf[127].Allocate(64));
        // What lies beyond each bank holds frames too, so that reading past a
        // bank's end would find one.
        EXPECT_TRUE(store.m_pCurGainBuf.Allocate(64));
        EXPECT_TRUE(store.m_apBkgBuf2[0].Allocate(64));
        EXPECT_TRUE(store.m_apBkgBuf2[1].Allocate(64));
        EXPECT_TRUE(store.m_apRefBuf[0].Allocate(64));
    }
};

TEST(JCalibrationChoice, CurrentConditionsMatchTakesThePairsFrameWhole) {
    Banks banks;
    const uint16_t* frame = BankRegion(banks.store.m_apCurBkgBuf, 1, 0, 64);
    EXPECT_EQ(frame, banks.store.m_apCurBkgBuf[1].Data());
    EXPECT_EQ(BankRegion(banks.store.m_apCurBkgBuf, 5, 0, 64), banks.store.m_apCurBkgBuf[5].Data());
    // A pair index beyond the six frames is no frame.
    EXPECT_EQ(BankRegion(banks.store.m_apCurBkgBuf, 6, 0, 64), nullptr);
}

TEST(JCalibrationChoice, IndicesAndRegionsOutsideTheirBankAreNoFrame) {
    Banks banks;
    const auto& bank = banks.store.m_apBkgBuf;
    EXPECT_EQ(BankRegion(bank, 127, 0, 64), bank[127].Data());
    EXPECT_EQ(BankRegion(bank, 127, 10, 54), bank[127].Data() + 10);
    EXPECT_EQ(BankRegion(bank, 127, 10, 55), nullptr);  // one sample past the frame
    EXPECT_EQ(BankRegion(bank, 127, 65, 0), nullptr);
    EXPECT_EQ(BankRegion(bank, 128, 0, 1), nullptr);  // gain 64: 2 x 64
    EXPECT_EQ(BankRegion(bank, 129, 0, 1), nullptr);
    EXPECT_EQ(BankRegion(bank, -1, 0, 1), nullptr);
    EXPECT_EQ(BankRegion(bank, 0, 0, 0), nullptr);  // an empty slot
    EXPECT_EQ(BankRegion(banks.store.m_apMultiPscBuf, 60, 0, 1), nullptr);
}

TEST(J6BackgroundSlot, NewGenerationThresholds) {
    // Fmax 1000: above 950, above 800, else the slowest.
    const struct {
        uint32_t F;
        int32_t slot;
    } cases[] = {{951, 15}, {950, 12}, {801, 12}, {800, 9}, {0, 9}};
    for (const auto& c : cases) EXPECT_EQ(J6BackgroundSlot(true, 3, c.F, 1000), c.slot) << c.F;
}

TEST(J6BackgroundSlot, OldGenerationThresholds) {
    // Fmax 1000: from 951, above 800, else the slowest.
    const struct {
        uint32_t F;
        int32_t slot;
    } cases[] = {{1000, 11}, {951, 11}, {950, 10}, {801, 10}, {800, 9}, {0, 9}};
    for (const auto& c : cases) EXPECT_EQ(J6BackgroundSlot(false, 3, c.F, 1000), c.slot) << c.F;
}

TEST(J6BackgroundSlot, HighestRatesDoNotOverflow) {
    // A 1 ns minimum period: 95 x Fmax is beyond a signed 32-bit word.
    constexpr uint32_t Fmax = 1000000000;
    EXPECT_EQ(J6BackgroundSlot(true, 0, 950000001, Fmax), 6);
    EXPECT_EQ(J6BackgroundSlot(true, 0, 950000000, Fmax), 3);
    EXPECT_EQ(J6BackgroundSlot(true, 0, 800000000, Fmax), 0);
    EXPECT_EQ(J6BackgroundSlot(false, 0, 800000001, Fmax), 1);
    EXPECT_EQ(J6BackgroundSlot(false, 0, 800000000, Fmax), 0);
}

TEST(J6BackgroundSlot, NoWindowIsNoFrame) {
    EXPECT_EQ(J6BackgroundSlot(true, -1, 1000, 1000), -1);
    EXPECT_EQ(J6BackgroundSlot(false, -1, 0, 1000), -1);
}

// A J6 camera whose clock makes one step one nanosecond, at 1504 x 1128.
qvtest::CameraFixture J6Camera(bool newGen) {
    qvtest::CameraFixture c;
    c.id.modelCode = 21;
    c.id.newGen = newGen ? 1 : 0;
    c.file.nClockHz = 1000000000;
    c.file.nClockDivider = 1;
    c.file.Settings.nRoiWidth = 1504;
    c.file.Settings.nRoiHeight = 1128;
    return c;
}

int32_t FullSensorWindow(bool newGen) {
    uint32_t offset = 0, skip = 0;
    return J6ROIIndexEx(newGen, 0, 1504, 1128, offset, skip);
}

TEST(ComputeBackgroundIndex, RateClassesAgainstTheFullSensorsHighestRate) {
    // The full sensor's shortest periods: 833333 ns on the old generation
    // (1200 frames a second), 666666 ns on the new (1500).
    struct Case {
        bool newGen;
        uint32_t periodNs;
        int32_t slotInWindow;
    };
    const Case cases[] = {
        {false, 833333, 2},  {false, 868809, 2},   // 1151 = 1200 - 49
        {false, 868810, 1},  {false, 1040582, 1},  // 1150; 961
        {false, 1041666, 0},                       // 960 = 8 x 1200 / 10
        {true, 666666, 6},   {true, 701262, 6},    // 1426
        {true, 701754, 3},   {true, 832639, 3},    // 1425 = 95 x 1500 / 100; 1201
        {true, 833333, 0},                         // 1200 = 4 x 1500 / 5
        {true, 0, 0},        {false, 0, 0},        // a period of 0 is rate 0
    };
    for (const Case& c : cases) {
        const qvtest::CameraFixture cam = J6Camera(c.newGen);
        const J6BackgroundChoice got = ComputeBackgroundIndex(cam.View(), c.periodNs);
        EXPECT_EQ(got.index, 3 * FullSensorWindow(c.newGen) + c.slotInWindow)
            << (c.newGen ? "new" : "old") << " generation, " << c.periodNs << " ns";
    }
}

TEST(ComputeBackgroundIndex, AClockOfZeroIsRateZero) {
    qvtest::CameraFixture cam = J6Camera(false);
    cam.file.nClockHz = 0;
    EXPECT_EQ(ComputeBackgroundIndex(cam.View(), 833333).index, 3 * FullSensorWindow(false));
}

TEST(ComputeBackgroundIndex, TheWindowOfTheBinnedCurrentRegion) {
    // 256 x 256 binned by 2 is the 512 x 512 window, with its offset and row step.
    qvtest::CameraFixture cam = J6Camera(true);
    cam.file.Settings.nRoiWidth = 256;
    cam.file.Settings.nRoiHeight = 256;
    cam.file.Settings.nBinning = 1;
    uint32_t offset = 0, skip = 0;
    const int32_t window = J6ROIIndexEx(1, 0, 512, 512, offset, skip);
    ASSERT_GE(window, 0);
    const J6BackgroundChoice got = ComputeBackgroundIndex(cam.View(), 0);
    EXPECT_EQ(got.index, 3 * window);
    EXPECT_EQ(got.offset, offset);
    EXPECT_EQ(got.rowStep, skip);
}

TEST(ComputeBackgroundIndex, ARegionBeyondTheSensorHasNoFrame) {
    for (const bool newGen : {false, true}) {
        qvtest::CameraFixture cam = J6Camera(newGen);
        cam.file.Settings.nRoiWidth = 800;  // 1600 once binned
        cam.file.Settings.nBinning = 1;
        cam.file.Settings.nRoiHeight = 600;
        const J6BackgroundChoice got = ComputeBackgroundIndex(cam.View(), 833333);
        EXPECT_EQ(got.index, -1);
        EXPECT_EQ(got.offset, 0u);
        EXPECT_EQ(got.rowStep, 0u);
        cam.file.Settings.nBinning = UINT32_MAX;  // the binned size beyond 32 bits
        cam.file.Settings.nRoiWidth = 2;
        EXPECT_EQ(ComputeBackgroundIndex(cam.View(), 833333).index, -1);
    }
}

}  // namespace
