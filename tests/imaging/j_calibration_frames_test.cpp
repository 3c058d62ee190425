// The calibration frames a J-family frame is corrected with: which slot of
// which bank, where the frame's region starts in it and how it is walked, the
// plus stepping, the gain frame, the three multi-point forms, the J6 window's
// frames with their temperature planes and gains, the extents that make a
// frame that cannot be read whole no frame, and what the last-frame record
// keeps of the choice. Expected offsets and rows are worked out by hand from
// the region's corner, the calibration row width and the stepping rule.
//
// Legend: W x H the frame's working geometry, Wf the calibration row width,
// (x0, y0) the region's corner, Lp, Sp the plus stepping, b, p, g the
// background, gain and multi-point indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "QvTypes.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_roi.h"
#include "calibration/calibration_store.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j6.h"
#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_transfer_plan.h"
#include "tests/camera/camera_fixture.h"
#include "tests/camera/fake_port_params.h"

namespace {

constexpr uint32_t kFrameW = 8, kFrameH = 4, kCalRowWidth = 16;

// Fills a slot of `rows` rows of `width` samples, each sample its row number.
void FillRows(BufferSlot<uint16_t>& slot, uint32_t width, uint32_t rows) {
    ASSERT_TRUE(slot.Allocate(size_t{width} * rows));
    for (uint32_t r = 0; r < rows; ++r) std::fill_n(slot.Data() + size_t{r} * width, width, static_cast<uint16_t>(r));
}

template <typename T>
void FillWith(BufferSlot<T>& slot, size_t samples, T value) {
    ASSERT_TRUE(slot.Allocate(samples));
    std::fill_n(slot.Data(), samples, value);
}

// The calibration sample a walk reads for image sample i: W a row, rowStep
// more after each row, Sp more after every Lp image samples.
uint16_t WalkSample(const uint16_t* p, uint32_t W, uint32_t rowStep, uint32_t Lp, uint32_t Sp, uint32_t i) {
    const uint64_t at = i + uint64_t{i / W} * rowStep + (Lp == 0 ? 0 : uint64_t{i / Lp} * Sp);
    return p[at];
}

// A live camera of a model with its calibration store, and a frame of W x H
// at (x0, y0) whose camera file has calibration rows of Wf samples. The
// indices are given by hand: these tests are about the frames.
struct FrameChoice {
    qvtest::CameraFixture camera;
    _CAMERA_FILE frameFile{};
    JTransferPlan plan{};
    CalibrationStore store;
    JCalIndices indices{.background = 0, .gain = 0, .multi = 0};
    int32_t pairIndex = 0;
    uint32_t procLevel = 0, calibFmt2 = 0, multiPointFile = 0, P = 0;
    uint32_t W = kFrameW, H = kFrameH;

