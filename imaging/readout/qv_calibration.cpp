#include "imaging/readout/qv_calibration.h"

#include <algorithm>

namespace {

constexpr uint32_t kFullScale10 = 1024, kTop10 = 1023;
constexpr uint32_t kFullScale8 = 256, kTop8 = 255;
constexpr uint32_t kGainOne = 1024;  // 1.0 of a gain plane
// Slots a gain level takes in each rule, and what the pair's second image adds.
constexpr uint32_t kQvCSecondGainSlots = 4;
constexpr uint32_t kQv4SlotsPerGain = 3, kQv4SecondImage = 12, kQv4SecondImageGain = 2;
constexpr uint32_t kQv5SecondImage = 8, kQv5PixelGainSlots = 16, kQv5MaxPixelGain = 2;

// The exposure reaches the period's end, unless only mode1 is set.
bool LongTiming(uint32_t E, uint32_t P, int32_t mode1, int32_t mode2) {
    const bool mode1Only = mode2 == 0 && mode1 != 0;
    return !(E < P || mode1Only);
}

// One sample: 0 at or below its background, the top at the top,
// else the difference scaled back to the full range and by the gain.
template <uint32_t FullScale, uint32_t Top, typename Sample>
void Correct(std::span<Sample> v, calcorr::CalWalk b, calcorr::CalWalk g) {
    const bool background = b.p != nullptr, gain = g.p != nullptr;
    calcorr::CalCursor bc(background ? b : calcorr::CalWalk{}), gc(gain ? g : calcorr::CalWalk{});
    for (Sample& s : v) {
        const uint32_t bv = background ? bc.Next() : 0;
        const uint32_t gv = gain ? gc.Next() : kGainOne;
        const uint32_t x = s;
        if (x <= bv) {
            s = 0;
        } else if (x >= Top) {
            s = static_cast<Sample>(Top);
        } else {
            uint32_t y = (x - bv) * FullScale / (FullScale - bv);  // bv < x < Top: the divisor is at least 2
            if (gain) y = static_cast<uint32_t>(uint64_t{y} * gv / kGainOne);
            s = static_cast<Sample>(std::min(y, Top));
        }
    }
}

}  // namespace

QvCalIndices QvCIndices(uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2, bool player) {
    if (player) return {};
    if (!LongTiming(E, P, mode1, mode2)) return {.background = 2 * g, .gain = g};
    return {.background = 2 * g + 1, .gain = g + kQvCSecondGainSlots};
}

QvCalIndices OthersIndices(QvIndexRule rule, uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2,
                           int32_t pairIndex, uint32_t pixGain, bool hasFlash, bool player) {
    if (player) return {};
    const bool second = pairIndex == 1;
    const bool mode1Only = mode2 == 0 && mode1 != 0;
    // The current-conditions slot: negative sums lie beyond the bank as well.
    const auto current = [&](uint32_t add) { return static_cast<uint32_t>(int64_t{pairIndex} + add); };
    switch (rule) {
    case QvIndexRule::Zero: return {};
    case QvIndexRule::Qv4: {
        const uint32_t B = kQv4SlotsPerGain * g + (mode1Only ? 0 : 1) + (E >= P ? 1 : 0);
        return {.background = second ? B + kQv4SecondImage : B,
                .gain = second ? kQv4SecondImageGain : B % kQv4SlotsPerGain,
                .current = current(2 * (B % kQv4SlotsPerGain))};
    }
    case QvIndexRule::Qv5Qv7: {
        const bool within = P > E || mode1Only;
        const uint32_t U = 2 * g + (within ? 0 : 1);
        const uint32_t pixel = pixGain <= kQv5MaxPixelGain && !hasFlash ? kQv5PixelGainSlots * pixGain : 0;
        const uint32_t Rb = (second ? U + kQv5SecondImage : U) + pixel;
        return {.background = Rb, .gain = second || !within ? 1u : 0u, .current = current(2 * (Rb % 2))};
    }
    case QvIndexRule::Qv6: {
        const uint32_t Rb = 2 * g + (P < E || pairIndex > 0 ? 1 : 0);
        return {.background = Rb, .gain = Rb % 2, .current = current(0)};
    }
    }
    return {};
}

void QvCorrect10(std::span<uint16_t> v, calcorr::CalWalk b, calcorr::CalWalk g) {
    Correct<kFullScale10, kTop10>(v, b, g);
}

void QvCorrect8(std::span<uint8_t> v, calcorr::CalWalk b, calcorr::CalWalk g) { Correct<kFullScale8, kTop8>(v, b, g); }

calcorr::CalWalk QvPlane(const BufferSlot<uint16_t>& slot, uint64_t offset, uint64_t samples) {
    if (slot.Empty() || offset > slot.Count() || samples > slot.Count() - offset) return {};
    return {.p = slot.Data() + offset};
}
