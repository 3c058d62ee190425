#include "ports/kf/kf_timing.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace kftiming {

namespace {

constexpr double kNsPerSecond = 1e9;
constexpr uint32_t kWholeNsPerSecond = 1'000'000'000;
constexpr uint32_t kRateStep = 5;  // the camera takes rates in steps of 5 frames per second
constexpr uint32_t kNsPerUs = 1000;

// The fixed rates of the older firmware, from index 1: a rate below `belowRate`
// takes this index (the first row that fits), and the index reads back as
// `periodNs`. The last index has no limit; it takes every rate above the others.
struct FixedRate {
    uint32_t belowRate;
    uint32_t periodNs;
};
// clang-format off
constexpr FixedRate kFixedRates[] = {
    {40, kUnknownRatePeriodNs}, {80, 16'666'666}, {160, 8'000'000}, {400, 4'000'000}, {750, 2'000'000},
    {1500, 1'000'000},          {2500, 500'000},  {4000, 333'333},  {7500, 200'000},  {15000, 100'000},
    {25000, 50'000},            {40000, 33'333},  {75000, 20'000},  {0, 10'000},
};
// clang-format on
constexpr size_t kFixedRateCount = std::size(kFixedRates);  // indexes 1 to 14
constexpr uint8_t kTopRateIndex = kFixedRateCount;

}  // namespace

uint32_t RateFromPeriod(uint32_t periodNs) {
    if (periodNs == 0) return 0;
    const auto rate = static_cast<uint32_t>(kNsPerSecond / periodNs + 0.5);
    return rate - rate % kRateStep;
}

uint8_t RateIndex(uint32_t rate) {
    for (size_t i = 0; i + 1 < kFixedRateCount; ++i)
        if (rate < kFixedRates[i].belowRate) return static_cast<uint8_t>(i + 1);
    return kTopRateIndex;
}

uint16_t ExposureUs(uint32_t exposureNs, uint32_t periodNs) {
    uint64_t exposure = exposureNs;
    if (periodNs < exposure + kExposureMarginNs)
        exposure = periodNs > kExposureMarginNs ? periodNs - kExposureMarginNs : 0;
    return static_cast<uint16_t>(std::min<uint64_t>(exposure / kNsPerUs, UINT16_MAX));
}

uint32_t PeriodFromIndex(uint8_t index, uint32_t rate) {
    if (index == kFreeRateIndex) return rate == 0 ? kUnknownRatePeriodNs : kWholeNsPerSecond / rate;
    if (index > kTopRateIndex) return kUnknownRatePeriodNs;
    return kFixedRates[index - 1].periodNs;
}

}  // namespace kftiming