    explicit FrameChoice(uint32_t model) {
        camera.id.modelCode = model;
        camera.id.newGen = 1;  // no rows widened by the sensor variant unless a test asks
        frameFile.nMaxWidth = kCalRowWidth;
        frameFile.nBkgGain = 1024;
        frameFile.Settings.bNoiseRed = 1;
    }
    _CAMERA_SETTINGS& Frame() { return frameFile.Settings; }
    _CAMERA_SETTINGS& Current() { return camera.file.Settings; }
    JCalInputs Inputs(const CameraView& view) const {
        return {.cam = view,
                .frame = frameFile.Settings,
                .plan = plan,
                .pairIndex = pairIndex,
                .procLevel = procLevel,
                .calibFmt2 = calibFmt2,
                .multiPointFile = multiPointFile,
                .periodSteps = P,
                .frameFile = &frameFile};
    }
    JCalFrames Choose() const {
        const CameraView view = camera.View();
        return ChooseJCalibrationFrames(Inputs(view), indices, store, W, H);
    }
};

TEST(ChooseJCalibrationFrames, PlusWithoutBankTwoStepsOverTheRowsAPlusFrameLacks) {
    // Bank row r holds r; the region starts at the corner (y0 = 0).
    struct Case {
        const char* what;
        bool colour;
        uint32_t rowOfImageRow[kFrameH];
    };
    const Case cases[] = {
        {"monochrome: image row i reads calibration row 2 i", false, {0, 2, 4, 6}},
        {"colour: image rows 2k, 2k + 1 read calibration rows 4k, 4k + 1", true, {0, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        FrameChoice choice(11);
        choice.camera.id.color = c.colour ? 1 : 0;
        choice.Current().bPlus = 1;
        choice.Frame().bNoiseSens = 1;
        FillRows(choice.store.m_apBkgBuf[0], kCalRowWidth, 8);
        FillRows(choice.store.m_apPscBuf[0], kCalRowWidth, 8);
        const JCalFrames got = choice.Choose();
        ASSERT_EQ(got.background, choice.store.m_apBkgBuf[0].Data()) << c.what;
        ASSERT_EQ(got.gain, choice.store.m_apPscBuf[0].Data()) << c.what;
        EXPECT_TRUE(got.plusStepping) << c.what;
        EXPECT_TRUE(got.gainPlusStepping) << c.what;
        for (uint32_t i = 0; i < kFrameW * kFrameH; ++i) {
            const uint32_t expected = c.rowOfImageRow[i / kFrameW];
            EXPECT_EQ(WalkSample(got.background, kFrameW, got.rowStep, got.plusLength, got.plusSkip, i), expected)
                << c.what << ", background sample " << i;
            // The gain frame follows the same stepping.
            EXPECT_EQ(WalkSample(got.gain + got.gainStart, kFrameW, got.gainRowStep, got.plusLength, got.plusSkip, i),
                      expected)
                << c.what << ", gain sample " << i;
        }
    }
}

TEST(ChooseJCalibrationFrames, PlusWithBankTwoTakesItsHalfHeightFrame) {
    FrameChoice choice(11);
    choice.Current().bPlus = 1;
    choice.Frame().nRoiX = 4;
    choice.Frame().nRoiY = 2;
    choice.indices.background = 1;
    FillRows(choice.store.m_apBkgBuf[1], kCalRowWidth, 8);
    FillRows(choice.store.m_apBkgBuf2[0], kCalRowWidth, 8);  // bank 2 is present
    FillRows(choice.store.m_apBkgBuf2[1], kCalRowWidth, 8);
    const JCalFrames got = choice.Choose();
    // (y0 Wf) / 2 + x0 = 16 + 4; rows follow each other.
    EXPECT_EQ(got.background, choice.store.m_apBkgBuf2[1].Data() + 20);
    EXPECT_FALSE(got.plusStepping);
    EXPECT_EQ(got.plusLength, 0u);
    EXPECT_EQ(got.rowStep, kCalRowWidth - kFrameW);

    // Without the plus mode the first bank at y0 Wf + x0.
    choice.Current().bPlus = 0;
    EXPECT_EQ(choice.Choose().background, choice.store.m_apBkgBuf[1].Data() + 2 * 16 + 4);
}

TEST(ChooseJCalibrationFrames, CurrentConditionsTakeThePairsFrameWhole) {
    struct Case {
        const char* what;
        int32_t pairIndex;
        uint32_t procLevel;
        size_t samples;  // of every current-conditions slot
        bool present;
    };
    const Case cases[] = {
        {"second of a pair", 1, 0, kFrameW * kFrameH, true},
        {"last slot", 5, 0, kFrameW * kFrameH, true},
        {"pair index beyond the six frames", 6, 0, kFrameW * kFrameH, false},
        {"frame shorter than the region", 1, 0, kFrameW * kFrameH - 1, false},
        {"processed: the dark columns counted", 1, 1, (kFrameW + 32) * kFrameH, true},
        {"processed, frame without them", 1, 1, kFrameW * kFrameH, false},
    };
    for (const Case& c : cases) {
        FrameChoice choice(10);
        choice.camera.darkCols = 32;
        choice.indices.current = true;
        choice.pairIndex = c.pairIndex;
        choice.procLevel = c.procLevel;
        choice.Current().bPlus = 1;  // never stepped
        choice.Frame().nRoiX = 4;    // and never offset
        choice.Frame().nRoiY = 2;
        for (auto& slot : choice.store.m_apCurBkgBuf) FillWith<uint16_t>(slot, c.samples, 7);
        FillWith<uint16_t>(choice.store.m_pCurGainBuf, 4096, 7);  // what follows the bank in the store
        FillRows(choice.store.m_apBkgBuf[0], kCalRowWidth, 8);
        const JCalFrames got = choice.Choose();
        EXPECT_EQ(got.background, c.present ? choice.store.m_apCurBkgBuf[c.pairIndex].Data() : nullptr) << c.what;
        EXPECT_EQ(got.rowStep, 0u) << c.what;
        EXPECT_FALSE(got.plusStepping) << c.what;
    }
}

// Banks with every slot holding a frame far larger than any region: only an
// index outside a bank can make a kind absent.
void FillEveryBank(CalibrationStore& store) {
    constexpr size_t kSamples = 4096;
    for (auto* bank : {&store.m_apBkgBuf, &store.m_apBkgBuf2, &store.m_apPscBuf})
        for (auto& slot : *bank) ASSERT_TRUE(slot.Allocate(kSamples));
    for (auto& slot : store.m_apRefBuf) ASSERT_TRUE(slot.Allocate(kSamples));
    for (auto& slot : store.m_apMultiPscBuf) ASSERT_TRUE(slot.Allocate(kSamples));
    for (auto& slot : store.m_apCurBkgBuf) ASSERT_TRUE(slot.Allocate(kSamples));
    ASSERT_TRUE(store.m_pCurGainBuf.Allocate(kSamples));
}

TEST(ChooseJCalibrationFrames, IndicesBeyondTheirBanksAreNoFrame) {
    struct Case {
        const char* what;
        uint32_t model;
        uint32_t gain;          // the frame's gain word
        uint32_t currentWidth;  // of the current region
        JMultiPoint multi;      // the set g = p mod 2 of the four-gain sensor stays within its bank
    };
    const Case cases[] = {
        {"gain 64 names backgrounds 128 and 129", 11, 64, 640, JMultiPoint::ThreeSegment},
        {"a J6 region wider than the sensor", 21, 0, 1600, JMultiPoint::None},
    };
    for (const Case& c : cases) {
        FrameChoice choice(c.model);
        choice.camera.id.newGen = 0;
        choice.camera.file.nClockHz = 1000000;
        choice.camera.file.nClockDivider = 1;
        choice.Current().nRoiWidth = c.currentWidth;
        choice.Current().nRoiHeight = 600;
        choice.Frame().nGain = c.gain;
        choice.Frame().bNoiseSens = 1;
        choice.multiPointFile = 1;
        choice.P = 1000000;
        FillEveryBank(choice.store);
        const CameraView view = choice.camera.View();
        const JCalInputs in = choice.Inputs(view);
        const JCalIndices indices = ChooseJCalibrationIndices(in);
        EXPECT_FALSE(indices.skip) << c.what;
        const JCalFrames got = ChooseJCalibrationFrames(in, indices, choice.store, kFrameW, kFrameH);
        EXPECT_EQ(got.background, nullptr) << c.what;
        EXPECT_EQ(got.gain, nullptr) << c.what;  // gain 1.0
        EXPECT_TRUE(got.gainOn) << c.what;       // the step itself stays on
        EXPECT_EQ(static_cast<int>(got.multi), static_cast<int>(c.multi)) << c.what;
        if (c.multi == JMultiPoint::None) {
            EXPECT_EQ(got.refs[0], nullptr) << c.what;
            EXPECT_EQ(got.planes[0], nullptr) << c.what;
        }
    }
}

TEST(ChooseJCalibrationFrames, RegionsLongerThanTheirSlotAreAbsent) {
    // W 8, H 4 at (4, 2), Wf 16:
    // - single frames: offset 2 x 16 + 4 = 36, rows 3 x 16 + 8 = 56: 92;
    // - monochrome plus stepping (Lp 8, Sp 16): the last sample, 31, reads
    //   31 + 3 x 8 + 3 x 16 = 103: 36 + 104 = 140;
    // - processing level 1 with 32 dark columns: the background whole rows of
    //   48 from row 2: 2 x 48 + 4 x 48 = 288; the gain from 36 + 32 with rows
    //   of 8 + 40: 36 + 32 + 3 x 48 + 8 = 220.
    struct Case {
        const char* what;
        bool plus;
        uint32_t procLevel;
        size_t backgroundSamples, gainSamples;
    };
    const Case cases[] = {
        {"single frames", false, 0, 92, 92},
        {"plus stepping", true, 0, 140, 140},
        {"processing level 1", false, 1, 288, 220},
    };
    for (const Case& c : cases) {
        for (const size_t less : {size_t{0}, size_t{1}}) {
            FrameChoice choice(11);
            choice.camera.darkCols = c.procLevel != 0 ? 32 : 0;
            choice.procLevel = c.procLevel;
            choice.Current().bPlus = c.plus ? 1 : 0;
            choice.Frame().nRoiX = 4;
            choice.Frame().nRoiY = 2;
            choice.Frame().bNoiseSens = 1;
            FillWith<uint16_t>(choice.store.m_apBkgBuf[0], c.backgroundSamples - less, 1);
            FillWith<uint16_t>(choice.store.m_apBkgBuf[1], 4096, 1);  // the next slot holds a frame
            FillWith<uint16_t>(choice.store.m_apPscBuf[0], c.gainSamples - less, 1);
            FillWith<uint16_t>(choice.store.m_apPscBuf[1], 4096, 1);
            const JCalFrames got = choice.Choose();
            const bool whole = less == 0;
            EXPECT_EQ(got.background,
                      whole ? choice.store.m_apBkgBuf[0].Data() + (c.procLevel != 0 ? 96 : 36) : nullptr)
                << c.what << (whole ? "" : ", one sample short");
            EXPECT_EQ(got.gain, whole ? choice.store.m_apPscBuf[0].Data() + 36 : nullptr)
                << c.what << (whole ? "" : ", one sample short");
            EXPECT_EQ(got.plusStepping, c.plus) << c.what;
        }
    }
}

TEST(ChooseJCalibrationFrames, GainFrame) {
    struct Case {
        const char* what;
        bool apsc, sens, plus, bankTwo;
        uint32_t binning;
        uint32_t variant;  // the frame's sensor-variant word on an old-generation model-10 body
        int32_t p;
        std::optional<size_t> offset;  // into m_apPscBuf[p]; none: the current-conditions gain
        bool on;
    };
    const Case cases[] = {
        {"current-conditions gain whole", true, false, false, false, 0, 0, 0, std::nullopt, true},
        {"current-conditions gain before the bank's", true, true, true, false, 0, 0, 0, std::nullopt, true},
        {"bank gain at y0 Wf + (binning + 1) x0", false, true, false, false, 1, 0, 3, 2 * 16 + 2 * 4, true},
        {"plus without stepping: the row part halved", false, true, true, true, 1, 0, 3, 16 + 2 * 4, true},
        {"plus stepping: the row part whole", false, true, true, false, 1, 0, 3, 2 * 16 + 2 * 4, true},
        {"rows widened by the variant: no column part", false, true, false, false, 1, 2, 3, 2 * 16, true},
        {"no gain step", false, false, false, false, 0, 0, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        FrameChoice choice(10);
        if (c.variant != 0) {
            choice.camera.id.newGen = 0;
            choice.frameFile.nSensorVariant = c.variant;
        }
        choice.W = 4;
        choice.Frame().bNoiseApsc = c.apsc ? 1 : 0;
        choice.Frame().bNoiseSens = c.sens ? 1 : 0;
        choice.Frame().nBinning = c.binning;
        choice.Frame().nRoiX = 4;
        choice.Frame().nRoiY = 2;
        choice.Current().bPlus = c.plus ? 1 : 0;
        choice.indices.gain = c.p;
        FillRows(choice.store.m_apBkgBuf[0], kCalRowWidth, 16);
        if (c.bankTwo) FillRows(choice.store.m_apBkgBuf2[0], kCalRowWidth, 16);
        for (int32_t p = 0; p < 5; ++p) FillRows(choice.store.m_apPscBuf[p], kCalRowWidth, 16);
        FillWith<uint16_t>(choice.store.m_pCurGainBuf, 4 * kFrameH, 1024);
        const JCalFrames got = choice.Choose();
        EXPECT_EQ(got.gainOn, c.on) << c.what;
        const uint16_t* expected = !c.on      ? nullptr
                                   : c.offset ? choice.store.m_apPscBuf[c.p].Data() + *c.offset
                                              : choice.store.m_pCurGainBuf.Data();
        EXPECT_EQ(got.gain, expected) << c.what;
        if (c.on && !c.offset) {
            EXPECT_EQ(got.gainRowStep, 0u) << c.what;
            EXPECT_FALSE(got.gainPlusStepping) << c.what;  // the current-conditions gain is never stepped
        }
        if (c.variant != 0) {
            EXPECT_EQ(got.background, choice.store.m_apBkgBuf[0].Data() + 2 * 16) << c.what;
        }
    }
}

TEST(ChooseJCalibrationFrames, GainOfProcessedFramesStartsAfterTheDarkColumns) {
    struct Case {
        uint32_t sensorType;
        uint32_t curCalAcquiring;
        uint32_t start;
    };
    const Case cases[] = {{0, 0, 32}, {kSensorJ4, 0, 34}, {kSensorJ4Variant, 0, 34}, {kSensorJ4Variant, 1, 32}};
    for (const Case& c : cases) {
        FrameChoice choice(11);
        choice.camera.id.sensorType = c.sensorType;
        choice.camera.darkCols = 32;
        choice.procLevel = 1;
        choice.Frame().bNoiseSens = 1;
        FillRows(choice.store.m_apPscBuf[0], kCalRowWidth + 32, 16);
        const CameraView view = choice.camera.View();
        JCalInputs in = choice.Inputs(view);
        in.curCalAcquiring = c.curCalAcquiring;
        const JCalFrames got = ChooseJCalibrationFrames(in, choice.indices, choice.store, kFrameW, kFrameH);
        EXPECT_EQ(got.gain, choice.store.m_apPscBuf[0].Data()) << c.sensorType;
        EXPECT_EQ(got.gainStart, c.start) << c.sensorType;
        EXPECT_EQ(got.gainRowStep, kCalRowWidth - kFrameW + 32) << c.sensorType;
    }
}

TEST(ChooseJCalibrationFrames, ThreeSegmentMultiPoint) {
    for (const bool colour : {false, true}) {
        FrameChoice choice(10);
        choice.camera.id.color = colour ? 1 : 0;
        choice.multiPointFile = 1;
        choice.Frame().bNoiseSens = 1;
        choice.indices.multi = 2;
        choice.Frame().nRoiX = 4;
        choice.Frame().nRoiY = 2;
        for (int k = 0; k < 6; ++k) {
            FillWith<uint16_t>(choice.store.m_apRefBuf[k], 256, 0);
            for (uint16_t s = 0; s < 4; ++s) choice.store.m_apRefBuf[k].Data()[s] = static_cast<uint16_t>(100 * k + s);
        }
        for (int k = 0; k < 9; ++k) FillWith(choice.store.m_apMultiPscBuf[k], 256, 1.0f);
        const JCalFrames got = choice.Choose();
        ASSERT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::ThreeSegment)) << colour;
        // References 2g, 2g + 1 and planes 3g .. 3g + 2 at y0 Wf + x0 = 36.
        EXPECT_EQ(got.refs[0], choice.store.m_apRefBuf[4].Data() + 36);
        EXPECT_EQ(got.refs[1], choice.store.m_apRefBuf[5].Data() + 36);
        EXPECT_EQ(got.refs[2], nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got.planes[k], choice.store.m_apMultiPscBuf[6 + k].Data() + 36) << k;
        EXPECT_EQ(got.planes[3], nullptr);
        EXPECT_EQ(got.multiIndex, 2u);
        EXPECT_EQ(got.multiRowStep, kCalRowWidth - kFrameW);
        // Targets: the first sample of each reference, one per Bayer phase on colour cameras.
        for (uint32_t phase = 0; phase < 4; ++phase) {
            EXPECT_EQ(got.targets[0][phase], colour ? 400 + phase : 400) << colour << " phase " << phase;
            EXPECT_EQ(got.targets[1][phase], colour ? 500 + phase : 500) << colour << " phase " << phase;
        }
    }
}

TEST(ChooseJCalibrationFrames, ThreeSegmentOfProcessedFrames) {
    // Rows of Wf + 32 dark columns from the dark columns on: start 32 later,
    // step Wf + 32 - W; the J4 sensors' rows are 1056 samples from 34 on.
    struct Case {
        uint32_t sensorType;
        uint32_t start, rowStep;
    };
    const Case cases[] = {{0, 32, 16 + 32 - 8}, {kSensorJ4, 34, 1056 - 8}, {kSensorJ4Variant, 34, 1056 - 8}};
    for (const Case& c : cases) {
        FrameChoice choice(10);
        choice.camera.id.sensorType = c.sensorType;
        choice.camera.darkCols = 32;
        choice.procLevel = 1;
        choice.multiPointFile = 1;
        choice.Frame().bNoiseSens = 1;
        for (auto& slot : choice.store.m_apRefBuf) FillWith<uint16_t>(slot, 8192, 1);
        for (auto& slot : choice.store.m_apMultiPscBuf) FillWith(slot, 8192, 1.0f);
        const JCalFrames got = choice.Choose();
        ASSERT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::ThreeSegment)) << c.sensorType;
        EXPECT_EQ(got.multiStart, c.start) << c.sensorType;
        EXPECT_EQ(got.multiRowStep, c.rowStep) << c.sensorType;
    }
    // A frame wider than the J4 sensor's rows has no step forward: no multi-point.
    FrameChoice wide(10);
    wide.camera.id.sensorType = kSensorJ4;
    wide.camera.darkCols = 32;
    wide.procLevel = 1;
    wide.multiPointFile = 1;
    wide.Frame().bNoiseSens = 1;
    wide.W = 1057;
    wide.frameFile.nMaxWidth = 2048;
    for (auto& slot : wide.store.m_apRefBuf) FillWith<uint16_t>(slot, 1 << 16, 1);
    for (auto& slot : wide.store.m_apMultiPscBuf) FillWith(slot, 1 << 16, 1.0f);
    EXPECT_EQ(static_cast<int>(wide.Choose().multi), static_cast<int>(JMultiPoint::None));
}

