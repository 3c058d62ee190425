// The camera object's row repairs: each answers from the object's own view,
// sensor registers and shutter row, with its own int arguments and outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/models/sensor_types.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/model_codes.h"

namespace {

using qvtest::CameraObjectFixture;

using qvtest::kZ9ModelCode;

TEST(CameraRowRepair, BandsFollowTheShutterRowSettingsWritesKeep) {
    CameraObjectFixture f(kZ9ModelCode, 64, 100);
    f.cam.m_Id.m_nSensorType = kSensorZ9;
    f.cam.m_Control.m_nShutterRow = 10;
    EXPECT_FALSE(f.cam.IsInShutterLineRange(7, 100));
    EXPECT_TRUE(f.cam.IsInShutterLineRange(8, 100));
    EXPECT_TRUE(f.cam.IsInShutterLineRange(13, 100));
    EXPECT_FALSE(f.cam.IsInShutterLineRange(14, 100));
    EXPECT_TRUE(f.cam.IsInShutterLineRangeEx(11, 100));
    EXPECT_FALSE(f.cam.IsInShutterLineRangeEx(12, 100));
    f.cam.m_Control.m_nShutterRow = -2;
    EXPECT_FALSE(f.cam.IsInShutterLineRange(10, 100));
    EXPECT_FALSE(f.cam.IsInShutterLineRangeEx(10, 100));
    f.cam.m_Id.m_nSensorType = kSensorQv5;
    EXPECT_TRUE(f.cam.IsInShutterLineRange(10, 100));
}

// Row 5 of the written period 100 and exposure 50 over 10 clocks a row.
TEST(CameraRowRepair, EightBitRepairsReadTheObjectsTiming) {
    CameraObjectFixture f(kZ9ModelCode, 64, 100);
    _CAMERA_FILE& file = f.File();
    file.nWrittenPeriod = 100;
    file.Settings.nExposureSteps = 50;
    file.nClocksPerRow = 10;
    file.nClockDivider = 1;
    std::vector<uint8_t> img(10, 0);
    img[3] = 10;
    img[4] = 20;
    img[6] = 20;
    img[7] = 10;
    f.cam.CameraRemoveW5Row(img.data(), 1, 10, 0, 0, 0);
    EXPECT_EQ(img[5], 30);
    f.cam.CameraRemoveD5Row2(img.data(), 1, 10, 1);
    EXPECT_EQ(img[5], 10);
    // A negative width or row count is an empty raster.
    img[5] = 99;
    f.cam.CameraRemoveW5Row(img.data(), 1, -10, 0, 0, 0);
    f.cam.CameraRemoveD5Row(img.data(), -1, 10, 0);
    EXPECT_EQ(img[5], 99);
}

// The J6 window 800 x 600: row time 28, q = (5000 - 1000 - 200) / 28 = 135.
TEST(CameraRowRepair, J6LinesAndJ4LineComeBackThroughTheOutputs) {
    CameraObjectFixture f(kZ9ModelCode, 800, 600);
    f.cam.m_Id.m_nFirmware = 101;
    f.cam.m_Id.m_bNewGen = 0;
    f.File().nExtraRows = 0;
    f.Settings().nPeriodSteps = 5000;
    f.Settings().nExposureSteps = 1000;
    f.File().nClocksPerRow = 10;
    f.File().nClockDivider = 1;
    StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[16], 100);
    int lines[2] = {-7, -7};
    EXPECT_EQ(f.cam.FindJ6ShutterLinePos(800, 600, lines), 1);
    EXPECT_EQ(lines[0], 30);
    EXPECT_EQ(lines[1], 568);
    f.Settings().nPeriodSteps = 5201;
    lines[0] = lines[1] = -7;
    EXPECT_EQ(f.cam.FindJ6ShutterLinePos(800, 600, lines), 0);
    EXPECT_EQ(lines[0], -7);

    // J4: no line leaves the row and both corrections 0.
    std::vector<uint8_t> frame(16 * 40, 64);
    int line = -7, corrections[2] = {-7, -7};
    EXPECT_EQ(f.cam.FindJ4ShutterLinePos(frame.data(), 16, 40, line, corrections), 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(corrections[0], 0);
    EXPECT_EQ(corrections[1], 0);
    // q = (1000 - 800) / 20 = 10 with S(20) = 400: line 20.
    f.Settings().nPeriodSteps = 1000;
    f.Settings().nExposureSteps = 800;
    f.File().nClocksPerRow = 20;
    StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[16], 20);
    EXPECT_EQ(f.cam.FindJ4ShutterLinePos(frame.data(), 16, 40, line, corrections), 1);
    EXPECT_EQ(line, 20);
}

// Background and gains run beside the samples as far as the layout steps them.
TEST(CameraRowRepair, NineBitCorrectionThroughTheObject) {
    CameraObjectFixture f(kZ9ModelCode, 64, 100);
    std::vector<uint16_t> samples = {300, 300, 256, 256};
    const std::vector<uint16_t> background = {200, 200, 9999, 0, 0, 9999};
    const std::vector<uint16_t> gains = {1024, 1024, 0, 512, 2048, 0};
    f.cam.Correct9BitImage(samples.data(), background.data(), gains.data(), 4, 2, 1, 0, 0, 1, 0);
    EXPECT_EQ(samples, (std::vector<uint16_t>{248, 248, 128, 511}));
    samples = {300, 256};
    f.cam.Correct9BitImage(samples.data(), background.data(), nullptr, 2, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(samples, (std::vector<uint16_t>{248, 193}));
}

}  // namespace
