// Read-out time, exposure limits and the period and exposure the camera really
// runs with. Free functions over a camera view and a settings record S.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// Port parameters with the external sync period and pulse width the camera
// measured, in steps.
constexpr uint32_t kPortParamExtPeriod = 46;
constexpr uint32_t kPortParamExtPulse = 47;

// Read-out time in steps of a region of rows x width (signed, as the callers
// pass them), with extraRows added.
uint32_t CalculateCameraReadOut(const CameraView& cam, int rows, int extraRows, int width);

// Duration in ns of the second image of a double exposure of S.
uint32_t ComputeSecondExposure(const CameraView& cam, const _CAMERA_SETTINGS& S);

// 1 when the read-out of the current settings overlaps the next exposure.
int IsOverlapMode(const CameraView& cam);

// Longest exposure in ns that S's period allows; 0 when the margins exceed it.
uint32_t ComputeMaxExposure(const CameraView& cam, const _CAMERA_SETTINGS& S);

struct PeriodAndExposure {
    uint32_t periodSteps;
    uint32_t exposureSteps;
};
// The period and exposure in steps the current settings really run with under
// IRIG or external sync.
PeriodAndExposure CameraGetRealPeriodAndExposure(const CameraView& cam);

// What the period and exposure check found besides S's exposure.
struct PeriodCheck {
    uint32_t periodSteps = 0;   // the period the camera runs with
    uint32_t periodPhase = 0;   // phase of that period within the sensor's row time, 0..3
    bool externalRead = false;  // the two words below replace the camera file's
    uint32_t extPeriodSteps = 0;
    uint32_t extPulseSteps = 0;
};
// Fits S's exposure (in steps, written back) to its period and the sensor's row
// time, and finds the period the camera really runs with. Externally synced
// cameras read the measured sync period and pulse width from the port.
PeriodCheck CameraCheckPeriodAndExposure(const CameraView& cam, _CAMERA_SETTINGS& S);