TEST(ChooseJCalibrationFrames, PolynomialMultiPointAndMissingFrames) {
    FrameChoice choice(10);
    choice.camera.darkCols = 32;
    choice.multiPointFile = 1;
    choice.calibFmt2 = 1;
    choice.Frame().bNoiseSens = 1;
    choice.indices.multi = 2;
    choice.Frame().nRoiX = 4;
    choice.Frame().nRoiY = 2;
    choice.Frame().nBinning = 1;
    for (auto& slot : choice.store.m_apMultiPscBuf) FillWith(slot, 512, 1.0f);
    JCalFrames got = choice.Choose();
    ASSERT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::Polynomial));
    // Planes 4g .. 4g + 3 at y0 (Wf + 32) + 2 x0 = 96 + 8.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got.planes[k], choice.store.m_apMultiPscBuf[8 + k].Data() + 104) << k;
    EXPECT_EQ(got.refs[0], nullptr);
    EXPECT_EQ(got.multiIndex, 2u);

    // One plane too short: no multi-point frames at all.
    ASSERT_TRUE(choice.store.m_apMultiPscBuf[11].Allocate(104));
    got = choice.Choose();
    EXPECT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::None));
    for (const float* plane : got.planes) EXPECT_EQ(plane, nullptr);
    EXPECT_EQ(got.multiIndex, 0u);

    // Without the file's multi-point word, or without the frame's sensitivity
    // correction, nothing is looked for: the gain is single-point.
    ASSERT_TRUE(choice.store.m_apMultiPscBuf[11].Allocate(512));
    ASSERT_EQ(static_cast<int>(choice.Choose().multi), static_cast<int>(JMultiPoint::Polynomial));
    choice.multiPointFile = 0;
    EXPECT_EQ(static_cast<int>(choice.Choose().multi), static_cast<int>(JMultiPoint::None));
    choice.multiPointFile = 1;
    choice.Frame().bNoiseSens = 0;
    choice.Frame().bNoiseApsc = 1;
    got = choice.Choose();
    EXPECT_TRUE(got.gainOn);
    EXPECT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::None));
}

