// The background (dark-frame) acquisition: one averaged dark frame per step of
// the camera's plan into the background bank, and the background gain of the
// current gain level from one averaged dark frame.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "calibration/calibration_services.h"

// Fills the background bank of `cam` by its family's plan. QV_ERR_NONE;
// QV_ERR_NO_RESOURCES when the accumulator cannot be had (nothing changed);
// QV_ERR_ABORTED when an abort was asked for; else the first failed wait's
// result. The settings record is restored byte for byte on every path.
QV_ERROR AcquireNoiseData(CalibrationCamera& cam, CalibrationServices& services);

// The background gain (1024 = 1.0) of `count` averaged dark samples: stored
// for the current gain level through the services and traced
// ("Background Gain: %d"); returned.
uint32_t ComputeBackgroundGain(CalibrationCamera& cam, CalibrationServices& services, const uint8_t* samples,
                               uint32_t count);
uint32_t ComputeBackgroundGain(CalibrationCamera& cam, CalibrationServices& services, const uint16_t* samples,
                               uint32_t count);
