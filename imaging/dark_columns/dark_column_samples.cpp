#include "imaging/dark_columns/dark_column_samples.h"

#include <algorithm>
#include <cstring>

#include "calibration/calibration_store.h"
#include "camera/camera_file.h"

namespace {

// Bytes of a delivered sample by pixel depth.
uint32_t SampleBytes(uint32_t depth) {
    constexpr uint32_t kGreyBytesDepth = 8, kWordDepth = 16, kColourBytesDepth = 24;
    if (depth <= kGreyBytesDepth) return 1;
    if (depth <= kWordDepth) return 2;
    if (depth <= kColourBytesDepth) return 3;
    return 6;
}

// The 8-bit value of a sample at a pixel gain: gain 0 keeps the top 8 of 10
// bits, each step of gain one bit further down. A gain beyond the last step
// shifts by nothing (never a negative shift), and the value is held at 255.
uint8_t EightBitValue(uint16_t sample, uint32_t pixelGain) {
    constexpr uint32_t kTopBitsShift = 2;
    const uint32_t shift = pixelGain < kTopBitsShift ? kTopBitsShift - pixelGain : 0;
    return static_cast<uint8_t>(std::min<uint32_t>(sample >> shift, 0xFF));
}

void PutSample(uint8_t* out, uint32_t bytes, uint16_t sample, uint32_t pixelGain) {
    switch (bytes) {
    case 1: out[0] = EightBitValue(sample, pixelGain); break;
    case 2: std::memcpy(out, &sample, sizeof sample); break;
    case 3: std::memset(out, EightBitValue(sample, pixelGain), 3); break;
    default:
        for (int c = 0; c < 3; ++c) std::memcpy(out + c * sizeof sample, &sample, sizeof sample);
        break;
    }
}

}  // namespace

QV_ERROR ReadDarkColumns(const CameraView& cam, std::span<const uint16_t> xcal, uint8_t* buffer, uint32_t size) {
    if (xcal.empty()) return QV_ERR_NOT_SUPPORTED;
    const _CAMERA_SETTINGS& settings = cam.file.Settings;
    // Bit 31 of the pipeline word: the camera delivers processed images.
    if ((settings.nPipeFlags & kPipe12BitFlag) != 0) {
        std::memset(buffer, 0, size);
        return QV_ERR_NONE;
    }
    const uint32_t bytes = SampleBytes(settings.nPixDepth);
    const size_t rowBytes = kXCalSamplesPerRow * bytes;
    const size_t rows = std::min({size_t{settings.nRoiHeight}, size / rowBytes, xcal.size() / kXCalSamplesPerRow});
    for (size_t i = 0; i < rows * kXCalSamplesPerRow; ++i)
        PutSample(buffer + i * bytes, bytes, xcal[i], settings.nPixGain);

    // Only the rows delivered change places: a buffer shorter than the ROI
    // cannot take the rows of the whole ROI reversed.
    constexpr uint32_t kFewestRowsToReverse = 2;
    if (cam.UnturnedSensor() && settings.nRoiHeight >= kFewestRowsToReverse && rows >= kFewestRowsToReverse) {
        for (size_t i = 0; i < rows / 2; ++i) {
            uint8_t* top = buffer + i * rowBytes;
            std::swap_ranges(top, top + rowBytes, buffer + (rows - 1 - i) * rowBytes);
        }
    }
    return QV_ERR_NONE;
}
