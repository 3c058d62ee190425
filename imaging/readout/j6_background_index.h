// The background frame of the J6 line for a frame: the calibration
// region its window lies in, and the frame-rate class within that region.
// Three frames per region: the slowest rates, the middle rates and the fastest
// (near the highest rate the window allows).
//
// Legend: F the frame rate of the period (frames per second), Fmax the highest
// rate of the current settings, r the J6 calibration region.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

struct J6BackgroundChoice {
    int32_t index = -1;    // background slot; -1: none (the window lies in no calibration region)
    uint32_t offset = 0;   // samples from the calibration frame's start to the region's first sample
    uint32_t rowStep = 0;  // samples from the end of a region row to the start of the next
};

// The slot for region r at rate F when the window's highest rate is Fmax:
// -1 when r is -1. Pure.
int32_t J6BackgroundSlot(bool newGen, int32_t r, uint32_t F, uint32_t Fmax);

// The background slot, offset and row step for the current settings at the
// period `periodSteps` (clock steps). A period or highest rate of 0 counts as
// the slowest class.
J6BackgroundChoice ComputeBackgroundIndex(const CameraView& cam, uint32_t periodSteps);
