// The calibration of the oldest cameras' frames: the slots of the banks a
// frame takes and the two correction formulas (10-bit and 8-bit samples).
//
// Legend: g the gain level, E the read-out and exposure in clock steps, P the
// period in clock steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "camera/models/qv_readout_rules.h"
#include "imaging/filters/background_gain.h"
#include "platform/buffer_slot.h"

struct QvCalIndices {
    uint32_t background = 0, gain = 0, current = 0;
    friend constexpr bool operator==(const QvCalIndices&, const QvCalIndices&) = default;
};

// The 10-bit packing's second hardware (model 1 from revision 2): background
// slot 2g and gain slot g when the exposure ends within the period (E < P) or
// only mode1 is set, else 2g + 1 and g + 4; both 0 on the raw-file player.
QvCalIndices QvCIndices(uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2, bool player);
// The 8-bit read-out, by the model's rule (QvIndexRule); all 0 on the raw-file
// player. pairIndex is the image of a double-exposure pair (1: the second).
// The slots can lie beyond the banks (a gain level or pixel gain out of the
// camera's range): the caller checks each against its bank.
QvCalIndices OthersIndices(QvIndexRule rule, uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2,
                           int32_t pairIndex, uint32_t pixGain, bool hasFlash, bool player);

// Background b subtracted from 10-bit samples v, scaled back to the full range,
// then the gain plane g when it is present (g.p null: no gain correction):
// 0 when v <= b; 1023 when v > 1022; else x = ((v - b) 1024) / (1024 - b),
// x = x g / 1024 with gain, and at most 1023. A missing background (b.p null)
// counts as zeros.
void QvCorrect10(std::span<uint16_t> v, calcorr::CalWalk b, calcorr::CalWalk g);
// The same for 8-bit samples: 0 when v <= b; 255 when v is 255; else
// x = ((v - b) 256) / (256 - b), x = x g / 1024 with gain, and at most 255.
void QvCorrect8(std::span<uint8_t> v, calcorr::CalWalk b, calcorr::CalWalk g);

// The plane of `samples` calibration samples from `offset` in `slot` (one
// sample per image sample, no row skips: the rasters are full width), or an
// empty walk (p null) when the slot holds fewer.
calcorr::CalWalk QvPlane(const BufferSlot<uint16_t>& slot, uint64_t offset, uint64_t samples);
// The same for slot `index` of a bank; an index beyond the bank gives an empty walk.
template <size_t Slots>
calcorr::CalWalk QvPlane(const std::array<BufferSlot<uint16_t>, Slots>& bank, uint32_t index, uint64_t offset,
                         uint64_t samples) {
    return index < Slots ? QvPlane(bank[index], offset, samples) : calcorr::CalWalk{};
}
