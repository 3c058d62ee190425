// Which frame-rate table gives a camera's minimum period: rows of conditions on
// the camera (its rate rule from the model table, clock, sub-model, generation,
// firmware and settings) and the table they pick.
#pragma once

#include <span>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/frame_rate_row.h"

// The frame-rate table ComputeMinPeriod reads for S, or an empty span when the
// read-out formula applies. useClockSpeed as for ComputeMinPeriod.
std::span<const _FRQ_DESCR> ChooseRateTable(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed);
