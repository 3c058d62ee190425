// The dark level of a J-family frame on the host: the dark-column stage that
// levels every row by its own dark samples (and keeps them for the
// X-calibration), and the three forms for frames the camera already levelled
// in part (current-conditions calibration, processing levels 1 and 2).
//
// Legend: W x H the working geometry, N the samples in work buffer 0.
#pragma once

#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/readout_context.h"

// Levels the rows of work buffer 0 by their dark columns and drops them, so
// that N = W x H. `keep`: the samples are kept at the pedestal for the
// background step rather than levelled by the ramp.
QV_ERROR JDarkColumnStage(const ReadOutContext& ctx, JHostFrame& frame, bool keep);
// The current-conditions form: the frame's background `bkg` (W x H, or with the
// dark columns) subtracted before the rows are levelled.
QV_ERROR JCurrentConditionsLevel(const ReadOutContext& ctx, JHostFrame& frame, const uint16_t* bkg);
// Processing level 1: the camera subtracted the dark columns; the background
// of `cal` is subtracted with the row levels.
QV_ERROR JProcLevel1(const ReadOutContext& ctx, JHostFrame& frame, const JCalFrames& cal);
// Processing level 2: the camera levelled the rows; only the row parity and
// the shutter line are corrected.
QV_ERROR JProcLevel2(const ReadOutContext& ctx, JHostFrame& frame);
