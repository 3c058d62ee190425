// The window of a settings record as the binary-protocol cameras receive it:
// in sensor pixels, with the dark rows the read-out adds, by the sensor
// family's rule (the model table's settingsRoi column). The settings write
// rewrites its record with it for the length of the write.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

struct SensorWindowChange {
    std::optional<uint32_t> darkCols;  // the dark columns the read-out must expect from now on
    bool shutterLine = false;          // the shutter line is placed for the new height
};

// Rewrites S's window (x, y, width, height, binning, and for the old J4
// generation format and depth) in sensor coordinates.
SensorWindowChange ToSensorWindow(const CameraView& cam, _CAMERA_SETTINGS& S);
