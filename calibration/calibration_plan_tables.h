// The periods and exposures the calibration acquisitions step through, and
// the driver's exported copies of them for applications.
//
// The procedures read the constant tables here (the J5 ones through the
// camera's own copy, camera/j5_periods.h, which the J5 background acquisition
// rewrites for its sub-model and firmware). The exported tables are
// process-wide copies: writing to one changes no acquisition; the J5
// acquisition copies the camera's rewritten tables over g_anPerJ5 and
// g_anPerJ5P, so the last J5 camera measured decides what they hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "QvExport.h"
#include "camera/j5_periods.h"

inline constexpr size_t kCalPlanEntries = 6;  // entries of the P3, P5 and J5 tables
inline constexpr size_t kJ5PairEntries = 2;   // entries of the J5 clock-speed pairs
using CalPlanTable = std::array<int32_t, kCalPlanEntries>;
using J5PeriodPair = std::array<int32_t, kJ5PairEntries>;
static_assert(kJ5PeriodEntries == kCalPlanEntries, "the J5 tables are plan tables of six entries");

// P3 period and exposure pairs (ns) at the fast master clock and below 65 MHz.
inline constexpr CalPlanTable kP3FastPeriods = {2000000, 1000000, 0, 0, 0, 0};
inline constexpr CalPlanTable kP3FastExposures = {900000, 900000, 0, 0, 0, 0};
inline constexpr CalPlanTable kP3SlowPeriods = {4000000, 2000000, 0, 0, 0, 0};
inline constexpr CalPlanTable kP3SlowExposures = {1800000, 1800000, 0, 0, 0, 0};
// P5 periods and exposures (ns), and those of its second bank.
inline constexpr CalPlanTable kP5Periods = {5000000, 3076923, 5000000, 1562500, 5000000, 1369863};
inline constexpr CalPlanTable kP5Exposures = {3073000, 3073000, 1000000, 1000000, 1000000, 1366000};
inline constexpr CalPlanTable kP5PeriodsBank2 = {5000000, 1538462, 5000000, 781250, 5000000, 687285};
inline constexpr CalPlanTable kP5ExposuresBank2 = {1535000, 1535000, 778000, 778000, 1000000, 684000};
// The J5 periods (ns) of the body that calibrates at periods of its own
// (CameraTraits::j5OwnPeriods), which takes them in place of the first tables,
// and the pairs that replace the first two entries on firmware with the two
// clock speeds (the second pair for that body, the first for the others).
inline constexpr J5PeriodTable kJ5OwnPeriods = {5000000, 3076923, 2857142, 2150537, 2000000, 1562500};
inline constexpr J5PeriodTable kJ5OwnPeriodsBank2 = {2500000, 1538465, 1428571, 1075270, 1000000, 781250};
inline constexpr J5PeriodPair kJ5ClockPair1 = {5000000, 1818181};
inline constexpr J5PeriodPair kJ5ClockPair1Bank2 = {5000000, 1000000};
inline constexpr J5PeriodPair kJ5ClockPair2 = {5000000, 2000000};
inline constexpr J5PeriodPair kJ5ClockPair2Bank2 = {5000000, 1000000};

QV_BEGIN_C
QV_EXPORT extern int32_t g_anPerP3f[kCalPlanEntries];
QV_EXPORT extern int32_t g_anExpP3f[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerP3l[kCalPlanEntries];
QV_EXPORT extern int32_t g_anExpP3l[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerP5[kCalPlanEntries];
QV_EXPORT extern int32_t g_anExpP5[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerP5P[kCalPlanEntries];
QV_EXPORT extern int32_t g_anExpP5P[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerJ5[kCalPlanEntries];   // the last J5 camera measured
QV_EXPORT extern int32_t g_anPerJ5P[kCalPlanEntries];  // the last J5 camera measured, second bank
QV_EXPORT extern int32_t g_anPerJ5D[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerJ5DP[kCalPlanEntries];
QV_EXPORT extern int32_t g_anPerJ5x1N[kJ5PairEntries];
QV_EXPORT extern int32_t g_anPerJ5x1P[kJ5PairEntries];
QV_EXPORT extern int32_t g_anPerJ5x2N[kJ5PairEntries];
QV_EXPORT extern int32_t g_anPerJ5x2P[kJ5PairEntries];
QV_END_C

// Copies a camera's J5 tables over g_anPerJ5 and g_anPerJ5P.
void PublishJ5Tables(const J5PeriodTables& tables);
