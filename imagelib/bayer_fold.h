// The Bayer code of a region, from the frame's code and the region's origin.
//
// Names: bayer the frame's Bayer code, ox and oy the region's origin (column,
// row) in the frame, r and c a region pixel's row and column.
#pragma once

#include <cstdint>

namespace pixform {

// The code that classifies region pixel (r, c) as the frame's code classifies
// frame pixel (r + oy, c + ox): odd offsets flip the row and the column bits.
inline int FoldBayerOrigin(int bayer, int64_t ox, int64_t oy) {
    return (bayer ^ static_cast<int>(oy & 1) ^ static_cast<int>((ox & 1) << 1)) & 3;
}

}  // namespace pixform
