/*
 * Levels image samples in place against a reference: a calibration background, a dark-level ramp
 * across the row, or both. Passes with a background draw one calibration sample from a CalCursor
 * for each image sample, so a span has to start where its walk starts and be taken in order
 * without gaps. The ramp passes also count columns and rows themselves to pick the row's levels,
 * which must exist for every row the span reaches. Results are held between 0 and the largest
 * sample value, and no state outlives a call.
 */
#include "imaging/filters/background_gain.h"

#include <algorithm>

namespace calcorr {

namespace {

constexpr uint32_t kGainOne = 1024;
constexpr int kGainShift = 10;
constexpr uint32_t kWideGainShift = 12;  // the old J6's gains count in 1/4096
constexpr uint16_t kSignBit = 0x8000;
constexpr uint16_t kMagnitude = 0x7FFF;
constexpr double kLinearScale = 1024.0;
constexpr double kSquareScale = 32768.0;
constexpr uint32_t kByteRange = 256;
constexpr uint32_t kByteMax = 255;
constexpr uint32_t kEightBitTopShift = 2;  // 8 of the calibration's 10 bits

// The J6 form of one sample.
uint16_t J6Sample(uint16_t v, uint32_t b, uint32_t G, uint32_t shift, uint32_t M) {
    // Tested before the ceiling, so a background above M still gives 0 for samples up to it, and v
    // - b below cannot wrap.
    if (v <= b) return 0;
    if (v > M) return static_cast<uint16_t>(M);
    return static_cast<uint16_t>(std::min<uint64_t>((uint64_t{v - b} * G) >> shift, M));
}

// A level that runs in a line from A at column 0 to B at column W - 1,
// truncated toward zero; a row of one column keeps A.
int64_t Ramp(int64_t A, int64_t B, uint64_t x, uint32_t W) {
    // Multiplying before dividing keeps the fraction: A = 20, B = 10, W = 4 at x = 1 gives -10 / 3
    // = -3, hence 17. The casts keep the division signed for falling ramps.
    return W > 1 ? (B - A) * static_cast<int64_t>(x) / static_cast<int64_t>(W - 1) + A : A;
}

// For example 0x8400 at scale 1024 is -1.0.
double SignMagnitude(uint16_t word, double scale) {
    const double magnitude = word & kMagnitude;
    return ((word & kSignBit) != 0 ? -magnitude : magnitude) / scale;
}

}  // namespace

void SubtractBackgroundScaled(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t M) {
    if (b.p == nullptr) return;
    CalCursor cursor(b);
    const uint64_t FS = uint64_t{M} + 1;
    for (uint16_t& s : v) {
        const uint32_t bs = cursor.Next();
        // v <= b first: past it b < v <= M, so FS - b is never 0.
        if (s <= bs) {
            s = 0;
        } else if (s > M) {
            s = static_cast<uint16_t>(M);
        } else {
            const uint64_t d = s - bs;
            // With M = 1023, bs = 24 and s = 524, the stretch gives 500 x 1024 / 1000 = 512; a G
            // of 1536 gives 750 instead. Only the gain branch can exceed M.
            const uint64_t c = G <= kGainOne ? d * FS / (FS - bs) : (d * G) >> kGainShift;
            s = static_cast<uint16_t>(std::min<uint64_t>(c, M));
        }
    }
}

void SubtractBackgroundRamp(std::span<uint16_t> v, CalWalk b, const DarkLevelArrays& levels, uint32_t o,
                            uint32_t x0cols, uint32_t G, uint32_t M) {
    if (b.p == nullptr || b.W == 0) return;
    CalCursor cursor(b);
    uint32_t c = 0;
    size_t r = 0;
    for (uint16_t& s : v) {
        // Parity follows the sensor column, so a region starting at an odd column begins with the
        // odd levels.
        const uint64_t x = uint64_t{c} + x0cols;
        const bool even = x % 2 == 0;
        const int64_t A = even ? levels.firstEven[r] : levels.firstOdd[r];
        const int64_t B = even ? levels.secondEven[r] : levels.secondOdd[r];
        const int64_t R = Ramp(A, B, x, b.W) + cursor.Next();
        const int64_t shifted = int64_t{s} + o;
        if (shifted <= R) {
            s = 0;
        } else {
            int64_t d = shifted - R;
            if (G > kGainOne) d = (d * G) >> kGainShift;
            // Held at M whatever the gain: the difference alone can pass it.
            s = static_cast<uint16_t>(std::min<int64_t>(d, M));
        }
        // Wraps at the same width as the cursor's row, keeping levels and background on the same
        // row.
        if (++c == b.W) {
            c = 0;
            ++r;
        }
    }
}

void SubtractDarkRamp(std::span<uint16_t> v, uint32_t W, const DarkLevelArrays& levels, uint32_t o, uint32_t M) {
    if (W == 0) return;
    uint32_t c = 0;
    size_t r = 0;
    for (uint16_t& s : v) {
        const int64_t R = Ramp(levels.firstEven[r], levels.secondEven[r], c, W);
        const int64_t shifted = int64_t{s} + o;
        s = shifted <= R ? 0 : static_cast<uint16_t>(std::min<int64_t>(shifted - R, M));
        if (++c == W) {
            c = 0;
            ++r;
        }
    }
}

void SubtractBackgroundJ6(std::span<uint16_t> v, CalWalk b, uint32_t G, uint32_t Gc, uint32_t shift, uint32_t H,
                          uint32_t M) {
    if (b.p == nullptr || b.W == 0) return;
    CalCursor cursor(b);
    // The rows around the centre line take their own gain in the 1/4096 form.
    const int64_t mid = H / 2;
    // Inclusive bounds: H = 1024 gives rows 510 to 513, counted from the span's first row. Signed,
    // since a small H puts the first bound below 0.
    const int64_t firstCentre = mid - 3 + 1, lastCentre = mid + 2 - 1;
    uint32_t c = 0;
    int64_t r = 0;
    for (uint16_t& s : v) {
        const bool centre = shift == kWideGainShift && r >= firstCentre && r <= lastCentre;
        s = J6Sample(s, cursor.Next(), centre ? Gc : G, shift, M);
        if (++c == b.W) {
            c = 0;
            ++r;
        }
    }
}

uint16_t J6PolynomialBackground(uint16_t b0, uint16_t p1, uint16_t p2, uint32_t T) {
    const double t = T;
    // The 0.5 turns the final truncation into rounding: b0 = 100, p1 = 0x0200 (0.5), p2 = 0 and T
    // = 41 give 121.0, so 121.
    const double b = (SignMagnitude(p2, kSquareScale) * t + SignMagnitude(p1, kLinearScale)) * t + b0 + 0.5;
    if (b < 0) return 0;
    // Limited before the cast, as converting a double outside the target's range is undefined.
    return static_cast<uint16_t>(std::min(b, double{UINT16_MAX}));
}

void SubtractPolynomialBackgroundJ6(std::span<uint16_t> v, const CalWalk (&planes)[3], uint32_t T, uint32_t G,
                                    uint32_t M) {
    if (planes[0].p == nullptr || planes[1].p == nullptr || planes[2].p == nullptr) return;
    // Each plane has its own cursor, as their row steps may differ; all three advance once per
    // sample.
    CalCursor constant(planes[0]), linear(planes[1]), square(planes[2]);
    for (uint16_t& s : v) {
        const uint16_t b0 = constant.Next(), p1 = linear.Next(), p2 = square.Next();
        s = J6Sample(s, J6PolynomialBackground(b0, p1, p2, T), G, kGainShift, M);
    }
}

uint32_t EightBitShift(int64_t pixelGain) {
    // Gains 0, 1 and 2 give shifts 2, 1 and 0; the clamp holds anything beyond to the nearer end.
    return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{kEightBitTopShift} - pixelGain, 0, kEightBitTopShift));
}

