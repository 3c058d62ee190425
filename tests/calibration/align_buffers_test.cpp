// Widening of calibration frames measured on a ROI: the margins each camera
// adds to a row, ExpandBuffer for 16-bit and float samples, and the buffers each
// kind rewrites, only where they are allocated and large enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calibration/align_buffers.h"
#include "calibration/expand_buffer.h"
#include "camera/models/sensor_types.h"
#include "tests/camera/camera_fixture.h"

namespace {

RowMargins Margins(uint32_t code, uint32_t sensorType, uint32_t width, bool acquiring, uint32_t darkCols = 40) {
    qvtest::CameraFixture fixture;
    fixture.id.modelCode = code;
    fixture.id.sensorType = sensorType;
    fixture.darkCols = darkCols;
    const CameraView view = fixture.View();
    return CalibrationRowMargins(CalibrationView{view, 0}, width, acquiring);
}

TEST(CalibrationRowMargins, FollowTheSensorThenTheModel) {
    // The sensor of type 8 at width 1016: rows of 34 + 1016 + 6 = 1056 samples.
    const RowMargins j4 = Margins(10, kSensorJ4, 1016, false);
    EXPECT_EQ(j4, (RowMargins{34, 6}));
    EXPECT_EQ(j4.left + 1016 + j4.right, 1056u);
    EXPECT_EQ(Margins(19, kSensorJ4Variant, 1016, false), (RowMargins{34, 6}));
    EXPECT_EQ(Margins(10, kSensorJ4, 1024, false), (RowMargins{34, 30}));
    EXPECT_EQ(Margins(10, kSensorJ4, 1016, true), (RowMargins{32, 0}));  // while a current-conditions run acquires
    EXPECT_EQ(Margins(37, 0, 1280, false), (RowMargins{16, 0}));
    EXPECT_EQ(Margins(44, 0, 1280, false), (RowMargins{16, 0}));
    EXPECT_EQ(Margins(42, 0, 1920, false, 40), (RowMargins{40, 0}));  // the dark columns
    EXPECT_EQ(Margins(45, 0, 1920, false, 24), (RowMargins{24, 0}));
    EXPECT_EQ(Margins(20, 0, 1280, false), (RowMargins{32, 0}));
    EXPECT_EQ(Margins(31, 0, 1280, true), (RowMargins{32, 0}));
}

TEST(ExpandBuffer, FillsTheMarginsAndPlacesEachRow) {
    const std::vector<uint16_t> src = {1, 2, 3, 4, 5, 6};  // 3 x 2
    std::vector<uint16_t> dst(5 * 4, 7);
    ASSERT_TRUE(ExpandBuffer<uint16_t>(dst, src, 3, 2, 1, 1, 1, 1, 9));
    const std::vector<uint16_t> expected = {
        9, 9, 9, 9, 9,  //
        9, 1, 2, 3, 9,  //
        9, 4, 5, 6, 9,  //
        9, 9, 9, 9, 9,  //
    };
    EXPECT_EQ(dst, expected);

    const std::vector<float> srcF = {1.5f, 2.5f};  // 1 x 2
    std::vector<float> dstF(3 * 2 + 1, -1.0f);
    ASSERT_TRUE(ExpandBuffer<float>(dstF, srcF, 1, 2, 2, 0, 0, 0, 0.0f));
    EXPECT_EQ(dstF, (std::vector<float>{0.0f, 0.0f, 1.5f, 0.0f, 0.0f, 2.5f, -1.0f}));  // past the area untouched
}

TEST(ExpandBuffer, RefusesADestinationOrSourceTooSmall) {
    const std::vector<uint16_t> src = {1, 2, 3, 4};
    std::vector<uint16_t> dst(4 * 2 - 1, 7);
    EXPECT_FALSE(ExpandBuffer<uint16_t>(dst, src, 2, 2, 1, 1, 0, 0, 0));
    EXPECT_EQ(dst, std::vector<uint16_t>(7, 7));
    std::vector<uint16_t> big(16, 7);
    EXPECT_FALSE(ExpandBuffer<uint16_t>(big, src, 3, 2, 0, 0, 0, 0, 0));  // 6 samples asked of 4
    EXPECT_EQ(big, std::vector<uint16_t>(16, 7));
}

// Frames of 4 x 2 samples widened by 2 on the left and 1 on the right: 7 x 2.
constexpr uint32_t kW = 4, kH = 2;
constexpr RowMargins kMargins = {2, 1};
constexpr size_t kWidened = 14;

template <typename T>
void Measure(BufferSlot<T>& slot, size_t count) {
    ASSERT_TRUE(slot.Allocate(count));
    for (size_t i = 0; i < count; ++i) slot.Data()[i] = static_cast<T>(i < kW * kH ? i + 1 : 99);
}

template <typename T>
std::vector<T> Contents(const BufferSlot<T>& slot) {
    return {slot.Data(), slot.Data() + slot.Count()};
}

TEST(AlignCalibrationBuffers, ReferencesKeepTheirFirstFourSamplesAsMeasured) {
    CalibrationStore store;
    for (int i = 0; i < 4; ++i) Measure(store.m_apRefBuf[i], kWidened);
    ASSERT_TRUE(AlignCalibrationBuffers(store, 1, kW, kH, 0, kMargins, 1, kWidened));
    const std::vector<uint16_t> widened = {1, 2, 3, 4, 3, 4, 0,  // the fill at 0 and 1, then samples 1-4 kept
                                           0, 0, 5, 6, 7, 8, 0};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Contents(store.m_apRefBuf[i]), widened) << "reference " << i;
    // One group has three reference frames: the fourth stays as it was.
    EXPECT_EQ(Contents(store.m_apRefBuf[3])[7], 8u);
}

