// The background forms of the host pipelines: the calibration background of
// each frame subtracted from its samples, with the background gain that makes
// up for the range the subtraction takes away. Shared by the read-outs that
// correct frames on the host. The walk over a calibration frame (CalWalk,
// CalCursor) is shared with the gain forms (pixel_gain.h).
//
// Legend: v a sample, b its background sample, G the background gain word
// (1024 = 1.0), Gc the centre gain of the J6, M the largest sample value
// (1023 for 10 bits, 4095 for 12), FS = M + 1, o the dark-level offset (the
// pedestal the dark-column stage left), T the board temperature, s the shift
// of 8-bit frames' backgrounds, R the reference a sample is levelled against
// (the row's dark-level ramp plus b), A and B the dark levels of a row's left
// and right edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/dark_columns/dark_levels.h"

namespace calcorr {

// A walk over a calibration frame beside the image's samples: one calibration
// sample per image sample, rowStep more after every W image samples and, in
// plus mode, plusSkip more after every plusLength image samples (plusLength 0:
// no plus stepping). The sample of image sample i is therefore
//   p[i + (i / W) rowStep + (i / plusLength) plusSkip].
// The frame choice checked that the region's extent lies within the frame.
struct CalWalk {
    const uint16_t* p = nullptr;
    uint32_t W = 0;
    uint32_t rowStep = 0;
    uint32_t plusLength = 0;  // 0: no plus stepping
    uint32_t plusSkip = 0;
};

// Reads a walk's samples in the image's order, advancing incrementally (no
// address is computed per sample), and never forms an address past the last
// sample read.
class CalCursor {
public:
    explicit CalCursor(const CalWalk& walk) : m_walk(walk) {}
    // The calibration sample of the next image sample.
    uint16_t Next() {
        const uint16_t sample = m_walk.p[m_at];
        ++m_at;
        if (++m_column == m_walk.W) {
            m_column = 0;
            m_at += m_walk.rowStep;
        }
        if (m_walk.plusLength != 0 && ++m_plus == m_walk.plusLength) {
            m_plus = 0;
            m_at += m_walk.plusSkip;
        }
        return sample;
    }

private:
    CalWalk m_walk;
    size_t m_at = 0;
    uint32_t m_column = 0;
    uint32_t m_plus = 0;
};

// Level 0 without dark-column correction: 0 when v <= b, M when v > M, else
// v - b scaled back to the full range, by FS / (FS - b) when G <= 1024, else
// by G; never above M.
void SubtractBackgroundScaled(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t M);
// Level 0 with dark-column correction: rows of b.W samples; sample c of row r
// is levelled against R = (B - A) x / (W - 1) + A + b at sensor column
// x = c + x0cols (the region's first column in sensor columns), A and B the
// row's levels of x's parity; v + o at or below R gives 0, above it the
// difference, scaled by G when G > 1024, never above M.
void SubtractBackgroundRamp(std::span<uint16_t> v, CalWalk b, const DarkLevelArrays& levels, uint32_t o,
                            uint32_t x0cols, uint32_t G, uint32_t M);
// The dark-column ramp alone (no background frame): rows of W samples, column
// c of row r levelled against R = (B - A) c / (W - 1) + A, A and B the row's
// first and second levels (the even ones; a row of one column keeps A); v + o
// at or below R gives 0, else min(v + o - R, M). The levels hold an entry for
// every row of v.
void SubtractDarkRamp(std::span<uint16_t> v, uint32_t W, const DarkLevelArrays& levels, uint32_t o, uint32_t M);
// The J6 form: 0 when v <= b, M when v > M, else min(((v - b) G) >> shift, M);
// with shift 12 the rows strictly between H/2 - 3 and H/2 + 2 take Gc for G.
void SubtractBackgroundJ6(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t Gc, uint32_t shift, uint32_t H,
                          uint32_t M);
// The J6 polynomial background of a pixel at board temperature T: p1 and p2
// in sign and magnitude (bit 15 the sign) in 1/1024 and 1/32768,
// b = (p2 T + p1) T + b0 rounded half up, 0 when negative.
uint16_t J6PolynomialBackground(uint16_t b0, uint16_t p1, uint16_t p2, uint32_t T);
// The J6 form (shift 10) with each pixel's background from its three planes
// (constant, linear, square) at board temperature T.
void SubtractPolynomialBackgroundJ6(std::span<uint16_t> v, const CalWalk (&planes)[3], uint32_t T, uint32_t G,
                                    uint32_t M);

// 8-bit frames take the 10-bit calibration shifted right by s = 2 - the
// frame's pixel gain, kept within 0..2 (a recorded word above 2 gives 0).
uint32_t EightBitShift(int64_t pixelGain);
// 8-bit frames without dark-column correction, b8 = (b >> s) & 255: 0 when
// v <= b8, else min((v - b8) 256 / (256 - b8), 255).
void EightBitBackground(std::span<uint8_t> v, CalWalk b, uint32_t s);
// 8-bit frames with dark-column correction: rows of b.W samples, column c of
// row r against R = c (B - A) / (W - 1) + A + b8 (the even levels);
// v + o at or below R gives 0, else min((v + o - R)(o + 256) / (o + 256 - b8), 255).
void EightBitBackgroundRamp(std::span<uint8_t> v, CalWalk b, const DarkLevelArrays& levels, uint32_t s, uint32_t o);

}  // namespace calcorr
