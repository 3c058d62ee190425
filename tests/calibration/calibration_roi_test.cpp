// The real sensor window of a calibration and the native origin of the ROI, by
// ROI family: which families convert, with which converter, which keep the
// window, and the geometry some families calibrate with.
#include <gtest/gtest.h>

#include <cstdint>

#include "calibration/calibration_roi.h"
#include "camera/roi_index.h"
#include "camera/roi_ratio.h"
#include "tests/camera/camera_fixture.h"

namespace {

// A camera of the given model and sub-model at firmware 150, with a 512 x 384 window at (64, 32).
// A test changes the settings through S() first, then calls Convert() or Origin(), which both
// build their view from the fixture at that moment.
struct Roi {
    qvtest::CameraFixture fixture;
    explicit Roi(uint32_t code, uint32_t subModel = 0) {
        fixture.id.modelCode = code;
        fixture.id.subModel = subModel;
        fixture.id.firmware = 150;
        _CAMERA_SETTINGS& S = fixture.file.Settings;
        S.nRoiX = 64;
        S.nRoiY = 32;
        S.nRoiWidth = 512;
        S.nRoiHeight = 384;
    }
    _CAMERA_SETTINGS& S() { return fixture.file.Settings; }
    std::optional<RoiOrigin> Origin() const { return NativeRoiOrigin(fixture.View(), fixture.file.Settings); }
    // The conversion writes into a copy, so the fixture's settings stay as they are while the view
    // of them is in use. The result is then stored back for SameWindow, so a second call would
    // start from the converted window.
    CalibrationGeometry Convert() {
        _CAMERA_SETTINGS out = fixture.file.Settings;
        const CalibrationGeometry g = ToCalibrationRoi(fixture.View(), out);
        fixture.file.Settings = out;
        return g;
    }
};

bool SameWindow(const _CAMERA_SETTINGS& S, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return S.nRoiX == x && S.nRoiY == y && S.nRoiWidth == w && S.nRoiHeight == h;
}

TEST(CalibrationRoi, The1024SensorsCalibrate1016RowsWithTheirDarkColumns) {
    for (const uint32_t code : {10u, 19u, 28u, 33u}) {
        Roi roi(code);
        // Full sensor height: the 8 dark rows come off, 1024 - 8 = 1016. The origin and the width
        // stay.
        roi.S().nRoiHeight = 1024;
        // maxWidth is left out of the expected value, so it must keep its default here, unlike in
        // the resized J3S case.
        EXPECT_EQ(roi.Convert(), (CalibrationGeometry{.maxHeight = 1016, .darkRows = 8, .darkCols = 32}))
            << "model code " << code;
        EXPECT_TRUE(SameWindow(roi.S(), 64, 32, 512, 1016)) << "model code " << code;
    }
    Roi other(10);
    other.Convert();
    EXPECT_TRUE(SameWindow(other.S(), 64, 32, 512, 384));  // only a full height changes
}

TEST(CalibrationRoi, TheResizedJ3SWindowIsConvertedWithItsGeometry) {
    for (const auto& [code, sub] : {std::pair{40u, 0u}, {9u, 1u}, {9u, 2u}, {18u, 3u}}) {
        Roi roi(code, sub);
        uint32_t x = 0, y = 0, w = 0, h = 0;
        // The expected window comes from the converter itself. The test therefore pins which
        // cameras use it and with which geometry, not the arithmetic inside.
        J3SResizedToRealROI(64, 32, 512, 384, x, y, w, h);
        EXPECT_EQ(roi.Convert(),
                  (CalibrationGeometry{.maxWidth = 1024, .maxHeight = 1016, .darkRows = 8, .darkCols = 32}))
            << "model code " << code << " sub-model " << sub;
        EXPECT_TRUE(SameWindow(roi.S(), x, y, w, h)) << "model code " << code << " sub-model " << sub;
    }
}

TEST(CalibrationRoi, J3WindowsByIndexOnlyWhereTheIndexRuleHolds) {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    // Index 2 is converted for code 9, while code 18 at index 1 keeps its window. Both have
    // sub-model 0, and the geometry stays at its default.
    J3IndexToRealROI(2, x, y, w, h);
    Roi at2(9, 0);
    at2.S().nHdRoi = 2;
    EXPECT_EQ(at2.Convert(), CalibrationGeometry{});
    EXPECT_TRUE(SameWindow(at2.S(), x, y, w, h));
    Roi at1(18, 0);
    at1.S().nHdRoi = 1;
    at1.Convert();
    EXPECT_TRUE(SameWindow(at1.S(), 64, 32, 512, 384));
}

TEST(CalibrationRoi, NativeOriginOfTheRatioFamilies) {
    Roi j10(30, 0);
    uint32_t x = 0, y = 0, w = 0, h = 0;
    J10ResizedToRealROI(64, 32, 512, 384, x, y, w, h);
    // Only this family shifts the converter's result: y grows by 8, x does not. The Z9 and Z7
    // origins below are the converter's output unchanged.
    EXPECT_EQ(j10.Origin(), (RoiOrigin{x, y + 8}));  // below the sensor's first 8 rows

    Roi z9(42);
    Z9ResizedToRealROI(64, 32, 512, 384, x, y, w, h);
    EXPECT_EQ(z9.Origin(), (RoiOrigin{x, y}));
    Roi z7(31);
    Z7ResizedToRealROI(64, 32, 512, 384, x, y, w, h);
    EXPECT_EQ(z7.Origin(), (RoiOrigin{x, y}));

    // The caller's values stay: no conversion for these.
    for (const auto& [code, sub] : {std::pair{30u, 5u}, {20u, 0u}, {43u, 0u}, {2u, 0u}, {10u, 0u}})
        EXPECT_EQ(Roi(code, sub).Origin(), std::nullopt) << "model code " << code << " sub-model " << sub;
}

TEST(CalibrationRoi, OtherFamiliesKeepTheWindowAndGeometry) {
    for (const uint32_t code : {0u, 2u, 12u, 26u, 39u, 46u}) {
        Roi roi(code);
        EXPECT_EQ(roi.Convert(), CalibrationGeometry{}) << "model code " << code;
        EXPECT_TRUE(SameWindow(roi.S(), 64, 32, 512, 384)) << "model code " << code;
    }
}

}  // namespace
