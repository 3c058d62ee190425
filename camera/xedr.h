// Pixel depth and exposure ratio of the extended-dynamic-range (double
// exposure) modes.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// Sets the pixel depth and image format of S, the camera's current settings,
// for a requested depth: the sensor's bits (three times that for colour above
// 16 bits), never lowered below the current depth when the camera merges the
// exposures itself.
void SetXEDRPixelDepth(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t requestedDepth);

// Writes S's exposure ratio and returns it: in exposure mode 3 the ratio class of
// the two exposures; in mode 2, when the depth per channel exceeds the sensor's
// bits, 2 to the power of the difference (stored at most 8). Otherwise S is left
// as it is and the exposure mode is returned.
uint32_t ComputeXEDRRatio(const CameraView& cam, _CAMERA_SETTINGS& S);
