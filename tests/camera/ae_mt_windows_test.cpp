// The auto-exposure and motion-trigger windows: clamps into the binned ROI,
// the grid alignment, the register words and the AE limits.
#include <gtest/gtest.h>

#include "camera/ae_mt_windows.h"
#include "tests/camera/camera_fixture.h"

namespace {

using aemt::Unit;
using aemt::Window;

// A camera of `model` in real-size mode (no family conversion), ROI width x height.
qvtest::CameraFixture Camera(uint32_t model, uint32_t width, uint32_t height, uint32_t subModel = 0) {
    qvtest::CameraFixture c;
    c.id.modelCode = model;
    c.id.subModel = subModel;
    c.file.Settings.nSize = sizeof(_CAMERA_SETTINGS);
    c.file.Settings.nRoiWidth = width;
    c.file.Settings.nRoiHeight = height;
    c.file.nMaxWidth = width;
    c.file.bRealSize = 1;
    return c;
}

TEST(AeMtWindows, WindowsAreClampedIntoTheBinnedRoi) {
    struct Case {
        uint32_t binning;
        Window in, out;
    };
    const Case kCases[] = {
        {0, {0, 0, 2000, 100}, {0, 0, 1280, 100}},     // too wide: cut to the ROI at x 0
        {0, {1000, 0, 600, 100}, {680, 0, 600, 100}},  // moved left to fit
        {0, {0, 900, 100, 2000}, {0, 0, 100, 1024}},   // too tall: cut and moved up
        {0, {0, 1000, 100, 100}, {0, 924, 100, 100}},
        {1, {0, 0, 2000, 3000}, {0, 0, 2000, 2048}},  // binned 2 x 2: 2560 x 2048
        {0, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : kCases) {
        _CAMERA_SETTINGS S{};
        S.nRoiWidth = 1280;
        S.nRoiHeight = 1024;
        S.nBinning = c.binning;
        EXPECT_EQ(aemt::ClampToRoi(S, c.in), c.out) << c.in.x << "," << c.in.y << " " << c.in.w << "x" << c.in.h;
    }
}

TEST(AeMtWindows, TheGridAlignsStartAndWidthPerUnit) {
    // Model 27 aligns to 32 columns: an MT window to 8 x 32, an AE window to 32.
    const auto z = Camera(27, 1280, 1024);
    const _CAMERA_SETTINGS& S = z.file.Settings;
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::MotionTrigger, {0, 0, 300, 100}).w, 256u);
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::AutoExposure, {0, 0, 300, 100}).w, 288u) << "32 x (316 / 32)";
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::MotionTrigger, {0, 0, 100, 100}).w, 256u) << "at least 8 units";
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::AutoExposure, {0, 0, 10, 100}).w, 32u) << "at least one unit";
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::AutoExposure, {47, 0, 64, 100}).x, 32u) << "32 x (63 / 32)";
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::AutoExposure, {48, 0, 64, 100}).x, 64u);
    // y and height even; the start moves left so the window ends inside the ROI.
    EXPECT_EQ(aemt::CorrectWindow(z.View(), S, Unit::AutoExposure, {1200, 7, 300, 9}), (Window{992, 6, 288, 8}));

    // Model 20 aligns to 16: MT to 128, AE to 16.
    const auto p = Camera(20, 1280, 1024);
    EXPECT_EQ(aemt::CorrectWindow(p.View(), p.file.Settings, Unit::MotionTrigger, {0, 0, 300, 100}).w, 256u);
    EXPECT_EQ(aemt::CorrectWindow(p.View(), p.file.Settings, Unit::MotionTrigger, {0, 0, 200, 100}).w, 128u);
    EXPECT_EQ(aemt::CorrectWindow(p.View(), p.file.Settings, Unit::AutoExposure, {0, 0, 300, 100}).w, 304u);
    // Sub-models choose the grid of model 18.
    const auto p3 = Camera(18, 1280, 1024, 0);
    const auto p4 = Camera(18, 1280, 1024, 3);
    EXPECT_EQ(aemt::CorrectWindow(p3.View(), p3.file.Settings, Unit::AutoExposure, {0, 0, 300, 100}).w, 304u);
    EXPECT_EQ(aemt::CorrectWindow(p4.View(), p4.file.Settings, Unit::AutoExposure, {0, 0, 300, 100}).w, 288u);
}

TEST(AeMtWindows, OutsideRealSizeTheWindowIsScaledToTheSensorFirst) {
    // Model 27 resizes by 4 / 3: a 2560 x 1440 output is 1920 x 1080 sensor
    // pixels, so the window shrinks by 3 / 4 before it is aligned.
    auto z = Camera(27, 2560, 1440);
    z.file.bRealSize = 0;
    EXPECT_EQ(aemt::CorrectWindow(z.View(), z.file.Settings, Unit::AutoExposure, {640, 360, 1280, 720}),
              (Window{480, 270, 960, 540}));
    z.file.bRealSize = 1;
    EXPECT_EQ(aemt::CorrectWindow(z.View(), z.file.Settings, Unit::AutoExposure, {640, 360, 1280, 720}),
              (Window{640, 360, 1280, 720}));
}

