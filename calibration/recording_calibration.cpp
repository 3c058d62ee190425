/*
 * Works out the section sizes of a recording's calibration file in whole pages, with UINT32_MAX
 * standing for a size that does not fit.
 */
#include "calibration/recording_calibration.h"

#include <cstdint>

uint32_t RecordingBackgroundBytes(const CalibrationView& cam, bool plus) {
    uint32_t bytes = CalibrationBufferSize(cam, true);
    // Tested before the halving, which would turn the marker into a size that looks usable.
    if (bytes == UINT32_MAX) return UINT32_MAX;
    if (plus && SupportsPlusCalibration(cam)) bytes /= 2;
    return RoundUpToCalibrationPage(bytes);
}

uint32_t RecordingSampleFrameBytes(const CameraView& cam) {
    const uint32_t pixels = RoundUpToCalibrationPage(cam.file.nMaxPixels);
    return pixels > UINT32_MAX / 2 ? UINT32_MAX : 2 * pixels;
}