// A J6 camera whose current region is the 512 x 512 window, with the frame
// of that size: the window's offset and row step place it.
struct J6Frames : FrameChoice {
    uint32_t offset = 0, skip = 0;
    size_t slotSamples = 0;

    explicit J6Frames(bool newGen) : FrameChoice(21) {
        camera.id.newGen = newGen ? 1 : 0;
        Current().nRoiWidth = 512;
        Current().nRoiHeight = 512;
        W = 512;
        H = 512;
        EXPECT_GE(J6ROIIndexEx(newGen ? 1 : 0, 0, 512, 512, offset, skip), 0);
        slotSamples = offset + size_t{H - 1} * (W + skip) + W;
    }
};

TEST(ChooseJCalibrationFrames, J6MultiPointReferencesAreBackgroundsAtTheWindowOffset) {
    for (const bool colour : {false, true}) {
        J6Frames choice(true);
        choice.camera.id.color = colour ? 1 : 0;
        choice.multiPointFile = 1;
        choice.Frame().bNoiseSens = 1;
        choice.indices = {.background = 9, .gain = 9, .multi = 81};
        for (int k = 0; k < 3; ++k) {
            BufferSlot<uint16_t>& slot = choice.store.m_apBkgBuf[81 + k];
            FillWith<uint16_t>(slot, choice.slotSamples, 0);
            for (uint16_t s = 0; s < 4; ++s) slot.Data()[s] = static_cast<uint16_t>(1000 * (k + 1) + s);
        }
        FillWith<uint16_t>(choice.store.m_apBkgBuf[9], choice.slotSamples, 0);
        const JCalFrames got = choice.Choose();
        ASSERT_EQ(static_cast<int>(got.multi), static_cast<int>(JMultiPoint::J6)) << colour;
        EXPECT_EQ(got.background, choice.store.m_apBkgBuf[9].Data() + choice.offset);
        EXPECT_EQ(got.rowStep, choice.skip);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got.refs[k], choice.store.m_apBkgBuf[81 + k].Data() + choice.offset) << k;
            for (uint32_t phase = 0; phase < 4; ++phase)
                EXPECT_EQ(got.targets[k][phase], 1000 * (k + 1) + (colour ? phase : 0)) << colour << " " << k;
        }
        EXPECT_EQ(got.multiRowStep, choice.skip);
        EXPECT_EQ(got.multiIndex, 81u);
    }
}

