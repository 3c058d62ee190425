// The Bayer code of a region, from the frame's code and the region's origin.
#pragma once

#include <cstdint>

namespace pixform {

// The code that classifies region pixel (r, c) as the frame's code classifies
// frame pixel (r + oy, c + ox): odd offsets flip the row and the column bits.
inline int FoldBayerOrigin(int bayer, int64_t ox, int64_t oy) {
    return (bayer ^ static_cast<int>(oy & 1) ^ static_cast<int>((ox & 1) << 1)) & 3;
}

}  // namespace pixform
