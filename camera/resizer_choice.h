// Whether a settings record uses the camera's resizer, and the ROI that a
// predefined HD ROI index stands for. The pipeline word's bit 19 says the
// resizer is in use; the TR-M cameras use bits 6-7 instead.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

inline constexpr uint32_t kPipeResizerBit = 0x80000;      // bit 19
inline constexpr uint32_t kPipeTrMiniResizerBits = 0xC0;  // bits 6-7

// What the sensor's rules make of a record without real-size mode.
struct ResizerChoice {
    bool resizer = false;
    bool derivesRoi = false;  // the HD ROI index gives the ROI below
    uint32_t x = 0, y = 0, width = 0, height = 0;
};
// The model rules alone, on record's HD ROI index: no zoom, no real-size mode
// and no TR-M rule. The ROI starts from record's own.
ResizerChoice ChooseResizer(const CameraView& cam, const _CAMERA_SETTINGS& record);

// The full-frame windows of the 1504 x 1128 sensor by HD ROI index above 1:
// 1600 x 1200 for index 2, 1920 x 1080 for the others, at 0, 0.
void J6HdIndexWindow(uint32_t hdRoi, uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height);

// Sets the resizer bits of record and re-derives the ROI of a predefined HD
// ROI index (COrvCamera::SetResizerFlag).
void SetResizerFlag(const CameraView& cam, _CAMERA_SETTINGS& record);
