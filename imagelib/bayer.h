// Classification of a pixel in a Bayer mosaic.
//
// Names: bayer the frame's Bayer code (BAYER_*), y a frame row, r a region row,
// x a column.
#pragma once

#include <cstdint>

namespace pixform {
namespace {  // internal linkage: included by the code built for each instruction set

// The Bayer code names the colour of the frame's pixel (0, 0): a row is a blue
// row when bit 0 of the code differs from the row's parity; bit 1 of the code
// and the column's parity decide green against the row's colour.
constexpr bool IsBlueRow(int bayer, int64_t y) { return (bayer & 1) != (y & 1); }

constexpr bool IsGreen(int bayer, int64_t y, int64_t x) {
    return (((bayer >> 1) + x + (IsBlueRow(bayer, y) ? 0 : 1)) & 1) != 0;
}

// Column parity (0 or 1) of the green pixels of region row r.
constexpr int GreenParity(int bayer, int64_t r) {
    return static_cast<int>(((bayer >> 1) + (IsBlueRow(bayer, r) ? 1 : 0)) & 1);
}

}  // namespace
}  // namespace pixform
