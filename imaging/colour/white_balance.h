// The white-balance matrix a camera's frames are built with: the nine
// white-balance words of its current settings, which the cameras with a colour
// correction of their own (the BN family) replace by that correction.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

// Words of a white-balance matrix: 3 x 3, row-major, signed 16.16.
inline constexpr int kWhiteBalanceWords = 9;

// Writes the matrix into out[0..8], rows 11 12 13, 21 22 23, 31 32 33.
void MakeWhiteBalanceMatrix(const CameraView& cam, uint32_t* out);

// The matrix changes no colour: the 16.16 identity, or all nine words 0 (a
// white balance never set).
bool WhiteBalanceNeutral(const uint32_t* matrix);
