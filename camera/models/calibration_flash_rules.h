// The CamCfg file in a camera's flash: where the camera's calibration images
// are larger than the host's. Some sensors keep their calibration in the
// camera at the size of the sensor's own frame, which frames the host's image
// with rows and columns the host never calibrates; the file is padded to that
// size on its way to the flash and cropped on its way back. One row per sensor
// type, with the geometry without and with the camera's own processing (which
// keeps the dark columns in the image).
#pragma once

#include <cstdint>
#include <iterator>

#include "camera/models/sensor_types.h"

// The host's image of width x height inside the camera's, with left and right
// columns and top and bottom rows around it.
struct CalibrationPad {
    uint32_t width, height, left, right, top, bottom;
    friend constexpr bool operator==(const CalibrationPad&, const CalibrationPad&) = default;
};

struct CalibrationPadRow {
    uint32_t sensorType;
    CalibrationPad plain;      // processing level 0
    CalibrationPad processed;  // any other processing level
};

namespace models {

// clang-format off
inline constexpr CalibrationPadRow kCalibrationPadRows[] = {
    {.sensorType = kSensorJ4,        .plain = {1016, 1016, 2, 6, 8, 0}, .processed = {1056, 1016, 0, 0, 8, 0}},
    {.sensorType = kSensorJ4Variant, .plain = {1016, 1016, 2, 6, 8, 0}, .processed = {1056, 1016, 0, 0, 8, 0}},
    {.sensorType = kSensorZ10,       .plain = {2560, 1600, 0, 0, 8, 0}, .processed = {2592, 1600, 0, 0, 8, 0}},
};
// clang-format on

}  // namespace models

// The padding of a sensor type's calibration at a processing level; null for
// a sensor whose calibration the camera keeps at the host's size.
constexpr const CalibrationPad* CalibrationPadOf(uint32_t sensorType, uint32_t processingLevel) {
    for (const CalibrationPadRow& row : models::kCalibrationPadRows)
        if (row.sensorType == sensorType) return processingLevel == 0 ? &row.plain : &row.processed;
    return nullptr;
}
