// The dark level of a J-family frame on the host: the dark-column stage that
// levels every row by its own dark samples (and keeps them for the
// X-calibration), and the three forms for frames the camera already levelled
// in part (current-conditions calibration, processing levels 1 and 2).
//
// Legend: W x H the working geometry, N the samples in work buffer 0, o the
// pedestal the stage leaves black at, a the frame's mean dark level (less the
// 1024 the calibrated forms lift samples by), l0 and l1 a row's left and right
// dark levels, L the level a row (or a column of it) is lowered by, e the half
// difference of two means taken toward zero, G2 the background gain of the
// current gain level.
//
// The frame lies in work buffer 0 as the decoding left it (16-bit samples, or
// bytes for 8-bit frames); work buffers 1 and 2 take copies. A raster row is
// W + darkCols samples: 32 dark samples, the image, the rest of the dark
// samples. Every step checks first that the rows and samples it reads and
// writes lie within the frame and the work buffers; when they do not, it
// writes nothing and gives QV_ERR_FAILED (QV_ERR_BAD_STORED_DATA on a player,
// whose frame sizes come from a file). The X-calibration buffer takes 32
// samples a row (the samples kept, then zeros), as many rows as it holds.
#pragma once

#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/readout_context.h"

// Levels the rows of work buffer 0 by their dark columns and drops them, so
// that N = W x H, by the model's dark-column group. `keep`: the samples are
// kept at the pedestal for the background step rather than levelled by the
// ramp (the current settings' noise reduction, or a current-conditions
// match). The caller leaves the stage out where the frame is not the host's
// to level (raw-player frames of the new generation without the sensor's
// geometry and own calibration).
QV_ERROR JDarkColumnStage(const ReadOutContext& ctx, JHostFrame& frame, bool keep);
// The current-conditions form: the frame's background `bkg` (N samples, the
// frame's own layout with its dark columns) subtracted before the rows are
// levelled. The dark columns must still be in the rows (darkCols >= 32).
QV_ERROR JCurrentConditionsLevel(const ReadOutContext& ctx, JHostFrame& frame, const uint16_t* bkg);
// Processing level 1: the camera subtracted the dark columns; the background
// of `cal` (whole sensor rows from the region's first row, or none) is
// subtracted with the row levels. A region that does not fit the calibration
// row (x0 + W beyond it) takes no background.
QV_ERROR JProcLevel1(const ReadOutContext& ctx, JHostFrame& frame, const JCalFrames& cal);
// Processing level 2: the camera levelled the rows; only the row parity and
// the shutter line are corrected.
QV_ERROR JProcLevel2(const ReadOutContext& ctx, JHostFrame& frame);
