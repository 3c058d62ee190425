// The rotation and mirror of a finished J-family image, by the frame's
// rotation index and flip bits.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "QvExport.h"
#include "camera/camera_file.h"
#include "imaging/readout/j_output_stage.h"

// Degrees of each rotation index; exported for the applications that turn
// their own images the same way.
extern "C" QV_EXPORT const int32_t g_anRotDeg[5];

// Rotates and mirrors `out` (the output of `o`) in place, through `scratch`.
void JOrient(HIMG image, const _CAMERA_SETTINGS& frame, uint32_t sensorType, uint32_t firmware, uint8_t* out,
             uint8_t* scratch, const JOutput& o);
