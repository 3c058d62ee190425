// The camera's current-conditions calibration: the free functions of
// calibration/current_conditions.h run over the camera through its
// CalibrationBinding.
#include "calibration/current_conditions.h"
#include "driver/camera_object/calibration_binding.h"
#include "driver/camera_object/orv_camera.h"

QV_ERROR COrvCamera::AcquireCurrentBkg() {
    CalibrationBinding binding(*this);
    return ::AcquireCurrentBkg(binding.Camera(), binding);
}

QV_ERROR COrvCamera::AcquireCurrentPSC() {
    CalibrationBinding binding(*this);
    return ::AcquireCurrentPSC(binding.Camera(), binding);
}

QV_ERROR COrvCamera::ResetCurrentCal() {
    CalibrationBinding binding(*this);
    return ::ResetCurrentCal(binding.Camera());
}

// The model argument is the file's business: the file header names its model.
int COrvCamera::UploadCurrCalibFile(uint32_t serial, uint32_t, uint32_t section, uint32_t width, uint32_t height) {
    CalibrationBinding binding(*this);
    return ::UploadCurrCalibFile(binding.Camera(), binding, serial, section, width, height) == QV_ERR_NONE ? 1 : 0;
}
