// The colour tables of cameras that process colour themselves: a tone table
// that maps every raw level to an output level (brightness, contrast, two gammas
// with a transition between two levels, digital gain and the application's own
// lookup table) and a 3 x 3 colour matrix (the white-balance matrix of the
// settings combined with a hue rotation and a saturation change). One builder
// per camera generation: ColorFilter for the old generation, GBCHS for the new
// generation, InitMatrixTables for the cameras with the mini resizer. The
// settings writer's SetFilter feeds them and sends what they build.
//
// Matrices are 3 x 3, row by row; a colour is a column vector (output = matrix x
// input) unless a builder says otherwise. 16.16 means value x 65536 truncated
// toward zero. Gamma values and contrast count in tenths, brightness 25 and hue
// 180 are neutral, levels count in 1/1024 of full scale.
//
// Legend: W the white-balance matrix words; G the gain word and A the pixel
// gain; i a raw level; a, b the factors of a matrix product; w a 16.16 word.
#pragma once

#include <cstdint>

#include "imaging/colour/gamma_curve.h"

namespace qvport {

inline constexpr uint32_t kColourToneEntries = 4096;   // entries of the new generations' tone tables
inline constexpr uint32_t kColourFilterEntries = 256;  // entries of the old generation's tone table
inline constexpr int kColourMatrixWords = 9;

// The tone curve all three builders share (imaging/colour/gamma_curve.h).
using ::FirstGamma;
using ::SecondGamma;
using ::ToneCurve;

// The old generation's tables: nine 16.16 words of the hue and saturation
// matrix in row-vector form (the transpose) and a 256-byte tone table.
void ColorFilter(int32_t brightness, int32_t contrast, uint32_t gammaWord, uint32_t levelWord, int32_t hue,
                 int32_t saturation, uint32_t* matrixOut, uint8_t* toneOut);

// The new generation's tables. W is the settings' white-balance matrix in
// column order (its transpose); bits sets the curve's size (2^bits entries, 12
// at most); depth is the pixel depth (colour above 16). G is the gain word (low
// byte the gain level, bit 8 an extra step), A the pixel gain shift, lutMode 0
// for no application table. Writes nine 16.16 words and 4096 table entries.
void GBCHS(int32_t bits, int32_t depth, const uint32_t* W, uint32_t gammaWord, uint32_t levelWord, int32_t brightness,
           int32_t contrast, int32_t hue, int32_t saturation, uint32_t G, int32_t A, uint32_t lutMode,
           const uint16_t* appTable, uint32_t* matrixOut, uint16_t* toneOut, uint32_t model);

// The tables of the cameras with the mini resizer. W is in row order; depth is
// the pixel depth (colour above 23); gainLevel picks a digital gain. Writes nine
// doubles and 4096 table entries. Not the camera object's method of the same
// name, which builds the driver's own tables.
void InitMatrixTables(int32_t bits, int32_t depth, int32_t A, int32_t gainLevel, uint32_t gammaWord, uint32_t levelWord,
                      int32_t brightness, int32_t contrast, int32_t hue, int32_t saturation, const uint32_t* W,
                      const uint16_t* appTable, uint32_t lutMode, double* matrixOut, uint16_t* toneOut);

// out = a x b.
void MultiplyColorMatrices(const double* a, const double* b, double* out);

// A 16.16 word as a number: its integer part (the word read as signed) plus its
// fraction, summed in single precision.
float FixedToFloat(uint32_t w);

}  // namespace qvport
