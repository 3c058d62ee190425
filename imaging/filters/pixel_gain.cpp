// Legend: v a sample, g its gain sample (1024 = 1.0), M the largest sample
// value, r0, r1, r2 the pixel's reference levels, t0, t1, t2 the targets of
// its Bayer phase, s0, s1, s2 its slopes, s the shift of 8-bit frames, k a
// gain factor (1024 = 1.0), W the samples of a row, x = v / 1023 and y the
// polynomial's value.
#include "imaging/filters/pixel_gain.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "QvImageFilters.h"
#include "camera/models/sensor_types.h"

namespace calcorr {
namespace {

constexpr uint32_t kGainShift = 10;  // gain samples count in 1024ths
constexpr uint32_t kGainOne = 1u << kGainShift;
constexpr float kRound = 0.5f;
constexpr float kPolynomialScale = 1023.0f;  // the calibration's 10-bit full scale
constexpr uint32_t kByteMax = 255;
constexpr uint32_t kEightBitShiftMax = 2;                           // the 10-bit calibration on 8-bit frames
constexpr uint32_t kDigitalGainSteps[] = {1448, 2048, 2896, 4096};  // gain words 1 to 4

// The incremental walk over a calibration frame (or a plane that steps as it
// does): W samples a row, rowStep skipped at each row's end, plusSkip skipped
// after every plusLength image samples (counted in whole rows: plusLength is
// one or two rows).
// The position is kept as a count, so stepping past the frame's end after
// its last row forms no pointer.
template <typename T>
class Cursor {
public:
    Cursor(const T* p, const CalWalk& steps) : base_(p), steps_(steps) {}
    const T* Row() const { return base_ + at_; }
    void NextRow(uint32_t used) {
        at_ += size_t{used} + steps_.rowStep;
        if (steps_.plusLength == 0) return;
        since_ += used;
        while (since_ >= steps_.plusLength) {
            since_ -= steps_.plusLength;
            at_ += steps_.plusSkip;
        }
    }

private:
    const T* base_;
    CalWalk steps_;
    size_t at_ = 0;
    uint32_t since_ = 0;
};

// Runs f(row's samples, row index, samples in the row) over the samples row
// by row; the last row may be short.
template <typename S, typename F>
void ForEachRow(std::span<S> v, uint32_t W, F&& f) {
    if (W == 0) return;
    for (size_t start = 0, row = 0; start < v.size(); start += W, ++row) {
        const uint32_t used = static_cast<uint32_t>(std::min<size_t>(W, v.size() - start));
        f(v.subspan(start, used), static_cast<uint32_t>(row), used);
    }
}

uint32_t LimitTo(int64_t value, uint32_t M) { return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, M)); }

// + 0.5 and truncation; a negative term is 0.
int64_t RoundTerm(float term) {
    const float r = term + kRound;
    return r <= 0.0f ? 0 : static_cast<int64_t>(r);
}

template <typename S>
void SinglePoint(std::span<S> v, CalWalk g, uint32_t M) {
    if (g.p == nullptr) {
        for (S& x : v) x = static_cast<S>(std::min<uint32_t>(x, M));
        return;
    }
    Cursor<uint16_t> gain(g.p, g);
    ForEachRow(v, g.W, [&](std::span<S> row, uint32_t, uint32_t used) {
        const uint16_t* gr = gain.Row();
        for (uint32_t c = 0; c < used; ++c)
            row[c] = static_cast<S>(std::min<uint32_t>((uint32_t{gr[c]} * row[c]) >> kGainShift, M));
        gain.NextRow(used);
    });
}

