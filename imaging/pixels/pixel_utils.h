// Small pixel bookkeeping shared by camera control, the read-outs and the
// calibration.
#pragma once

#include <cstdint>

// Bytes of an image of that many pixels in an image format (an IMG_FMT_* code):
// 2 per pixel for the 16-bit grey formats, 3 for BGR24, 4 for the 32-bit
// formats, 6 for BGR48, 1 for every other code (a 32-bit product).
uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels);

// The 32-bit wrapping sum of size bytes.
uint32_t Checksum(const uint8_t* data, uint32_t size);

// Gregorian leap years from year 0 up to and including year: y / 4 - y / 100 + y / 400.
int LeapYearCount(int year);
// 1 for a Gregorian leap year, else 0.
int IsLeapYear(int year);