TEST(AeMtWindows, The1024WideCamerasKeepAWholeRowAndAddTheirDarkRows) {
    auto c = Camera(19, 1024, 1024);
    c.darkRows = 4;
    const _CAMERA_SETTINGS& S = c.file.Settings;
    // A full-width window takes the 8 columns past the image, then fits the ROI again.
    EXPECT_EQ(aemt::CorrectWindow(c.View(), S, Unit::AutoExposure, {0, 10, 1024, 100}), (Window{0, 14, 1024, 100}));
    EXPECT_EQ(aemt::CorrectWindow(c.View(), S, Unit::MotionTrigger, {0, 10, 600, 100}).w, 512u);
    EXPECT_EQ(aemt::CorrectWindow(c.View(), S, Unit::AutoExposure, {16, 10, 300, 100}), (Window{32, 14, 288, 100}));
    c.file.bSuper1024 = 1;  // the super-1024 mode aligns as the others do
    EXPECT_EQ(aemt::CorrectWindow(c.View(), S, Unit::AutoExposure, {16, 10, 300, 100}), (Window{32, 10, 288, 100}));
}

TEST(AeMtWindows, RegisterWordsOfBothWindowForms) {
    const auto twelve = Camera(27, 1280, 1024);
    EXPECT_FALSE(aemt::SixteenBitWindows(twelve.View()));
    const aemt::WindowWords ae = aemt::AeWindowWords(twelve.View(), {64, 32, 256, 128});
    EXPECT_EQ(ae.start, (32u << 12) + 64);
    EXPECT_EQ(ae.end, (158u << 12) + 319);
    // A window too small to have a row before the last gives 0, not a wrapped row.
    EXPECT_EQ(aemt::AeWindowWords(twelve.View(), {0, 0, 1, 1}).end, 0u);
    EXPECT_EQ(aemt::AeWindowWords(twelve.View(), {0, 1, 1, 0}).end, 0u);

    const auto sixteen = Camera(37, 1280, 1024);
    EXPECT_TRUE(aemt::SixteenBitWindows(sixteen.View()));
    const aemt::WindowWords tr = aemt::AeWindowWords(sixteen.View(), {64, 32, 256, 128});
    EXPECT_EQ(tr.start, (32u << 16) + 64);
    EXPECT_EQ(tr.end, (128u << 16) + 256);

    EXPECT_EQ(aemt::MtWindowWords(96, {64, 32, 256, 128}).end, (159u << 12) + 319);
    EXPECT_EQ(aemt::MtWindowWords(97, {64, 32, 256, 128}).end, (16u << 12) + 32);
    EXPECT_EQ(aemt::MtWindowWords(96, {0, 0, 0, 0}).end, 0u);
}

TEST(AeMtWindows, ThresholdsStayInsideTheByte) {
    // Reference 250 with margin 8: the upper threshold stops at 255.
    EXPECT_EQ(aemt::AeReferenceWord(250, 8, false), (255u << 16) | (250u << 8) | 242u);
    // Reference 3 with margin 4: the lower threshold stops at 0.
    EXPECT_EQ(aemt::AeReferenceWord(3, 4, false), (7u << 16) | (3u << 8) | 0u);
    EXPECT_EQ(aemt::AeReferenceWord(3, 4, true), (7u << 16) | (0u << 8) | 3u);
    EXPECT_EQ(aemt::AeReferenceWord(128, 4, true), (132u << 16) | (124u << 8) | 128u);
}

TEST(AeMtWindows, MotionTriggerThresholdsAndConfiguration) {
    EXPECT_EQ(aemt::MtThresholdValue(400), 4095u);
    EXPECT_EQ(aemt::MtThresholdValue(100), 1024u);
    EXPECT_EQ(aemt::MtThresholdValue(1), 10u);
    EXPECT_EQ(aemt::MtConfigurationWord(1, 100, true), 1024u << 16);
    EXPECT_EQ(aemt::MtConfigurationWord(4, 100, true), (1024u << 16) + 28);
    EXPECT_EQ(aemt::MtConfigurationWord(2, 400, false), (4095u << 4) + 4);
    EXPECT_EQ(aemt::MtConfigurationWord(4, 100, false), (1024u << 4) + 0x1000C);
    EXPECT_EQ(aemt::MtConfigurationWord(0, 100, false), 0u);
}

TEST(AeMtWindows, ControlWordsBySpeedAndMode) {
    EXPECT_EQ(aemt::AeControlWord(0, 1, false, false), 33u);
    EXPECT_EQ(aemt::AeControlWord(7, 1, false, false), 31u);
    EXPECT_EQ(aemt::AeControlWord(3, 1, true, false), 53u);
    EXPECT_EQ(aemt::AeControlWord(1, 3, false, true), 21u + (2u << 9));
    EXPECT_EQ(aemt::AeControlWord(1, 3, false, false), 21u) << "the mode counts with the extended AE only";
}

TEST(AeMtWindows, TheMaximumExposureNeverWraps) {
    EXPECT_EQ(aemt::AeMaxExposureSteps(900, 1000, 50), 900u);
    EXPECT_EQ(aemt::AeMaxExposureSteps(1200, 1000, 50), 950u);
    // A minimum above the period leaves no room: 0, not a wrapped word.
    EXPECT_EQ(aemt::AeMaxExposureSteps(1200, 1000, 1100), 0u);
}

}  // namespace
