// Hue and saturation matrices: the 4 x 4 colour-matrix operations they are
// composed of, and InitHueMatrix in the two forms the colour code takes.
//
// A 4 x 4 matrix here works on row vectors: a colour (r, g, b) becomes
// (r, g, b, 1) times the matrix, and applying A first and B after it is the
// product A x B. Components 0, 1 and 2 carry the luminance weights of red,
// green and blue.
//
// Legend: c = a x b in matrixmult; s a saturation; m the matrix filled.
#pragma once

#include <cstdint>

#include "QvImageFilters.h"

using ColourMatrix4 = float[4][4];
using FixedMatrix4 = int32_t[4][4];  // the same layout, each element in 16.16 fixed point

// Luminance weights of components 0, 1 and 2.
inline constexpr float kLumaRed = 0.3086f;
inline constexpr float kLumaGreen = 0.6094f;
inline constexpr float kLumaBlue = 0.0820f;

// The operations and both InitHueMatrix forms are exported by the driver;
// their declarations are the public ones. InitHueMatrix: nine doubles row by
// row for column vectors (output = m x input), or the transpose for row
// vectors as a 4 x 4 matrix of 16.16 values whose upper-left 3 x 3 is the
// colour part; (0, 1) is the identity.