TEST(ChooseJCalibrationFrames, J6TemperaturePlanes) {
    constexpr uint32_t kNoCompensation = 1u << 9;
    struct Case {
        const char* what;
        uint16_t base;
        std::optional<uint32_t> temperature;  // none: the port does not answer
        bool current;
        bool read;
        std::optional<int> firstPlane;  // none: no temperature planes
        bool shortPlane = false;        // the last plane after slot 36 cannot be read whole
    };
    const Case cases[] = {
        {"base below the temperature: the planes after slot 36", 100, 200, false, true, 3 + 36},
        {"base not below it: the background's own three", 200, 200, false, true, 3},
        {"temperature flagged", 100, 200 | kNoCompensation, false, true, std::nullopt},
        {"current-conditions match", 100, 200, true, true, std::nullopt},
        {"base 0: no temperature read", 0, 200, false, false, std::nullopt},
        {"no answer counts 0", 100, std::nullopt, false, true, 3},
        {"one plane short: none of the three", 100, 200, false, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        J6Frames choice(true);
        qvtest::FakePortParams port;
        if (c.temperature) port.values[QVP_BOARD_TEMP] = *c.temperature;
        choice.camera.port = port.Bind();
        choice.indices = {.background = 3, .gain = 3, .multi = 75, .current = c.current};
        for (const int slot : {3, 4, 5, 36, 39, 40, 41})
            FillWith<uint16_t>(choice.store.m_apBkgBuf[slot], choice.slotSamples, 1);
        choice.store.m_apBkgBuf[36].Data()[0] = c.base;
        if (c.shortPlane) FillWith<uint16_t>(choice.store.m_apBkgBuf[41], choice.slotSamples - 1, 1);
        for (auto& slot : choice.store.m_apCurBkgBuf) FillWith<uint16_t>(slot, 512 * 512, 1);
        const JCalFrames got = choice.Choose();
        EXPECT_EQ(port.reads.size(), c.read ? 1u : 0u) << c.what;
        EXPECT_EQ(got.temperature, c.read && c.temperature ? *c.temperature : 0u) << c.what;
        EXPECT_EQ(got.polynomialBkg, c.firstPlane.has_value()) << c.what;
        for (int k = 0; k < 3; ++k) {
            const uint16_t* expected =
                c.firstPlane ? choice.store.m_apBkgBuf[*c.firstPlane + k].Data() + choice.offset : nullptr;
            EXPECT_EQ(got.bkgPlanes[k], expected) << c.what << " plane " << k;
        }
    }
}

TEST(ChooseJCalibrationFrames, OldJ6GainsFromTheWindowsBackground) {
    // 256 x 256 is the last old window; its frames are of the real size. A
    // uniform background of 2048 gives both gains 16777216 / (4096 - 2048).
    struct Case {
        const char* what;
        uint32_t firmware;
        uint16_t sample;
        uint32_t gain, centreGain;
    };
    const Case cases[] = {
        {"firmware above 100", 101, 2048, 8192, 8192},
        {"firmware 100 keeps the file's word", 100, 2048, 1382, 1382},
        {"samples beyond 12 bits keep the file's word", 101, 4096, 1382, 1382},
    };
    for (const Case& c : cases) {
        FrameChoice choice(21);
        choice.camera.id.newGen = 0;
        choice.camera.id.firmware = c.firmware;
        choice.Current().nRoiWidth = 256;
        choice.Current().nRoiHeight = 256;
        choice.W = 256;
        choice.H = 256;
        choice.frameFile.nBkgGain = 1382;
        choice.indices = {.background = 30, .gain = 30, .multi = 96};
        uint32_t rw = 0, rh = 0;
        J6OldIndexToRealSize(10, rw, rh);
        FillWith<uint16_t>(choice.store.m_apBkgBuf[30], size_t{rw} * rh, c.sample);
        const JCalFrames got = choice.Choose();
        ASSERT_NE(got.background, nullptr) << c.what;
        EXPECT_EQ(got.j6Gain, c.gain) << c.what;
        EXPECT_EQ(got.j6CentreGain, c.centreGain) << c.what;
        EXPECT_EQ(choice.frameFile.nBkgGain, 1382u) << c.what;  // the caller's file keeps its word
    }
}

TEST(ChooseJCalibrationFrames, FlashPlayerRegionInNativeCoordinates) {
    // The Z4 layout's frames are 1024 wide whatever the file's maximum width;
    // its window is already in sensor coordinates.
    for (const bool flash : {false, true}) {
        FrameChoice choice(28);
        choice.plan.flashPlayer = flash;
        choice.frameFile.nMaxWidth = 640;
        choice.Frame().nRoiX = 4;
        choice.Frame().nRoiY = 2;
        FillWith<uint16_t>(choice.store.m_apBkgBuf[0], 1024 * 8, 1);
        const JCalFrames got = choice.Choose();
        const uint32_t Wf = flash ? 1024 : 640;
        EXPECT_EQ(got.background, choice.store.m_apBkgBuf[0].Data() + 2 * Wf + 4) << flash;
        EXPECT_EQ(got.rowStep, Wf - kFrameW) << flash;
    }
    // A family whose window the sensor sees elsewhere: the native corner.
    FrameChoice choice(27);
    choice.plan.flashPlayer = true;
    choice.Current().nRoiX = choice.Frame().nRoiX = 64;
    choice.Current().nRoiY = choice.Frame().nRoiY = 32;
    choice.Current().nRoiWidth = choice.Frame().nRoiWidth = 640;
    choice.Current().nRoiHeight = choice.Frame().nRoiHeight = 480;
    const CameraView view = choice.camera.View();
    const std::optional<RoiOrigin> origin = NativeRoiOrigin(view, choice.Current());
    ASSERT_TRUE(origin.has_value());
    ASSERT_NE(*origin, (RoiOrigin{64, 32}));
    const uint32_t Wf = NativeSensorWidth({view, 0});
    ASSERT_NE(Wf, choice.frameFile.nMaxWidth);
    FillWith<uint16_t>(choice.store.m_apBkgBuf[0], size_t{Wf} * 2048, 1);
    EXPECT_EQ(choice.Choose().background, choice.store.m_apBkgBuf[0].Data() + uint64_t{origin->y} * Wf + origin->x);
}

TEST(JCalibrationRecord, TheLastFrameKeepsTheChoiceAndForgetsIt) {
    FrameChoice choice(10);
    choice.multiPointFile = 1;
    choice.indices.multi = 2;
    choice.Frame().bNoiseSens = 1;
    FillWith<uint16_t>(choice.store.m_apBkgBuf[0], 256, 1);
    FillWith<uint16_t>(choice.store.m_apPscBuf[0], 256, 1);
    for (auto& slot : choice.store.m_apRefBuf) FillWith<uint16_t>(slot, 256, 1);
    for (auto& slot : choice.store.m_apMultiPscBuf) FillWith(slot, 256, 1.0f);

    LastFrame last;
    const JCalFrames calibrated = choice.Choose();
    ASSERT_EQ(static_cast<int>(calibrated.multi), static_cast<int>(JMultiPoint::ThreeSegment));
    RecordJCalibrationChoice(last, calibrated);
    EXPECT_EQ(last.m_pActiveBkgBuf, choice.store.m_apBkgBuf[0].Data());
    EXPECT_EQ(last.m_pActiveGainBuf, choice.store.m_apPscBuf[0].Data());
    EXPECT_EQ(last.m_nActiveCalIndex, 2u);

    // The next read has no pair calibrated: nothing stays named, not even
    // the current-conditions gain that needs no index.
    choice.pairIndex = -1;
    choice.Frame().bNoiseApsc = 1;
    FillWith<uint16_t>(choice.store.m_pCurGainBuf, 256, 1024);
    const CameraView view = choice.camera.View();
    const JCalInputs in = choice.Inputs(view);
    const JCalIndices skipped = ChooseJCalibrationIndices(in);
    ASSERT_TRUE(skipped.skip);
    const JCalFrames none = ChooseJCalibrationFrames(in, skipped, choice.store, kFrameW, kFrameH);
    EXPECT_FALSE(none.gainOn);
    RecordJCalibrationChoice(last, none);
    EXPECT_EQ(last.m_pActiveBkgBuf, nullptr);
    EXPECT_EQ(last.m_pActiveGainBuf, nullptr);
    EXPECT_EQ(last.m_nActiveCalIndex, 0u);

    // A gain step that is off names no gain frame; frames without multi-point set 0.
    choice.pairIndex = 0;
    choice.Frame().bNoiseApsc = 0;
    choice.Frame().bNoiseSens = 0;
    choice.multiPointFile = 0;
    RecordJCalibrationChoice(last, choice.Choose());
    EXPECT_EQ(last.m_pActiveBkgBuf, choice.store.m_apBkgBuf[0].Data());
    EXPECT_EQ(last.m_pActiveGainBuf, nullptr);
    EXPECT_EQ(last.m_nActiveCalIndex, 0u);

    RecordJCalibrationChoice(last, calibrated);
    ForgetJCalibrationChoice(last);
    EXPECT_EQ(last.m_pActiveBkgBuf, nullptr);
    EXPECT_EQ(last.m_pActiveGainBuf, nullptr);
    EXPECT_EQ(last.m_nActiveCalIndex, 0u);
}

}  // namespace
