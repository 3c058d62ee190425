// The timing words of the KF settings commands, as tables of the cameras' own
// numbers: the rate for a period, the fixed-rate index, the exposure sent and the
// period read back for an index.
#include <gtest/gtest.h>

#include <cstdint>

#include "ports/kf/kf_timing.h"

using namespace kftiming;

namespace {

TEST(KfTiming, RateIsThePeriodsRoundedRateLoweredToAMultipleOf5) {
    struct Case {
        uint32_t periodNs, rate;
    };
    constexpr Case kCases[] = {
        {1'000'000, 1000},
        {1'000'400, 1000},   // 999.6 rounds up to 1000
        {1'002'600, 995},    // 997.4 -> 997 -> 995
        {13'334, 74995},     // 74,996.25 -> 74,996 -> 74,995
        {13'333, 75000},     // 75,001.875 -> 75,002 -> 75,000
        {33'333'333, 30},    // 30.0000003
        {7'000'000, 140},    // 142.857 -> 143 -> 140
        {1, 1'000'000'000},  // the shortest period does not overflow
        {0, 0},              // no rate; the settings write refuses this period before it asks
    };
    for (const auto& c : kCases) EXPECT_EQ(RateFromPeriod(c.periodNs), c.rate) << c.periodNs << " ns";
}

TEST(KfTiming, RateIndexIsTheFirstLimitTheRateIsBelow) {
    struct Case {
        uint32_t rate;
        uint8_t index;
    };
    constexpr Case kCases[] = {
        {0, 1},      {39, 1},     {40, 2},     {79, 2},     {80, 3},
        {160, 4},    {400, 5},    {750, 6},    {1000, 6},   {1499, 6},
        {1500, 7},   {2500, 8},   {4000, 9},   {7500, 10},  {15000, 11},
        {25000, 12}, {40000, 13}, {74995, 13}, {75000, 14}, {1'000'000'000, 14},
    };
    for (const auto& c : kCases) EXPECT_EQ(RateIndex(c.rate), c.index) << c.rate << " frames/s";
}

TEST(KfTiming, PeriodOfOneMillisecondIsRate1000AtIndex6) { EXPECT_EQ(RateIndex(RateFromPeriod(1'000'000)), 6); }

TEST(KfTiming, ExposureEndsThreeMicrosecondsBeforeThePeriodAndFitsSixteenBits) {
    struct Case {
        uint32_t exposureNs, periodNs;
        uint16_t us;
    };
    constexpr Case kCases[] = {
        {999'000, 1'000'000, 997},           // cut to the period minus the margin
        {500'000, 1'000'000, 500},           // fits: sent as it is
        {997'000, 1'000'000, 997},           // exactly at the margin
        {997'999, 1'000'000, 997},           // truncated to whole microseconds
        {5'000, 2'000, 0},                   // period below the margin: 0, not a wrapped count
        {5'000, 3'000, 0},                   // period equal to the margin
        {0, 0, 0},                           // nothing at all
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF},  // no overflow of exposure + margin; kept to 16 bits
        {65'535'000, 100'000'000, 0xFFFF},   // the longest exposure the command holds
        {65'536'000, 100'000'000, 0xFFFF},   // one more is kept at the longest, not wrapped to 0
        {70'000'000, 100'000'000, 0xFFFF},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ExposureUs(c.exposureNs, c.periodNs), c.us) << c.exposureNs << " ns in " << c.periodNs << " ns";
}

TEST(KfTiming, PeriodReadBackForEachRateIndex) {
    struct Case {
        uint8_t index;
        uint32_t rate, periodNs;
    };
    constexpr Case kCases[] = {
        {0, 1000, 1'000'000}, {0, 3, 333'333'333},  {0, 0, 33'333'333},  // a rate of 0 reads as unknown
        {1, 0, 33'333'333},   {2, 0, 16'666'666},   {3, 0, 8'000'000},  {4, 0, 4'000'000}, {5, 0, 2'000'000},
        {6, 0, 1'000'000},    {7, 0, 500'000},      {8, 0, 333'333},    {9, 0, 200'000},   {10, 0, 100'000},
        {11, 0, 50'000},      {12, 0, 33'333},      {13, 0, 20'000},    {14, 0, 10'000},   {15, 0, 33'333'333},
        {255, 0, 33'333'333}, {6, 5000, 1'000'000},  // the rate beside a fixed index is not read
    };
    for (const auto& c : kCases)
        EXPECT_EQ(PeriodFromIndex(c.index, c.rate), c.periodNs) << "index " << int{c.index} << ", rate " << c.rate;
}

}  // namespace
