// Subtraction of a row's dark level where the level runs in a straight line
// across the row: from the first group's level at image column 0 to the second
// group's at column width - 1, one line for even and one for odd columns.
//
//   level(j) = left + (j x (right - left)) / (width - 1)     (j: the image column)
//
// with the division truncating toward zero, exactly. No division is made per
// sample: the quotient and remainder of j x |right - left| by width - 1 advance
// by a fixed step from one block of columns to the next, and the columns of a
// block are independent lanes the compiler can put in vectors. A row of a
// single column keeps the left level (width - 1 would be 0).
#pragma once

#include <cstdint>

#include "imaging/dark_columns/dark_levels.h"

namespace dark_ramp {

// dst[j] = src[j] + addend - level(j), limited to 0..limit, for j below width.
void SubtractRow(const uint16_t* src, uint16_t* dst, int width, const DarkLevels& levels, int32_t addend,
                 int32_t limit);
void SubtractRow(const uint8_t* src, uint8_t* dst, int width, const DarkLevels& levels, int32_t addend, int32_t limit);

}  // namespace dark_ramp