void EightBitBackground(std::span<uint8_t> v, CalWalk b, uint32_t s) {
    if (b.p == nullptr) return;
    CalCursor cursor(b);
    const uint32_t shift = std::min(s, kEightBitTopShift);
    for (uint8_t& sample : v) {
        // The mask keeps b8 at 255 or less, so the divisor 256 - b8 is at least 1.
        const uint32_t b8 = (uint32_t{cursor.Next()} >> shift) & kByteMax;
        sample =
            sample <= b8
                ? 0
                : static_cast<uint8_t>(std::min<uint32_t>((sample - b8) * kByteRange / (kByteRange - b8), kByteMax));
    }
}

void EightBitBackgroundRamp(std::span<uint8_t> v, CalWalk b, const DarkLevelArrays& levels, uint32_t s, uint32_t o) {
    if (b.p == nullptr || b.W == 0) return;
    CalCursor cursor(b);
    const uint32_t shift = std::min(s, kEightBitTopShift);
    // The pedestal widens the range the stretch restores: with o = 16, b8 = 16 and flat zero
    // levels, sample 116 gives 116 x 272 / 256 = 123.
    const int64_t range = int64_t{o} + kByteRange;
    uint32_t c = 0;
    size_t r = 0;
    for (uint8_t& sample : v) {
        const int64_t b8 = (uint32_t{cursor.Next()} >> shift) & kByteMax;
        const int64_t R = Ramp(levels.firstEven[r], levels.secondEven[r], c, b.W) + b8;
        const int64_t shifted = int64_t{sample} + o;
        // range - b8 > 0: b8 is a byte and o is not negative.
        sample =
            shifted <= R ? 0 : static_cast<uint8_t>(std::min<int64_t>((shifted - R) * range / (range - b8), kByteMax));
        if (++c == b.W) {
            c = 0;
            ++r;
        }
    }
}

}  // namespace calcorr
