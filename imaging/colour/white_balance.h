// The white-balance matrix a camera's frames are built with: the nine
// white-balance words of its current settings, which the cameras with a colour
// correction of their own (the BN family) replace by that correction.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"
#include "imaging/colour/colour_correction.h"

// Writes the matrix into out[0..8], rows 11 12 13, 21 22 23, 31 32 33.
void MakeWhiteBalanceMatrix(const CameraView& cam, uint32_t* out);
