/*
 * Sizes a whole sensor frame in bytes, dark columns included, rounded up to full transfer blocks.
 */
#include "camera/camera_view.h"

uint32_t ComputeSensorFrameSize(const CameraView& cam) {
    const SensorFrame frame = SensorFrameOf(cam.id.modelCode);
    const uint64_t darkCols = frame.ownDarkColumns ? cam.darkCols : frame.darkColumns;
    // ceil(H x 10 x (W + D) / 8): 10 bits per sample.
    const uint64_t bytes = (uint64_t{frame.height} * 10 * (frame.width + darkCols) + 7) / 8;
    const uint32_t cameraBlock = cam.Fw().Get(kFwTransferBlock);
    // A reported block of 0 would make the rounding divide by zero.
    const uint64_t block = cameraBlock != 0 ? cameraBlock : 4096;
    const uint64_t rounded = (bytes + block - 1) / block * block;
    // Larger sizes saturate instead of wrapping.
    return rounded <= 0xFFFFFFFFu ? static_cast<uint32_t>(rounded) : 0xFFFFFFFFu;
}
