// Where the electronic shutter line falls in a frame: the row the sensor reads
// when the next exposure starts, for sensors whose read-out runs into the next
// exposure. The frame read-out repairs that row.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

constexpr int32_t kNoShutterRow = -2;

// The shutter row of a frame of `rows` rows under the camera's current
// settings; kNoShutterRow when the read-out ends before the exposure starts, or
// when the sensor registers place the row outside the frame.
int32_t ShutterLineRow(const CameraView& cam, uint32_t rows);
