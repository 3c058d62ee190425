// Resizing a grey image or a Bayer mosaic with the image library: a mosaic
// cannot be resized as it is (its colours would mix), so it goes through a
// colour image of the same size and back.
#pragma once

#include <cstdint>

#include "Pixform.h"

// Resizes src (srcWidth x srcHeight) into dst (dstWidth x dstHeight) at `bits`
// per sample. colour non-zero: src is a mosaic of the Bayer code bayer; it is
// demosaiced into dst (bilinear; B, G, R bytes up to 8 bits, else words),
// resized back into src, which is overwritten, and sampled into dst as a
// mosaic of the same code. dst holds a colour image of the source size, src
// one of the destination size.
void ResizeMosaic(HIMG image, int32_t colour, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                  int32_t bits, int32_t bayer, uint8_t* src, uint8_t* dst);
