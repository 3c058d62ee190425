// Rotation by quarter turns into a second buffer, and flip and mirror in place.
// Pixels are moved as opaque groups of bytes: bpp 8 one byte, any other bpp up
// to 16 two, 24 three, 32 four (the XRGB32 pixel, byte 0 with the others), any
// other value six.
#pragma once

#include <cstddef>

namespace pixform {

size_t GeometryPixelBytes(int bpp);

// Angle 90: source (row i, column j) to destination (row j, column height - 1 -
// i), a clockwise quarter turn; 180: pixel k to width x height - 1 - k; 270 or
// -90: to (row width - 1 - j, column i). The destination of a quarter turn is
// height pixels wide and width high. Any other angle writes nothing.
void Rotate(int width, int height, int bpp, const void* source, void* destination, int angle);

// Transposes a width x height image of pixels of pixelBytes bytes (1, 2, 3, 4
// or 6): destination row j, column i takes source row i, column j.
void Transpose(int width, int height, size_t pixelBytes, const void* source, void* destination);

// Flip (rows i and height - 1 - i exchanged), then mirror (pixels i and width -
// 1 - i of every row exchanged), in place.
void Flip(int width, int height, int bpp, void* data, bool mirror, bool flip);

}  // namespace pixform
