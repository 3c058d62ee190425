// The split of a single-frame extended-dynamic-range raster, which carries
// both exposures interleaved by rows (monochrome sensors: even and odd rows;
// colour sensors: Bayer row pairs 4k, 4k + 1 against 4k + 2, 4k + 3), into
// two full-height rasters, one per exposure.
#pragma once

#include <cstdint>

#include "Pixform.h"

// Bytes of one row of width samples of `bits` bits: 1, 2, 3 or 6 per pixel
// (up to 8, 16, 24 bits, and above).
uint64_t XdrRowBytes(uint32_t width, uint32_t bits);

// With split: imageA receives the exposure of the even rows (row pairs),
// imageB that of the odd ones, each rebuilt to the full height; the source
// serves as scratch and is overwritten. A colour raster takes scratch of one
// raster; when it cannot be had nothing is written (false).
// Without split: when the input bits are below the output bits, imageA
// receives the source and the source is rewritten as 16-bit values raised by
// the difference.
// Every buffer holds width x height samples of the input bits (imageA and
// imageB stand in for a full raster of scratch on the way).
bool PrepareImagesForEDR(HIMG image, uint8_t* source, uint8_t* imageA, uint8_t* imageB, uint32_t width, uint32_t height,
                         uint32_t inputBits, uint32_t outputBits, bool colour, bool split);
