// Stand-ins for the calibration procedures until each is built: every one
// answers QV_ERR_NOT_SUPPORTED or 0 and leaves its outputs alone. Each is
// deleted from here as its procedure lands, and this file with the last one.
#include "calibration/background_acquisition.h"
#include "calibration/sensitivity_correction.h"

QV_ERROR AcquireNoiseData(CalibrationCamera&, CalibrationServices&) { return QV_ERR_NOT_SUPPORTED; }

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices&, const uint8_t*, uint32_t) { return 0; }

uint32_t ComputeBackgroundGain(CalibrationCamera&, CalibrationServices&, const uint16_t*, uint32_t) { return 0; }

QV_ERROR PixelSensitivityCorrection(CalibrationCamera&, CalibrationServices&) { return QV_ERR_NOT_SUPPORTED; }

QV_ERROR AcquireAndAverage1(CalibrationCamera&, CalibrationServices&, void*, uint16_t*, uint32_t, uint32_t,
                            uint32_t) {
    return QV_ERR_NOT_SUPPORTED;
}

QV_ERROR AcquireAndAverage2(CalibrationCamera&, CalibrationServices&, void*, uint16_t*, uint32_t, uint32_t,
                            uint32_t) {
    return QV_ERR_NOT_SUPPORTED;
}

int ComputeCoefficients(const CalibrationCamera&, const uint16_t*, uint16_t*, uint32_t, uint32_t, int, int) {
    return 0;
}
