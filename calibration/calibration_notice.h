// The notice an acquisition gives the application before each recording: what
// the camera is about to record, packed into the ten values that follow the
// context of the extended notification callback.
#pragma once

#include <array>
#include <cstdint>

#include "camera/camera_file.h"

// What the notice says the coming recording is for.
enum class CalibrationNoticeKind : uint32_t {
    Background = 0,
    Sensitivity = 1,
};

// Settings flags word 1, bit 3: two exposures per frame (the exposure mode).
inline constexpr uint32_t kNoticeExposureModeFlag = 1u << 3;

using CalibrationNoticeValues = std::array<uint32_t, 10>;

// The values under `file`'s current settings (just written to the camera):
//  [0] exposure in ns, [1] period in ns, both from the settings' steps and the
//      file's master clock and divider;
//  [2] gain level in bits 0-7, pixel gain in bits 8-15, the exposure mode in bit 19;
//  [3] the frames recorded;
//  [4] kind in bits 0-7, flag in bits 8-15, step in bits 16-31;
//  [5] the slot being acquired (the predefined-window cameras), else 0;
//  [6] ROI width in bits 0-15, ROI height in bits 16-31;
//  [7..9] 0.
CalibrationNoticeValues PackCalibrationNotice(const _CAMERA_FILE& file, uint32_t kind, uint32_t step, uint32_t flag,
                                              uint32_t frames, uint32_t slot);
