// The gain forms of the host pipelines: the pixel-sensitivity calibration of
// each frame (single point, J6 multi-point, three segments, polynomial) and
// the digital gain of the gain word.
//
// Legend: v a sample, g its gain (1024 = 1.0), M the largest sample value,
// s the shift of 8-bit frames.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/filters/background_gain.h"

namespace calcorr {

// min((g v) >> 10, M).
void SinglePointGain(std::span<uint16_t> v, CalWalk g, uint32_t M);
// Reference levels refs[0..2] with their targets, slopes between them.
void J6MultiPointGain(std::span<uint16_t> v, const CalWalk (&refs)[3], const uint16_t (&targets)[3][4], bool colour,
                      uint32_t W, uint32_t M);
// Two reference frames and three slope planes.
void ThreeSegmentGain(std::span<uint16_t> v, const CalWalk (&refs)[2], const float* const (&planes)[3],
                      const uint16_t (&targets)[3][4], bool colour, uint32_t W, uint32_t M);
// Third-order polynomial of v / 1023 per pixel; samples above `threshold` are
// never lowered.
void PolynomialGain(std::span<uint16_t> v, const float* const (&planes)[4], uint32_t W, uint32_t rowStep,
                    uint32_t threshold, uint32_t M);
// The digital gain factor of a gain word (1024 = 1.0).
uint32_t DigitalGainFactor(uint32_t gainWord);
// Stage of 8-bit frames: single-point gain of the 10-bit calibration.
void EightBitGain(std::span<uint8_t> v, CalWalk g, uint32_t s);

}  // namespace calcorr
