// The settings the calibration procedures measure with.
//
// A calibration records the sensor's own samples: every processing step of
// the camera (noise reduction, dynamic noise reduction, sharpening, gamma,
// brightness and contrast curves, compression) is set to leave them as they
// are. Each procedure writes these and, besides them, what it does
// differently (its window, sample format, whether the background is
// subtracted).
#pragma once

#include <cstdint>

#include "camera/camera_file.h"

inline constexpr uint16_t kNeutralGamma = 10;         // gamma x 10: 1.0, both curves
inline constexpr uint32_t kNeutralBrightness = 25;    // the middle of the brightness range
inline constexpr uint32_t kNeutralContrast = 10;      // contrast 1.0
inline constexpr uint32_t kNeutralCompression = 100;  // percent: no compression

// The wait at the start of a procedure that lets a running recording end
// before the settings change.
inline constexpr uint32_t kMeasureStartWaitMs = 10;
// The raw mode of the text-protocol cameras during a measured level, and the
// mode that ends it.
inline constexpr uint32_t kRawModeOn = 5;
inline constexpr uint32_t kRawModeOff = 4;

// Clears the record mode and binning and sets every processing step of the
// record to leave the samples as they are.
void ApplyNeutralRecording(_CAMERA_SETTINGS& s);
