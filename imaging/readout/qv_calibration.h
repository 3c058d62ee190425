// The calibration of the oldest cameras' frames: the slots of the banks a
// frame takes and the two correction formulas (10-bit and 8-bit samples).
//
// Legend: g the gain level, E the read-out and exposure in clock steps, P the
// period in clock steps.
#pragma once

#include <cstdint>
#include <span>

#include "camera/models/qv_readout_rules.h"
#include "imaging/filters/background_gain.h"

struct QvCalIndices {
    uint32_t background = 0, gain = 0, current = 0;
    friend constexpr bool operator==(const QvCalIndices&, const QvCalIndices&) = default;
};

// The 10-bit packing's second hardware (model 1 from revision 2).
QvCalIndices QvCIndices(uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2, bool player);
// The 8-bit read-out, by the model's rule.
QvCalIndices OthersIndices(QvIndexRule rule, uint32_t g, uint32_t E, uint32_t P, int32_t mode1, int32_t mode2,
                           int32_t pairIndex, uint32_t pixGain, bool hasFlash, bool player);

// Background b subtracted from 10-bit samples v, scaled back to the full range,
// then the gain plane g when it is present (g.p null: no gain correction).
void QvCorrect10(std::span<uint16_t> v, calcorr::CalWalk b, calcorr::CalWalk g);
// The same for 8-bit samples.
void QvCorrect8(std::span<uint8_t> v, calcorr::CalWalk b, calcorr::CalWalk g);
