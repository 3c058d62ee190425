// The calibration file beside a recording (B.cal), as a download writes it and
// the raw-file player reads it back into the camera's banks: sections back to
// back, each raised to whole pages (kCalibrationPage). First a whole background
// frame of the camera's bank, then frames of 16-bit samples, one per pixel of
// the maximum frame: the gain frame, or the two reference frames of the
// multi-point calibration followed by its three planes of twice that size.
// Writer and reader both take their sizes from here, so a recording plays back
// with the planes it was saved with.
#pragma once

#include <cstdint>

#include "calibration/calibration_layout.h"

// Bytes of the background section: CalibrationBufferSize(1), halved in plus
// mode on cameras with the second bank, in whole pages. UINT32_MAX when that
// does not fit 32 bits, so that no buffer is ever found large enough for it.
uint32_t RecordingBackgroundBytes(const CalibrationView& cam, bool plus);

// Bytes of a section of 16-bit samples, one per pixel of the maximum frame
// (the camera file's width x height word), raised to whole pages of pixels:
// a gain or reference frame; a multi-point plane takes twice as many.
uint32_t RecordingSampleFrameBytes(const CameraView& cam);
