/*
 * Holds the writable, process-wide tables that applications see, and the one function here that
 * rewrites two of them. The tables start from literal values, so they are usable before any camera
 * is measured. PublishJ5Tables then replaces the normal and second-bank J5 periods together under
 * a lock.
 */
#include "calibration/calibration_plan_tables.h"

#include <algorithm>
#include <mutex>

// The exported copies start with the constant tables' values (a test holds
// them equal).
int32_t g_anPerP3f[kCalPlanEntries] = {2000000, 1000000, 0, 0, 0, 0};
int32_t g_anExpP3f[kCalPlanEntries] = {900000, 900000, 0, 0, 0, 0};
int32_t g_anPerP3l[kCalPlanEntries] = {4000000, 2000000, 0, 0, 0, 0};
int32_t g_anExpP3l[kCalPlanEntries] = {1800000, 1800000, 0, 0, 0, 0};
int32_t g_anPerP5[kCalPlanEntries] = {5000000, 3076923, 5000000, 1562500, 5000000, 1369863};
// Entry i goes with entry i of g_anPerP5 and stays below it: entry 1 exposes 3073000 ns of a
// 3076923 ns period, leaving 3923 ns.
int32_t g_anExpP5[kCalPlanEntries] = {3073000, 3073000, 1000000, 1000000, 1000000, 1366000};
int32_t g_anPerP5P[kCalPlanEntries] = {5000000, 1538462, 5000000, 781250, 5000000, 687285};
int32_t g_anExpP5P[kCalPlanEntries] = {1535000, 1535000, 778000, 778000, 1000000, 684000};
int32_t g_anPerJ5[kCalPlanEntries] = {5000000, 3076923, 2500000, 1834862, 1666666, 1369863};
int32_t g_anPerJ5P[kCalPlanEntries] = {2500000, 1538461, 1250000, 918273, 833333, 687285};
int32_t g_anPerJ5D[kCalPlanEntries] = {5000000, 3076923, 2857142, 2150537, 2000000, 1562500};
int32_t g_anPerJ5DP[kCalPlanEntries] = {2500000, 1538465, 1428571, 1075270, 1000000, 781250};
int32_t g_anPerJ5x1N[kJ5PairEntries] = {5000000, 1818181};
int32_t g_anPerJ5x1P[kJ5PairEntries] = {5000000, 1000000};
int32_t g_anPerJ5x2N[kJ5PairEntries] = {5000000, 2000000};
int32_t g_anPerJ5x2P[kJ5PairEntries] = {5000000, 1000000};

namespace {
// Two J5 cameras measured at once copy whole tables one after the other.
std::mutex g_publishLock;
}  // namespace

void PublishJ5Tables(const J5PeriodTables& tables) {
    // Held across both copies, so the two arrays end up from the same camera when two calls
    // overlap.
    const std::lock_guard lock(g_publishLock);
    std::copy(tables.normal.begin(), tables.normal.end(), g_anPerJ5);
    std::copy(tables.bank2.begin(), tables.bank2.end(), g_anPerJ5P);
}
