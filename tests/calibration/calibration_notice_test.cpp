// The notice before each calibration recording: the ten values after the
// context, packed from the settings just written.
#include <gtest/gtest.h>

#include "calibration/calibration_notice.h"

namespace {

// A 100 MHz clock with divider 1: one step is 10 ns.
_CAMERA_FILE NoticeFile() {
    _CAMERA_FILE f{};
    f.nClockHz = 100'000'000;
    f.nClockDivider = 1;
    _CAMERA_SETTINGS& S = f.Settings;
    S.nExposureSteps = 150;  // 1500 ns
    S.nPeriodSteps = 1000;   // 10000 ns
    S.nGain = 0x1203;        // only the low byte travels
    S.nPixGain = 0x0105;
    S.nFlags1 = 0x8 | 0x1;  // the exposure-mode bit (3) and another one
    S.nRoiWidth = 0x10500;  // only the low 16 bits travel: 1280
    S.nRoiHeight = 1024;
    return f;
}

struct NoticeCase {
    const char* why;
    uint32_t kind, step, flag, frames, slot;
    CalibrationNoticeValues expected;
};

TEST(CalibrationNotice, PacksTheSettingsAndTheStepAsTheNoticeTableSays) {
    const _CAMERA_FILE file = NoticeFile();
    const NoticeCase cases[] = {
        {"a background step", 0, 1, 0, 48, 0, {1500, 10000, 0x00080503, 48, 0x00010000, 0, 0x04000500, 0, 0, 0}},
        {"single frames of the first level",
         1,
         0,
         1,
         16,
         0,
         {1500, 10000, 0x00080503, 16, 0x00000101, 0, 0x04000500, 0, 0, 0}},
        {"a predefined window's slot",
         0,
         1,
         0,
         32,
         33,
         {1500, 10000, 0x00080503, 32, 0x00010000, 33, 0x04000500, 0, 0, 0}},
        // Kind and flag keep their low byte, the step its low 16 bits.
        {"wide arguments",
         0x1FF,
         0x12345,
         0x2AB,
         7,
         5,
         {1500, 10000, 0x00080503, 7, 0x2345ABFF, 5, 0x04000500, 0, 0, 0}},
    };
    for (const NoticeCase& c : cases)
        EXPECT_EQ(PackCalibrationNotice(file, c.kind, c.step, c.flag, c.frames, c.slot), c.expected) << c.why;
}

TEST(CalibrationNotice, ExposureModeOffLeavesBit19Clear) {
    _CAMERA_FILE file = NoticeFile();
    file.Settings.nFlags1 = 0x1;
    file.Settings.nGain = 2;
    file.Settings.nPixGain = 0;
    EXPECT_EQ(PackCalibrationNotice(file, 0, 0, 0, 24, 0)[2], 2u);
}

}  // namespace
