// The BN cameras' frame rate and exposure words, computed from the settings
// record's period and exposure (ns). Pure functions: the settings writer sends
// what they give.
//
// Legend: R the rate in frames per second (rounded, lowered to a multiple of 5),
// b the frame time in microseconds the rate index stands for, v the exposure in
// microseconds as sent.
#pragma once

#include <cstdint>

namespace bntiming {

struct BnRate {
    uint8_t index;    // 1 (slowest) to 7
    int32_t frameUs;  // b
};

// The rate index and frame time of a period; `videoMode1` selects the NTSC
// frame times of the two slowest indexes. The period must not be 0.
BnRate RateFromPeriod(uint32_t periodNs, bool videoMode1);

// The exposure word of "0702": the exposure cut to the frame time less 17 µs,
// lowered to a multiple of 5, then held between 23 and 32,763.
uint16_t ExposureWord(uint32_t exposureNs, int32_t frameUs);
// The exposure word of "0701": that word, at most 16,653.
uint16_t ExposureWord1(uint16_t exposureWord);

}  // namespace bntiming