// Three segments over samples of any width: r and t already at the samples' bits.
template <typename S>
void ThreeSegments(std::span<S> v, const CalWalk (&refs)[2], const float* const (&slopes)[3],
                   const uint16_t (&targets)[3][4], bool colour, uint32_t bayer, uint32_t s, uint32_t M) {
    if (refs[0].p == nullptr || refs[1].p == nullptr || slopes[0] == nullptr || slopes[1] == nullptr ||
        slopes[2] == nullptr)
        return;
    const CalWalk& steps = refs[0];
    Cursor<uint16_t> r0(refs[0].p, steps), r1(refs[1].p, steps);
    Cursor<float> s0(slopes[0], steps), s1(slopes[1], steps), s2(slopes[2], steps);
    ForEachRow(v, steps.W, [&](std::span<S> row, uint32_t y, uint32_t used) {
        for (uint32_t c = 0; c < used; ++c) {
            const uint32_t phase = TargetPhase(y, c, bayer, colour);
            const int64_t x = row[c];
            const int64_t ref0 = r0.Row()[c] >> s, ref1 = r1.Row()[c] >> s;
            const int64_t t0 = targets[0][phase] >> s, t1 = targets[1][phase] >> s;
            int64_t out;
            if (x < ref0)
                out = RoundTerm(static_cast<float>(x) * s0.Row()[c]);
            else if (x < ref1)
                out = RoundTerm(s1.Row()[c] * static_cast<float>(x - ref0)) + t0;
            else
                out = RoundTerm(s2.Row()[c] * static_cast<float>(x - ref1)) + t1;
            row[c] = static_cast<S>(LimitTo(out, M));
        }
        for (Cursor<uint16_t>* r : {&r0, &r1}) r->NextRow(used);
        for (Cursor<float>* p : {&s0, &s1, &s2}) p->NextRow(used);
    });
}

}  // namespace

uint32_t TargetPhase(uint32_t row, uint32_t column, uint32_t bayer, bool colour) {
    if (!colour) return 0;
    const uint32_t ry = (row + (bayer & 1)) & 1;
    const uint32_t cx = (column + (bayer >> 1)) & 1;
    // (0, 0) 1, (0, 1) 0, (1, 0) 2, (1, 1) 3
    static constexpr uint32_t kPhase[2][2] = {{1, 0}, {2, 3}};
    return kPhase[ry][cx];
}

void SinglePointGain(std::span<uint16_t> v, CalWalk g, uint32_t M) { SinglePoint(v, g, M); }

void J6MultiPointGain(std::span<uint16_t> v, const CalWalk (&refs)[3], const uint16_t (&targets)[3][4], bool colour,
                      uint32_t bayer, uint32_t M) {
    if (refs[0].p == nullptr || refs[1].p == nullptr || refs[2].p == nullptr) return;
    const CalWalk& steps = refs[0];
    Cursor<uint16_t> c0(refs[0].p, steps), c1(refs[1].p, steps), c2(refs[2].p, steps);
    ForEachRow(v, steps.W, [&](std::span<uint16_t> row, uint32_t y, uint32_t used) {
        for (uint32_t c = 0; c < used; ++c) {
            const uint32_t phase = TargetPhase(y, c, bayer, colour);
            const int64_t x = row[c];
            const int64_t r0 = c0.Row()[c], r1 = c1.Row()[c], r2 = c2.Row()[c];
            const int64_t t0 = targets[0][phase], t1 = targets[1][phase], t2 = targets[2][phase];
            int64_t out = x;  // a reference the calibration cannot give: the sample stays
            if (x < r0) {
                if (r0 != 0) out = RoundTerm(static_cast<float>(x * t0) / static_cast<float>(r0));
            } else if (x < r1) {
                if (r1 != r0)
                    out = RoundTerm(static_cast<float>(t1 - t0) / static_cast<float>(r1 - r0) *
                                    static_cast<float>(x - r0)) +
                          t0;
            } else if (r2 != r1) {
                out =
                    RoundTerm(static_cast<float>(t2 - t1) / static_cast<float>(r2 - r1) * static_cast<float>(x - r1)) +
                    t1;
            }
            row[c] = static_cast<uint16_t>(LimitTo(out, M));
        }
        for (Cursor<uint16_t>* r : {&c0, &c1, &c2}) r->NextRow(used);
    });
}

