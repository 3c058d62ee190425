// Stand-ins for the calibration procedures until each is built: every one
// answers QV_ERR_NOT_SUPPORTED or 0 and leaves its outputs alone. Each is
// deleted from here as its procedure lands, and this file with the last one.
#include "calibration/background_acquisition.h"

QV_ERROR AcquireNoiseData(CalibrationCamera&, CalibrationServices&) { return QV_ERR_NOT_SUPPORTED; }

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices&, const uint8_t*, uint32_t) { return 0; }

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices&, const uint16_t*, uint32_t) { return 0; }
