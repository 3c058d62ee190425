// The lookup table a recording's knee words describe: six points of a tone
// curve, in percent, joined by a natural cubic spline and scaled to the
// recording's largest table value M.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kKneeWords = 3;
// The knee words of the straight line: points 0, 20, 40, 60, 80 and 100
// percent on the diagonal.
inline constexpr uint32_t kIdentityKneeWords[kKneeWords] = {0x14140000, 0x3C3C2828, 0x64645050};

// Fills table (entries long) with the curve of the knee words and M. When the
// points make no curve (two equal positions among the first five, positions
// that do not rise, or a spline that cannot be solved) the words become the
// identity points and the table keeps its content; the result is then false.
// Only entries below `entries` are written, and every value lies in 0..M
// (and within 16 bits), whatever the positions and M.
bool BuildKneeCurveTable(uint32_t words[kKneeWords], uint32_t largest, uint16_t* table, size_t entries);
