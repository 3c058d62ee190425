// Predefined frame periods (ns) and exposures (us) of the J6 sensor: three of
// each for each of 32 window classes; classes 11 to 31 are zero.
//
// Three sets of tables exist: the standard ones, those of the second firmware
// (above firmware 100: periods only) and those of the new generation (periods
// and exposures). The second-firmware and new-generation values are not known
// here: those tables hold the standard values until they are.
//
// Each J6 camera runs with its own set, chosen when it opens and kept with its
// sensor setup (CameraView::j6Tables); the minimum-period rule and the
// calibration read that set through J6Periods and J6Exposures, which return
// copies nobody writes. The exported tables are process-wide copies for the
// applications that read them: opening a J6 camera copies its set over
// g_anPerJ6 (and, for the new generation, g_anExpJ6), so the last J6 camera
// opened decides what they hold. Writing to any exported table changes no
// camera's timing.
#pragma once

#include <cstdint>
#include <span>

#include "QvExport.h"

struct CameraView;

constexpr uint32_t kJ6PeriodEntries = 96;

QV_BEGIN_C
QV_EXPORT extern int32_t g_anPerJ6[kJ6PeriodEntries];    // ns: the set of the last J6 camera opened
QV_EXPORT extern int32_t g_anExpJ6[kJ6PeriodEntries];    // us: the set of the last J6 camera opened
QV_EXPORT extern int32_t g_anPerJ6_2[kJ6PeriodEntries];  // ns: second firmware
QV_EXPORT extern int32_t g_anPerJ6_3[kJ6PeriodEntries];  // ns: new generation
QV_EXPORT extern int32_t g_anExpJ6_3[kJ6PeriodEntries];  // us: new generation
QV_END_C

// Which set of tables a J6 camera runs with.
enum class J6Tables : uint8_t {
    Standard,
    SecondFirmware,  // firmware above 100: its own periods, the standard exposures
    NewGen,          // its own periods and exposures
};

// The set a camera runs with: the new generation's, the second firmware's, or
// the standard one (also for every camera without the J6 sensor).
J6Tables J6TablesOf(const CameraView& cam);

// A set's tables, unchanged for the life of the process.
std::span<const int32_t, kJ6PeriodEntries> J6Periods(J6Tables tables);
std::span<const int32_t, kJ6PeriodEntries> J6Exposures(J6Tables tables);

// Copies a set over the exported g_anPerJ6 and g_anExpJ6 as an opened camera
// announces it: the new generation both, the second firmware the periods, the
// standard set nothing (the exported tables keep what the last camera left).
void PublishJ6Tables(J6Tables tables);
