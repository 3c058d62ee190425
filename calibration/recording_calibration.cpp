#include "calibration/recording_calibration.h"

#include <cstdint>

namespace {

uint32_t InPages(uint64_t bytes) {
    const uint64_t paged = (bytes + kRecordingCalibrationPage - 1) / kRecordingCalibrationPage * kRecordingCalibrationPage;
    return paged > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(paged);
}

}  // namespace

uint32_t RecordingBackgroundBytes(const CalibrationCamera& cam, bool plus) {
    uint64_t bytes = CalibrationBufferSize(cam, true);
    if (bytes == UINT32_MAX) return UINT32_MAX;
    if (plus && SupportsPlusCalibration(cam)) bytes /= 2;
    return InPages(bytes);
}

uint32_t RecordingSampleFrameBytes(const CameraView& cam) {
    const uint32_t paged = InPages(cam.file.nMaxPixels);
    return paged == UINT32_MAX ? UINT32_MAX : InPages(2 * uint64_t{paged});
}
