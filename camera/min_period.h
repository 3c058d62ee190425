// The shortest frame period a settings record allows, from the model's
// frame-rate table for its size or from a read-out formula, and the periods
// derived from it: the J5 sensor clock choice and the disk-streaming period.
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/frame_rate_row.h"
#include "camera/rate_choice.h"

// Shortest period in ns for S. useClockSpeed makes a camera with a selectable
// sensor clock (J5) take the table of S's clock-speed choice in every mode.
// Degenerate inputs give the smallest period instead of a division by zero: a
// rate of 0 gives 1 ns (10 ns on KF and BN), a clock of 0 on the formula path 0.
uint32_t ComputeMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed);

// The size ComputeMinPeriod looks up in the rate table (not for the J6 sensor).
uint32_t RateLookupSize(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Writes S's clock-speed choice for a requested period: on a J5 camera the
// slowest clock (0, 1 or 2) whose minimum period allows it; 0 elsewhere.
void ComputeClockSpeed(const CameraView& cam, uint32_t requestedPeriodNs, _CAMERA_SETTINGS& S);

// Shortest period in ns at which the in-camera disk keeps up with a recording of
// S, never below the minimum period; 100000000 ns without a disk.
uint32_t ComputeStreamToDiskPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S);
