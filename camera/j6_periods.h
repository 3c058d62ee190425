// Predefined frame periods of the J6 sensor: three periods in ns for each of 32
// window classes; classes 11 to 31 are zero.
//
// g_anPerJ6 is the exported, process-wide copy that the calibration procedures
// read and may replace. The minimum-period rule never reads it: it reads the
// documented periods (J6StandardPeriods), so what another camera's calibration
// writes cannot change the periods of a camera already open.
#pragma once

#include <cstdint>
#include <span>

#include "QvExport.h"

constexpr uint32_t kJ6PeriodEntries = 96;

QV_BEGIN_C
QV_EXPORT extern int32_t g_anPerJ6[kJ6PeriodEntries];
QV_END_C

// The documented periods, unchanged for the life of the process.
std::span<const int32_t, kJ6PeriodEntries> J6StandardPeriods();
