// The gain forms of the host pipelines: the pixel-sensitivity calibration of
// each frame (single point, J6 multi-point, three segments, polynomial), the
// same for 8-bit frames, and the gains of the sensor clock and of the frame's
// gain word.
//
// Legend: v a sample, g its gain sample (1024 = 1.0), M the largest sample
// value (1023 for 10 bits, 4095 for 12, 255 for 8), r0, r1, r2 a pixel's
// reference levels, t0, t1, t2 the targets of its Bayer phase, s0, s1, s2 the
// slopes of its three segments, s the shift of 8-bit frames, k a gain factor
// (1024 = 1.0), W the samples of a row.
#pragma once

#include <cstdint>
#include <span>

#include "camera/models/j_host_rules.h"
#include "imaging/filters/background_gain.h"

namespace calcorr {

// The Bayer phase of a sample for the per-phase targets of the multi-point
// forms: 0 to 3 by its row and column parity against the region's Bayer code;
// always 0 for monochrome frames.
uint32_t TargetPhase(uint32_t row, uint32_t column, uint32_t bayer, bool colour);

// Single point: v = min((g v) >> 10, M). A null walk is a gain of 1.0 (v
// limited to M). The walks of every form start where the calibration choice
// put them: past the dark samples of processed frames, with their rows.
void SinglePointGain(std::span<uint16_t> v, CalWalk g, uint32_t M);

// The J6 multi-point form: three reference frames (their samples r0, r1, r2)
// and the per-phase targets t[level][phase]; single precision, rounding by
// + 0.5 and truncation, negative terms 0, limited to M. A pixel whose r0 or
// reference difference is 0 keeps min(v, M).
void J6MultiPointGain(std::span<uint16_t> v, const CalWalk (&refs)[3], const uint16_t (&targets)[3][4], bool colour,
                      uint32_t bayer, uint32_t M);

// Three segments: reference frames r0, r1 (two walks) and slope planes s0, s1,
// s2 (floats, stepped as refs[0] steps), targets t[0..1][phase]. Limited to
// 0..M.
void ThreeSegmentGain(std::span<uint16_t> v, const CalWalk (&refs)[2], const float* const (&slopes)[3],
                      const uint16_t (&targets)[3][4], bool colour, uint32_t bayer, uint32_t M);

// Samples above this are never lowered by the polynomial form: only at
// processing level 2 on sensors other than the Z10's.
inline constexpr uint32_t kPolynomialKeepAbove = 800;
inline constexpr uint32_t kPolynomialKeepNone = 10000;
uint32_t PolynomialGainThreshold(uint32_t procLevel, uint32_t sensorType);

// Third-order polynomial of x = v / 1023 per pixel, y = (((a x + b) x + c) x
// + d) 1023, planes a, b, c, d (plane 0 the highest power), stepped as
// `stepping` steps (its pointer is not read); samples above `threshold` give
// max(v, y); limited to 0..M and truncated.
void PolynomialGain(std::span<uint16_t> v, const float* const (&planes)[4], const CalWalk& stepping, uint32_t threshold,
                    uint32_t M);

// Single point on bytes: min((g v) >> 10, 255).
void EightBitGain(std::span<uint8_t> v, CalWalk g);
// Three segments on bytes, with r0, r1, t0, t1 shifted right by s, the shift
// of the 10-bit calibration to the frame's 8 bits (at most 2; the background
// forms derive it from the frame's pixel gain).
void EightBitThreeSegmentGain(std::span<uint8_t> v, const CalWalk (&refs)[2], const float* const (&slopes)[3],
                              const uint16_t (&targets)[3][4], bool colour, uint32_t bayer, uint32_t s);

// The digital gain factor of a gain word (1024 = 1.0): 1 to 4 are the
// camera's steps of about the square root of two; any other word is 1.0.
uint32_t DigitalGainFactor(uint32_t gainWord);
// Whether a frame gets the digital gain of its gain word on the host, by its
// line's rule, its sensor-variant word and the firmware that took it.
bool DigitalGainApplies(JDigitalGain rule, uint32_t sensorVariant, uint32_t firmware);
// The gain that makes up for a fast sensor clock (1024 when none).
uint32_t ClockGainFactor(JClockGain rule, uint32_t clockHz);
// W x H samples of B bits (bytes up to 8) times k / 1024, limited to the
// largest sample; k = 1024 leaves them.
void ApplyGainFactor(void* samples, uint32_t W, uint32_t H, uint32_t B, uint32_t k);

}  // namespace calcorr
