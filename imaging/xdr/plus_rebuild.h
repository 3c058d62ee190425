// The rebuild of a full-height raster from half-height data: plus-mode frames
// come with their rows halved (twice the frames fit the camera's memory), and
// the single-frame extended-dynamic-range split leaves each exposure with half
// the rows. All resizing is the image library's, at the raster's bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixform.h"

// raster holds rows / 2 rows of width samples (bytes up to 8 bits, else 16-bit
// words) and receives rows rows; scratch1 and scratch2 hold a full raster each.
// colour: the data rows alternate between the two rows of the Bayer pattern
// (each phase is resized on its own, and the rebuild takes the even rows of
// both); else, with dropRows, every fourth row from row 1 of the first
// stretch is dropped before the second.
void BuildPlusImage(HIMG image, uint8_t* raster, uint8_t* scratch1, uint8_t* scratch2, uint32_t width, uint32_t rows,
                    uint32_t bits, bool colour, bool dropRows);

// The steps the rebuilds share: a resize of width x fromRows samples to width
// x toRows, and rows first, first + 2, ... (count of them, rowBytes each) of
// `from` as consecutive rows of `to`.
void ResizeRows(HIMG image, const uint8_t* from, uint32_t width, uint32_t fromRows, uint8_t* to, uint32_t toRows,
                uint32_t bits);
void CopyEveryOtherRow(const uint8_t* from, uint32_t first, uint32_t count, size_t rowBytes, uint8_t* to);
