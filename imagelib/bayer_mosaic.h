// The Bayer mosaic of a window and of a colour image: which colour a window's
// first pixel has, and the mosaic a sensor of a given pattern would have taken
// of a B, G, R image.
#pragma once

#include <cstdint>

// The Bayer code (BAYER_*) of a window whose first pixel is at (x0, y0) of a
// sensor whose pixel (0, 0) has the code bayer. Rows count in steps of
// rowStep + 1 (the plus mode's halved rows): an odd row step swaps the rows
// (bit 0), then an odd column swaps the columns (bit 1). The step is counted
// wide, so that a row step read from a file never wraps to a divisor of 0.
constexpr uint32_t BayerCodeAt(uint32_t bayer, uint32_t rowStep, uint32_t x0, uint32_t y0) {
    if (((y0 / (uint64_t{rowStep} + 1)) & 1) != 0) bayer ^= 1;
    if ((x0 & 1) != 0) bayer ^= 2;
    return bayer;
}

// One sample per pixel of the width x height B, G, R image, the channel the
// code's pattern puts there (an unknown code takes B everywhere); above 24
// bits per pixel the samples are 16-bit words, else bytes.
void RGBToBayer(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bayer, const uint8_t* bgr,
                uint8_t* mosaic);