void ThreeSegmentGain(std::span<uint16_t> v, const CalWalk (&refs)[2], const float* const (&slopes)[3],
                      const uint16_t (&targets)[3][4], bool colour, uint32_t bayer, uint32_t M) {
    ThreeSegments(v, refs, slopes, targets, colour, bayer, 0, M);
}

uint32_t PolynomialGainThreshold(uint32_t procLevel, uint32_t sensorType) {
    constexpr uint32_t kLevelCameraCorrected = 2;
    return procLevel == kLevelCameraCorrected && sensorType != kSensorZ10 ? kPolynomialKeepAbove : kPolynomialKeepNone;
}

void PolynomialGain(std::span<uint16_t> v, const float* const (&planes)[4], const CalWalk& stepping, uint32_t threshold,
                    uint32_t M) {
    for (const float* plane : planes)
        if (plane == nullptr) return;
    Cursor<float> a(planes[0], stepping), b(planes[1], stepping), c(planes[2], stepping), d(planes[3], stepping);
    const float top = static_cast<float>(M);
    ForEachRow(v, stepping.W, [&](std::span<uint16_t> row, uint32_t, uint32_t used) {
        for (uint32_t i = 0; i < used; ++i) {
            const float x = static_cast<float>(row[i]) / kPolynomialScale;
            float y = (((a.Row()[i] * x + b.Row()[i]) * x + c.Row()[i]) * x + d.Row()[i]) * kPolynomialScale;
            if (row[i] > threshold) y = std::max(y, static_cast<float>(row[i]));
            // Not-a-number (an empty plane) counts as below 0.
            row[i] = !(y > 0.0f) ? 0 : y >= top ? static_cast<uint16_t>(M) : static_cast<uint16_t>(y);
        }
        for (Cursor<float>* p : {&a, &b, &c, &d}) p->NextRow(used);
    });
}

void EightBitGain(std::span<uint8_t> v, CalWalk g) { SinglePoint(v, g, kByteMax); }

void EightBitThreeSegmentGain(std::span<uint8_t> v, const CalWalk (&refs)[2], const float* const (&slopes)[3],
                              const uint16_t (&targets)[3][4], bool colour, uint32_t bayer, uint32_t s) {
    ThreeSegments(v, refs, slopes, targets, colour, bayer, std::min(s, kEightBitShiftMax), kByteMax);
}

uint32_t DigitalGainFactor(uint32_t gainWord) {
    if (gainWord >= 1 && gainWord <= std::size(kDigitalGainSteps)) return kDigitalGainSteps[gainWord - 1];
    return kGainOne;
}

bool DigitalGainApplies(JDigitalGain rule, uint32_t sensorVariant, uint32_t firmware) {
    switch (rule) {
    case JDigitalGain::Never: return false;
    case JDigitalGain::Always: return true;
    case JDigitalGain::WithVariant: return sensorVariant != 0;
    case JDigitalGain::FirmwareBelow171: return firmware < kDigitalGainInCameraFirmware;
    case JDigitalGain::FirmwareFrom112: return firmware >= kDigitalGainFirstFirmware;
    }
    return false;
}

uint32_t ClockGainFactor(JClockGain rule, uint32_t clockHz) {
    switch (rule) {
    case JClockGain::None: break;
    case JClockGain::Above230MHz: return clockHz > kClockGainFastHz230 ? kClockGain230 : kGainOne;
    case JClockGain::Above200MHz: return clockHz > kClockGainFastHz200 ? kClockGain200 : kGainOne;
    }
    return kGainOne;
}

void ApplyGainFactor(void* samples, uint32_t W, uint32_t H, uint32_t B, uint32_t k) {
    if (k == kGainOne) return;
    Gain(static_cast<int32_t>(W), static_cast<int32_t>(H), static_cast<int32_t>(B), static_cast<int32_t>(k), samples);
}

}  // namespace calcorr
