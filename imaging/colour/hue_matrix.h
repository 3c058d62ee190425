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

using ColourMatrix4 = float[4][4];
using FixedMatrix4 = int32_t[4][4];  // the same layout, each element in 16.16 fixed point

// Luminance weights of components 0, 1 and 2.
inline constexpr float kLumaRed = 0.3086f;
inline constexpr float kLumaGreen = 0.6094f;
inline constexpr float kLumaBlue = 0.0820f;

void identmat(ColourMatrix4 mat);
// c = b x a, through a temporary, so c may be a or b.
void matrixmult(ColourMatrix4 a, ColourMatrix4 b, ColourMatrix4 c);
// mat = mat x diag(s0, s1, s2, 1).
void cscalemat(ColourMatrix4 mat, float s0, float s1, float s2);
// mat = mat x the saturation change by s (1 = unchanged, 0 = grey).
void saturatemat(ColourMatrix4 mat, float s);
// mat = mat x a rotation about the first, second or third axis by the angle
// whose sine is rs and cosine rc.
void xrotatemat(ColourMatrix4 mat, float rs, float rc);
void yrotatemat(ColourMatrix4 mat, float rs, float rc);
void zrotatemat(ColourMatrix4 mat, float rs, float rc);
// mat = mat x a rotation about the grey axis by `degrees`.
void simplehuerotatemat(ColourMatrix4 mat, float degrees);
// out = mat in 16.16 fixed point, each element truncated toward zero and held
// inside the 32-bit range.
void mat2lmat(ColourMatrix4 mat, FixedMatrix4 out);

// The colour matrix that first changes the saturation by `saturation` (1 =
// unchanged, 0 = grey) and then rotates the hue about the grey axis by `hue`
// degrees; (0, 1) is the identity.
//
// Nine doubles row by row, for column vectors (output = m x input).
void InitHueMatrix(double* m, float hue, float saturation);
// The same for row vectors (the transpose), as a 4 x 4 matrix of 16.16 values;
// its upper-left 3 x 3 is the colour part.
void InitHueMatrix(FixedMatrix4 m, float hue, float saturation);
