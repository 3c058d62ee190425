// The ROI of the settings as the real sensor window the calibration frames are
// measured on, by the camera's ROI family: the origin in native sensor
// coordinates, and the whole window with the calibration geometry some families
// switch to for a current-conditions acquisition.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

struct RoiOrigin {
    uint32_t x = 0;
    uint32_t y = 0;
    friend constexpr bool operator==(const RoiOrigin&, const RoiOrigin&) = default;
};

// Origin of S's window on the native sensor; none for families whose window is
// already in sensor coordinates (the caller keeps its own).
std::optional<RoiOrigin> NativeRoiOrigin(const CameraView& cam, const _CAMERA_SETTINGS& S);

// The camera geometry a family calibrates with; each field absent stays as it is.
struct CalibrationGeometry {
    std::optional<uint32_t> maxWidth = std::nullopt;
    std::optional<uint32_t> maxHeight = std::nullopt;
    std::optional<uint32_t> darkRows = std::nullopt;
    std::optional<uint32_t> darkCols = std::nullopt;
    friend constexpr bool operator==(const CalibrationGeometry&, const CalibrationGeometry&) = default;
};

// Rewrites S's window (x, y, width, height) to the real sensor window and gives
// the geometry to calibrate with.
CalibrationGeometry ToCalibrationRoi(const CameraView& cam, _CAMERA_SETTINGS& S);
