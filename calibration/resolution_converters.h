// Calibration images as the camera holds them for the sensor variants whose
// stored frames are wider and taller than the host's: the host's W x H image
// surrounded by L columns on the left, R on the right, T rows at the top and B
// at the bottom. Padding brings every image section of a file to the camera's
// size; cropping brings it back. Sections of the second bank (ids 8, 9, 10)
// hold half-height images: H / 2 rows with T / 2 and B / 2 pad rows.
//
// Per section id: 1, 6, 8, 9 are rows of packed 10-bit samples (a row of n
// samples takes n x 10 / 8 bytes, so widths are whole groups of 4); 4, 5, 7,
// 10 and 22 are rows of 16-bit values, 4 and 5 being current-conditions
// sections whose words 16 and 20 are the width and height; 12, 13 and 20 are
// copied; 21 is dropped; any other id, and any section with a size table,
// cannot be converted.
#pragma once

#include <cstdint>

#include "calibration/cal_conversion.h"

// Pads / crops every image section of a file. 1 when the whole file was
// converted, else 0 (and no output is left). Cropping has no rule for ids 4
// and 5.
int Cvt_ResIn_to_ResOut(const char* input, const char* output, uint32_t width, uint32_t height, uint32_t left,
                        uint32_t right, uint32_t top, uint32_t bottom);
int Cvt_ResOut_to_ResIn(const char* input, const char* output, uint32_t width, uint32_t height, uint32_t left,
                        uint32_t right, uint32_t top, uint32_t bottom);

// One buffer of 10-bit rows padded: backgrounds (ids 1, 8) get top and bottom
// rows of zeros; of references (ids 6, 9) the first row
// takes the first image samples at row positions 0 to 3 (colour) or 0 and 1
// (monochrome) and is written top + 1 times, the top rows being its copies;
// the side columns are 0. false on a short read or a failed write.
bool Cvt_10bit_cal_image(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                         uint32_t id, uint32_t color, uint32_t width, uint32_t left, uint32_t right);
// The inverse: the image rows cut out of the padded ones; a reference's first
// image samples come back from row positions 0 to 3 (0 and 1).
bool Cvt_10bit_cal_image_in(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                            uint32_t id, uint32_t color, uint32_t width, uint32_t left, uint32_t right);

// One buffer of 16-bit rows padded: top and bottom rows of the pad value, side
// columns of 0 whatever the pad value.
bool Cvt_16bit_cal_image(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                         uint16_t padValue, uint32_t width, uint32_t left, uint32_t right);
bool Cvt_16bit_cal_image_in(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                            uint32_t width, uint32_t left, uint32_t right);
