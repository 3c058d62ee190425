// Conversions of colour coefficients to the integer words the cameras and the
// pixel code take. A coefficient built from the settings (a white-balance
// matrix, a saturation, a gain) can be any size; these saturate instead of
// wrapping, so an extreme setting gives the largest coefficient rather than a
// small or negative one.
#pragma once

#include <cstdint>
#include <limits>

// x truncated toward zero and held inside the signed 32-bit range; not a number gives 0.
inline int32_t SaturateToI32(double x) {
    if (x != x) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

inline constexpr double kFixed16One = 65536.0;  // 1.0 in 16.16 fixed point

// x in signed 16.16 fixed point, truncated toward zero.
inline int32_t ToFixed16(double x) { return SaturateToI32(x * kFixed16One); }
