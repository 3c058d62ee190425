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
#include <cstdlib>

#include "imaging/dark_columns/dark_levels.h"

namespace dark_ramp {

inline constexpr int kLanes = 16;  // columns of a block; even, so a lane keeps its parity

// The exact level of column j, for the columns after the last whole block.
inline int32_t LevelAt(int32_t left, int32_t right, int64_t column, int64_t divisor) {
    return left + static_cast<int32_t>(column * (right - left) / divisor);
}

// dst[j] = src[j] + addend - level(j), limited to 0..limit, for j below width.
template <typename Src, typename Dst>
void SubtractRow(const Src* src, Dst* dst, int width, const DarkLevels& levels, int32_t addend, int32_t limit) {
    if (width <= 0) return;
    const int64_t divisor = width >= 2 ? width - 1 : 1;
    const int32_t divisor32 = static_cast<int32_t>(divisor);
    // Per lane: the left level, the sign of the slope as a mask, and the
    // quotient and remainder of column x |slope| with their steps per block.
    int32_t base[kLanes], negative[kLanes], quotient[kLanes], remainder[kLanes], quotientStep[kLanes],
        remainderStep[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        const bool odd = (k & 1) != 0;
        const int32_t left = odd ? levels.firstOdd : levels.firstEven;
        const int32_t right = odd ? levels.secondOdd : levels.secondEven;
        const int64_t magnitude = std::llabs(int64_t{right} - left);
        base[k] = left;
        negative[k] = right < left ? -1 : 0;
        quotient[k] = static_cast<int32_t>(k * magnitude / divisor);
        remainder[k] = static_cast<int32_t>(k * magnitude % divisor);
        quotientStep[k] = static_cast<int32_t>(kLanes * magnitude / divisor);
        remainderStep[k] = static_cast<int32_t>(kLanes * magnitude % divisor);
    }
    int j0 = 0;
    for (; j0 + kLanes <= width; j0 += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            const int32_t level = base[k] + ((quotient[k] ^ negative[k]) - negative[k]);
            int32_t out = static_cast<int32_t>(src[j0 + k]) + addend - level;
            out = out < 0 ? 0 : out;
            out = out > limit ? limit : out;
            dst[j0 + k] = static_cast<Dst>(out);
            quotient[k] += quotientStep[k];
            remainder[k] += remainderStep[k];
            const int32_t carry = remainder[k] >= divisor32 ? 1 : 0;
            remainder[k] -= divisor32 & -carry;
            quotient[k] += carry;
        }
    }
    for (int j = j0; j < width; ++j) {
        const bool odd = (j & 1) != 0;
        const int32_t level = odd ? LevelAt(levels.firstOdd, levels.secondOdd, j, divisor)
                                  : LevelAt(levels.firstEven, levels.secondEven, j, divisor);
        int32_t out = static_cast<int32_t>(src[j]) + addend - level;
        out = out < 0 ? 0 : out;
        dst[j] = static_cast<Dst>(out > limit ? limit : out);
    }
}

}  // namespace dark_ramp
