// The frame periods and exposures (ns) the P3 and P5 sensors calibrate at, six
// entries each: the P3's full-clock and low-clock pairs (the rest zero), the
// P5's pairs by master clock (entries 0-1 up to 100 MHz, 2-3 up to 180 MHz, 4-5
// above) for the first bank and for the plus-mode bank.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kPPeriodEntries = 6;
using PPeriodTable = std::array<int32_t, kPPeriodEntries>;

inline constexpr PPeriodTable kP3Periods = {2000000, 1000000, 0, 0, 0, 0};
inline constexpr PPeriodTable kP3Exposures = {900000, 900000, 0, 0, 0, 0};
inline constexpr PPeriodTable kP3PeriodsLowClock = {4000000, 2000000, 0, 0, 0, 0};
inline constexpr PPeriodTable kP3ExposuresLowClock = {1800000, 1800000, 0, 0, 0, 0};
// Master clocks below this take the P3's low-clock pairs.
inline constexpr uint32_t kP3LowClockBelowHz = 65000000;

inline constexpr PPeriodTable kP5Periods = {5000000, 3076923, 5000000, 1562500, 5000000, 1369863};
inline constexpr PPeriodTable kP5Exposures = {3073000, 3073000, 1000000, 1000000, 1000000, 1366000};
inline constexpr PPeriodTable kP5PeriodsBank2 = {5000000, 1538462, 5000000, 781250, 5000000, 687285};
inline constexpr PPeriodTable kP5ExposuresBank2 = {1535000, 1535000, 778000, 778000, 1000000, 684000};

// The first P5 entry of a master clock: 4 above 180 MHz, 2 above 100 MHz, else 0.
inline constexpr uint32_t kP5FastClockAboveHz = 180000000;
inline constexpr uint32_t kP5MidClockAboveHz = 100000000;
constexpr uint32_t P5FirstEntry(uint32_t clockHz) {
    return clockHz > kP5FastClockAboveHz ? 4 : (clockHz > kP5MidClockAboveHz ? 2 : 0);
}
