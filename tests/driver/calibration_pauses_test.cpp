// The test-only setting that shortens the calibration's pauses (set for this
// target through its environment).
#include <gtest/gtest.h>

#include "driver/camera_object/calibration_binding.h"

namespace {

TEST(CalibrationPauses, AreOneMillisecondUnderTheTestSetting) {
    EXPECT_EQ(CalibrationPauseMs(300), 1u);
    EXPECT_EQ(CalibrationPauseMs(60), 1u);
    EXPECT_EQ(CalibrationPauseMs(0), 0u);
}

}  // namespace
