// QvReadDarkColumns on an open camera: the dark samples the read-outs left in
// the X-calibration buffer reach the application at its pixel depth, in the
// order of the turned image on the unturned sensor, never past its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QvDriver.h"
#include "driver/camera_object/orv_camera.h"
#include "tests/driver/hand_opened_camera.h"
#include "tests/driver/stub_plugin.h"

namespace {

constexpr uint32_t kSamplesPerRow = 32;
constexpr uint32_t kZ9Sensor = 13;

class DarkColumnsApi : public qvtest::AdmittedCameraTest {
protected:
    _CAMERA_SETTINGS& Settings() { return camera_->m_Settings.m_CamFile.Settings; }
    // An X-calibration buffer of `rows` rows, sample i of row r holding 100 x (r + 1) + 8 x i.
    void FillDarkSamples(uint32_t rows) {
        ASSERT_TRUE(camera_->m_Cal.m_pXCalBuf.Allocate(size_t{rows} * kSamplesPerRow));
        uint16_t* samples = camera_->m_Cal.m_pXCalBuf.Data();
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t i = 0; i < kSamplesPerRow; ++i) samples[r * kSamplesPerRow + i] = Sample(r, i);
    }
    static uint16_t Sample(uint32_t row, uint32_t i) { return static_cast<uint16_t>(100 * (row + 1) + 8 * i); }
};

TEST_F(DarkColumnsApi, WithoutTheXCalibrationBufferNothingIsDelivered) {
    uint8_t buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(QvReadDarkColumns(camera_, buffer, sizeof buffer), QV_ERR_NOT_SUPPORTED);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0x5A);
}

// Depth 8 at pixel gain 0: each sample divided by 4. Depth 24: that byte three
// times. Depth 16: the sample; depth 48: the sample three times.
TEST_F(DarkColumnsApi, SamplesAtThePixelDepth) {
    FillDarkSamples(4);
    Settings().nRoiHeight = 3;
    Settings().nPixGain = 0;
    struct Case {
        uint32_t depth, bytes;
    };
    for (const Case& c : {Case{8, 1}, Case{24, 3}, Case{16, 2}, Case{48, 6}}) {
        Settings().nPixDepth = c.depth;
        std::vector<uint8_t> buffer(3 * kSamplesPerRow * c.bytes + 16, 0xCD);
        ASSERT_EQ(QvReadDarkColumns(camera_, buffer.data(), static_cast<uint32_t>(buffer.size())), QV_ERR_NONE);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t i = 0; i < kSamplesPerRow; ++i) {
                const uint8_t* at = &buffer[(r * kSamplesPerRow + i) * c.bytes];
                const uint16_t x = Sample(r, i);
                for (uint32_t k = 0; k < c.bytes; ++k) {
                    uint32_t expected;
                    if (c.bytes == 1 || c.bytes == 3)
                        expected = x / 4;
                    else
                        expected = (k % 2 == 0) ? (x & 0xFF) : (x >> 8);
                    ASSERT_EQ(at[k], expected) << "depth " << c.depth << " row " << r << " sample " << i;
                }
            }
        for (size_t k = 3 * kSamplesPerRow * c.bytes; k < buffer.size(); ++k)
            EXPECT_EQ(buffer[k], 0xCD) << "the ROI has 3 rows";
    }
}

// Pixel gain 1 keeps one bit more; a gain above 2 shifts by nothing rather
// than by a negative count, the value held at 255.
TEST_F(DarkColumnsApi, PixelGainShiftsNeverNegative) {
    FillDarkSamples(1);
    Settings().nRoiHeight = 1;
    Settings().nPixDepth = 8;
    uint8_t buffer[kSamplesPerRow];
    struct Case {
        uint32_t gain, shift;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{7, 0}}) {
        Settings().nPixGain = c.gain;
        ASSERT_EQ(QvReadDarkColumns(camera_, buffer, sizeof buffer), QV_ERR_NONE);
        for (uint32_t i = 0; i < kSamplesPerRow; ++i)
            EXPECT_EQ(buffer[i], std::min(Sample(0, i) >> c.shift, 255)) << "gain " << c.gain << " sample " << i;
    }
}

// Sensor type 13 up to firmware 195 delivers its rows bottom to top: ROI height
// 4 comes back as rows 3, 2, 1, 0; at firmware 196 as 0, 1, 2, 3.
TEST_F(DarkColumnsApi, UnturnedSensorReversesTheRowsItDelivers) {
    FillDarkSamples(8);
    camera_->m_Id.m_nSensorType = kZ9Sensor;
    Settings().nRoiHeight = 4;
    Settings().nPixDepth = 16;
    struct Case {
        uint32_t firmware;
        uint32_t rowsRoom;  // rows the buffer holds
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {195, 4, {3, 2, 1, 0}},
        {196, 4, {0, 1, 2, 3}},
        {100, 4, {3, 2, 1, 0}},
        // A buffer of two rows: the two rows delivered change places, nothing past them is written.
        {195, 2, {1, 0}},
        {195, 3, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        camera_->m_Id.m_nFirmware = c.firmware;
        const size_t rowBytes = kSamplesPerRow * 2;
        std::vector<uint8_t> buffer(c.rowsRoom * rowBytes + rowBytes, 0xCD);
        ASSERT_EQ(QvReadDarkColumns(camera_, buffer.data(), static_cast<uint32_t>(c.rowsRoom * rowBytes)), QV_ERR_NONE);
        for (uint32_t r = 0; r < c.order.size(); ++r) {
            uint16_t first = 0;
            std::memcpy(&first, &buffer[r * rowBytes], sizeof first);
            EXPECT_EQ(first, Sample(c.order[r], 0))
                << "firmware " << c.firmware << " room " << c.rowsRoom << " row " << r;
        }
        for (size_t k = c.rowsRoom * rowBytes; k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], 0xCD) << "firmware " << c.firmware << " room " << c.rowsRoom;
    }
}

TEST_F(DarkColumnsApi, ProcessedImagesHaveNoDarkSamplesAndShortBuffersNone) {
    FillDarkSamples(4);
    Settings().nRoiHeight = 4;
    Settings().nPixDepth = 8;
    Settings().nPipeFlags = 0x80000000u;
    uint8_t buffer[100];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(QvReadDarkColumns(camera_, buffer, sizeof buffer), QV_ERR_NONE);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
    // Less than one row of 32 samples: nothing delivered.
    Settings().nPipeFlags = 0;
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(QvReadDarkColumns(camera_, buffer, kSamplesPerRow - 1), QV_ERR_NONE);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0x5A);
}

}  // namespace
