// The rotation and mirror of a finished J-family image, by the frame's
// rotation index and flip bits. The degrees of each rotation index are the
// driver's exported table g_anRotDeg (QvDriver.h).
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "camera/camera_file.h"
#include "imaging/readout/j_output_stage.h"

// The rotation index a frame is turned by: its own, 0 for an index outside
// the table (a recording may carry any word), and half a turn more on a
// sensor mounted upside down whose firmware delivers the frames unturned.
uint32_t JRotationIndex(const _CAMERA_SETTINGS& frame, bool unturnedSensor);

// Rotates and mirrors `out` (the w x h output of `o`) in place, through
// `scratch`, which holds w x h x p bytes.
void JOrient(HIMG image, const _CAMERA_SETTINGS& frame, bool unturnedSensor, uint8_t* out, uint8_t* scratch,
             const JOutput& o);
