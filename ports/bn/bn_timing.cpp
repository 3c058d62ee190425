#include "ports/bn/bn_timing.h"

#include <algorithm>

namespace bntiming {
namespace {

constexpr double kNsPerSecond = 1e9;
constexpr uint32_t kRateStep = 5;  // rates are counted in steps of 5 frames per second

// Rows from the slowest: up to `highestRate` R the index and its frame times.
struct RateRow {
    uint32_t highestRate;
    uint8_t index;
    int32_t frameUs;        // b
    int32_t frameUsVideo1;  // b with video mode 1
};
constexpr RateRow kRateRows[] = {
    {39, 1, 40000, 33333}, {79, 2, 20000, 16666}, {159, 3, 8000, 8000},
    {399, 4, 4000, 4000},  {749, 5, 2000, 2000},  {1499, 6, 1000, 1000},
};
constexpr RateRow kFastestRate = {UINT32_MAX, 7, 500, 500};

// The exposure the camera takes: it ends 17 µs before the frame does, and
// stays within the words' range.
constexpr int64_t kExposureMarginUs = 17;
constexpr int64_t kExposureStepUs = 5;
constexpr int64_t kShortestExposureUs = 23, kLongestExposureUs = 32763;
constexpr uint16_t kLongestExposure1Us = 16653;
constexpr uint32_t kNsPerUs = 1000;

}  // namespace

BnRate RateFromPeriod(uint32_t periodNs, bool videoMode1) {
    const auto rounded = static_cast<uint32_t>(kNsPerSecond / periodNs + 0.5);
    const uint32_t rate = rounded - rounded % kRateStep;
    const RateRow* row = &kFastestRate;
    for (const RateRow& r : kRateRows)
        if (rate <= r.highestRate) {
            row = &r;
            break;
        }
    return {row->index, videoMode1 ? row->frameUsVideo1 : row->frameUs};
}

uint16_t ExposureWord(uint32_t exposureNs, int32_t frameUs) {
    int64_t us = std::min<int64_t>(exposureNs / kNsPerUs, int64_t{frameUs} - kExposureMarginUs);
    if (us > 0) us -= us % kExposureStepUs;
    return static_cast<uint16_t>(std::clamp(us, kShortestExposureUs, kLongestExposureUs));
}

uint16_t ExposureWord1(uint16_t exposureWord) { return std::min(exposureWord, kLongestExposure1Us); }

}  // namespace bntiming
