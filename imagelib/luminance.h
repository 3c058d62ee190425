// Luminance of one pixel, the one formula every path must reproduce.
//
// Names: b, g, r the channels, y the luminance.
#pragma once

#include <cstdint>

namespace pixform {
namespace {  // internal linkage: included by the code built for each instruction set

// 0.299 R + 0.587 G + 0.114 B in double precision, summed in that order,
// truncated toward zero. Compiled without contraction into fused
// multiply-adds, so every build rounds the same way.
inline uint32_t LuminanceOf(uint32_t b, uint32_t g, uint32_t r) {
    const double y = 0.299 * static_cast<double>(r) + 0.587 * static_cast<double>(g) + 0.114 * static_cast<double>(b);
    return static_cast<uint32_t>(y);
}

}  // namespace
}  // namespace pixform
