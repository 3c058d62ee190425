// Which bank-1 background frame a J6-sensor camera (model 21) corrects a frame
// with, from the frame rate against the highest rate the current region allows,
// and where the region lies inside that calibration frame.
//
// Legend: F the frame rate of the period, Fmax the highest rate of the current
// settings (both frames per second, integers); r the J6 calibration window.
#pragma once

#include <cstdint>

struct CameraView;

struct J6BackgroundChoice {
    int32_t index = -1;    // slot of the background bank; -1: no frame fits (no correction)
    uint32_t offset = 0;   // samples from the frame's first sample to the region's
    uint32_t rowStep = 0;  // samples skipped at the end of each row of the region
};

// The slot for window r at rate F, of three slots a window (slow, faster,
// near the highest rate). -1 for r = -1: a region beyond every window has no
// calibration frame.
int32_t J6BackgroundSlot(bool newGen, int32_t r, uint32_t F, uint32_t Fmax);

// The choice for a frame of periodSteps clock steps, from the current
// settings' region (binned sizes) and the camera's clock. A clock or a minimum
// period of 0 counts as rate 0 rather than dividing by it.
J6BackgroundChoice ComputeBackgroundIndex(const CameraView& cam, uint32_t periodSteps);
