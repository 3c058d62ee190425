// Luminance of 8-bit B, G, R in integers, exactly as the double formula gives it.
//
// With N = 299 R + 587 G + 114 B, the formula's exact value is N / 1000. When N
// is not a multiple of 1000 the exact value lies at least 0.001 from an
// integer, far beyond the rounding of the double sum, so the truncated result
// is N / 1000 rounded down. When N is a multiple of 1000 the double sum may
// land just below the integer, and the result is then one less. For given R
// and G at most one B in 0 .. 255 makes N a multiple of 1000 (114 B mod 1000
// repeats only every 500 values of B), so one bit per (R, G) says whether that
// case comes out one below. Grey pixels (R = G = B = v, N = 1000 v) are the
// commonest such case and have a table of their own.
#pragma once

#include <cstdint>

namespace pixform {

// The luminance weights in thousandths: N = kLumaRed R + kLumaGreen G + kLumaBlue B.
inline constexpr uint32_t kLumaRed = 299;
inline constexpr uint32_t kLumaGreen = 587;
inline constexpr uint32_t kLumaBlue = 114;
inline constexpr uint32_t kLumaScale = 1000;

struct LumaBelowTables {
    // Bit (R << 8 | G): the pixel whose N is a multiple of 1000 has luminance
    // N / 1000 - 1.
    uint32_t rg[256 * 256 / 32];
    // Bit v (byte v >> 3, bit v & 7): grey v has luminance v - 1.
    uint8_t grey[32];
};

// Built once, on first use.
const LumaBelowTables& LumaBelow();

}  // namespace pixform
