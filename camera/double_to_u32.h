// Conversion of a double-precision timing value to the 32-bit word the camera
// takes: truncated toward zero, and held inside 0..0xFFFFFFFF (negative values
// and values that are not a number give 0, values beyond 32 bits 0xFFFFFFFF),
// so an out-of-range duration never wraps to a small one.
#pragma once

#include <cstdint>

inline uint32_t SaturateToU32(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(x);
}
