// The camera object's dark-column steps hand their free functions what the
// object keeps: the camera-side processing level and its pedestal, the work
// buffers and the calibration window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/camera_object_fixture.h"

namespace {

constexpr uint32_t kDarkColumnsJ4Model = 10;

TEST(CameraDarkColumns, ProcessedFramesReportTheCamerasPedestal) {
    qvtest::CameraObjectFixture fx(kDarkColumnsJ4Model, 16, 2);
    fx.Settings().bNoiseDkCol = 1;
    fx.cam.m_Sensor.m_nDarkCols = 40;
    fx.cam.m_Sensor.m_nCamProcLevel = 1;
    fx.cam.m_Params.m_nDcsOffset = 240;
    constexpr int kPitch = 56;
    std::vector<uint16_t> raster(kPitch * 2);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<uint16_t>(i);
    std::vector<uint16_t> image(16 * 2);
    std::vector<int> a(2), b(2), c(2), d(2);
    uint32_t count = 0, pedestal = 0;
    fx.cam.BuildDCImage(image.data(), raster.data(), 16, 2, kPitch, 0, 192, 0, a.data(), b.data(), c.data(), d.data(),
                        count, pedestal);
    EXPECT_EQ(pedestal, 240u);
    EXPECT_EQ(count, 32u);
    EXPECT_EQ(image[0], 32);   // row 0 from sample 32
    EXPECT_EQ(image[16], 88);  // row 1 from sample 56 + 32
}

TEST(CameraDarkColumns, EightBitStageKeepsLevelsInTheCalibrationWindow) {
    qvtest::CameraObjectFixture fx(kDarkColumnsJ4Model, 16, 2);
    ASSERT_TRUE(fx.AllocWork(4096));
    fx.Settings().bNoiseDkCol = 1;
    fx.Settings().bNoiseAuto = 1;
    fx.File().nSensorVariant = 2;
    fx.cam.m_Sensor.m_nDarkCols = 40;
    std::vector<int> a(2), b(2), c(2), d(2);
    // Outside the calibration window the levels are subtracted (pedestal 0), inside it kept (32).
    fx.cam.m_Cal.m_nCalRoiWidth = 32;
    fx.cam.m_Cal.m_nCalRoiHeight = 2;
    EXPECT_EQ(fx.cam.RemoveDarkColumns8Bit(16, 2, a.data(), b.data(), c.data(), d.data()), 0u);
    fx.cam.m_Cal.m_nCalRoiWidth = 16;
    EXPECT_EQ(fx.cam.RemoveDarkColumns8Bit(16, 2, a.data(), b.data(), c.data(), d.data()), 32u);
}

}  // namespace
