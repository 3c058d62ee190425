// Small window helpers shared by the ROI conversions of every sensor family.
// Coordinates are unsigned 32-bit; x, y is the top-left corner.
#pragma once

#include <cstdint>

#include "camera/less_or_zero.h"

namespace roi {

struct Size {
    uint32_t width, height;
};

// Clears the low bits of v below the power of two a (v & ~(a - 1)).
constexpr uint32_t AlignDown(uint32_t v, uint32_t a) { return v & ~(a - 1); }

// Start of a window that must end inside [0, limit): x itself when the window
// fits, else limit - size; a window wider than the limit starts at 0 instead of
// wrapping around.
constexpr uint32_t ClampStart(uint32_t x, uint32_t size, uint32_t limit) {
    if (uint64_t{x} + size <= limit) return x;
    return size >= limit ? 0 : limit - size;
}

// Offset that centres a window of size in limit, (limit - size) / 2; 0 when the
// window is at least as large.
constexpr uint32_t Centre(uint32_t limit, uint32_t size) { return LessOrZero(limit, size) >> 1; }

// Scales a window given in an output frame of outWidth x outHeight to a real
// frame of realWidth x realHeight. An empty output frame leaves the window alone.
inline void ScaleWindow(uint32_t realWidth, uint32_t realHeight, uint32_t outWidth, uint32_t outHeight, uint32_t& x,
                        uint32_t& y, uint32_t& width, uint32_t& height) {
    if (outWidth == 0 || outHeight == 0) return;
    x = x * realWidth / outWidth;
    width = width * realWidth / outWidth;
    y = y * realHeight / outHeight;
    height = height * realHeight / outHeight;
}

}  // namespace roi
