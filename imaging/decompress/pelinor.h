// The Pelinor stream of the J6 cameras: the four quadrants of a frame
// interleaved, each sent two rows at a time from the horizontal centre line
// outwards and, within a row pair, from the outer edge towards the vertical
// centre line, in groups of eight samples of 8, 9, 10 or 12 bits.
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

// Unpacks the stream `input` (length bytes) into the row-major raster `output`
// of width x height samples: bytes at 8 bits, 16-bit words in the host's order
// at 9, 10 and 12 bits. Writes only inside the raster and reads only the length
// given: a group the stream is too short for gives zeros, columns beyond the
// last whole group of a half-row and rows beyond the raster are left out. A
// raster narrower than 8 columns, and any other depth, are left as they were.
QV_EXPORT void PelinorDecompress(uint8_t* output, const uint8_t* input, int length, int width, int height, int bits);

QV_END_C
