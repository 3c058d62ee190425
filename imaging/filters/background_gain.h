// The background forms of the host pipelines: the calibration background of
// each frame subtracted from its samples, with the background gain that makes
// up for the range the subtraction takes away. Shared by the read-outs that
// correct frames on the host.
//
// Legend: v a sample, b its background sample, G the background gain word
// (1024 = 1.0), Gc the centre gain of the J6, M the largest sample value
// (1023 for 10 bits, 4095 for 12), FS = M + 1, o the dark-level offset,
// T the board temperature.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/dark_columns/dark_levels.h"

namespace calcorr {

// A walk over a calibration frame: W samples a row, then rowStep to skip; in
// plus mode also plusSkip samples after every plusLength image samples.
struct CalWalk {
    const uint16_t* p = nullptr;
    uint32_t W = 0;
    uint32_t rowStep = 0;
    uint32_t plusLength = 0;  // 0: no plus stepping
    uint32_t plusSkip = 0;
};

// v - b scaled back to the full range (FS / (FS - b) when G <= 1024, else G).
void SubtractBackgroundScaled(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t M);
// v + o - b less the ramp of the row's dark levels between its two groups.
void SubtractBackgroundRamp(std::span<uint16_t> v, CalWalk b, const DarkLevelArrays& levels, uint32_t o,
                            uint32_t x0cols, uint32_t G, uint32_t M);
// The J6 form: (v - b) G, with Gc on the rows around the centre line.
void SubtractBackgroundJ6(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t Gc, uint32_t shift, uint32_t H,
                          uint32_t M);
// The J6 polynomial background of a pixel at board temperature T.
uint16_t J6PolynomialBackground(uint16_t b0, uint16_t p1, uint16_t p2, uint32_t T);
// Stage of 8-bit frames: background of the 10-bit calibration shifted by s.
void EightBitBackground(std::span<uint8_t> v, CalWalk b, uint32_t s, uint32_t o);

}  // namespace calcorr