TEST(AlignCalibrationBuffers, CurrentGainFillsWithUnitGain) {
    CalibrationStore store;
    Measure(store.m_pCurGainBuf, kWidened);
    ASSERT_TRUE(AlignCalibrationBuffers(store, 0, kW, kH, 0, kMargins, 0, kWidened));
    EXPECT_EQ(Contents(store.m_pCurGainBuf),
              (std::vector<uint16_t>{1024, 1024, 1, 2, 3, 4, 1024, 1024, 1024, 5, 6, 7, 8, 1024}));
}

TEST(AlignCalibrationBuffers, MultiPointPlanesByGroupsOrByPolynomialGroup) {
    const std::vector<float> widened = {0, 0, 1, 2, 3, 4, 0, 0, 0, 5, 6, 7, 8, 0};
    CalibrationStore store;
    for (int i = 0; i < 8; ++i) Measure(store.m_apMultiPscBuf[i], kWidened);
    ASSERT_TRUE(AlignCalibrationBuffers(store, 2, kW, kH, 0, kMargins, 2, kWidened));  // 2 groups: planes 0-5
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Contents(store.m_apMultiPscBuf[i]), widened) << "plane " << i;
    EXPECT_EQ(Contents(store.m_apMultiPscBuf[6])[7], 8.0f);

    CalibrationStore poly;
    for (int i = 0; i < 9; ++i) Measure(poly.m_apMultiPscBuf[i], kWidened);
    ASSERT_TRUE(AlignCalibrationBuffers(poly, 3, kW, kH, 1, kMargins, 2, kWidened));  // group 1: planes 4-7
    for (int i = 4; i < 8; ++i) EXPECT_EQ(Contents(poly.m_apMultiPscBuf[i]), widened) << "plane " << i;
    EXPECT_EQ(Contents(poly.m_apMultiPscBuf[3])[7], 8.0f);
    EXPECT_EQ(Contents(poly.m_apMultiPscBuf[8])[7], 8.0f);
}

TEST(AlignCalibrationBuffers, TouchesOnlyAllocatedSlotsLargeEnough) {
    CalibrationStore store;
    Measure(store.m_apRefBuf[0], kWidened - 1);  // cannot hold the widened frame
    Measure(store.m_apRefBuf[2], kWidened);      // slot 1 absent
    ASSERT_TRUE(AlignCalibrationBuffers(store, 1, kW, kH, 0, kMargins, 1, kWidened));
    EXPECT_EQ(Contents(store.m_apRefBuf[0])[7], 8u);
    EXPECT_TRUE(store.m_apRefBuf[1].Empty());
    EXPECT_EQ(Contents(store.m_apRefBuf[2])[9], 5u);  // widened
    // A polynomial group past the 60 planes touches nothing.
    EXPECT_TRUE(AlignCalibrationBuffers(store, 3, kW, kH, 15, kMargins, 1, kWidened));
}

TEST(AlignCalibrationBuffers, RefusesAWidenedFrameLargerThanTheBanks) {
    CalibrationStore store;
    Measure(store.m_pCurGainBuf, 64);
    EXPECT_FALSE(AlignCalibrationBuffers(store, 0, kW, kH, 0, kMargins, 0, kWidened - 1));
    EXPECT_EQ(Contents(store.m_pCurGainBuf)[0], 1u);
    EXPECT_EQ(Contents(store.m_pCurGainBuf)[7], 8u);
}

}  // namespace
