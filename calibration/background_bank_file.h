// The background bank an acquisition filled, written to the camera's
// calibration file: the first bank as its background section, the second
// (plus-mode) bank, whose frames hold half the rows, as the second bank's.
#pragma once

#include "QvTypes.h"
#include "calibration/calibration_services.h"

// QV_ERR_NONE when written, and when the bank has no frames (nothing is
// written: a section of none would replace the file's background with
// nothing); QV_ERR_FAILED when a frame is missing or holds fewer bytes than
// the writer takes from it, or the file cannot be written.
QV_ERROR SaveBackgroundBank(const CalibrationCamera& cam);
