// Conversions between the camera's timing steps and time. One step is divider
// cycles of the sensor master clock clockHz. Exported by the driver.
//
// Every conversion rounds to the nearest unit in double precision; a result
// beyond 32 bits gives 0xFFFFFFFF. A clock or divider of 0 gives 0.
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

QV_EXPORT uint32_t Steps2NS(uint32_t clockHz, uint32_t divider, uint32_t steps);
QV_EXPORT uint32_t NS2Steps(uint32_t clockHz, uint32_t divider, uint32_t ns);
// The step count whose duration is nearest to ns; a tie goes to the upper step.
QV_EXPORT uint32_t NS2StepsOptimal(uint32_t clockHz, uint32_t divider, uint32_t ns);
// Steps2NS / 1000, truncated.
QV_EXPORT uint32_t Steps2US(uint32_t clockHz, uint32_t divider, uint32_t steps);
// NS2Steps of us x 1000 taken in 32 bits: callers stay below 4294968 us.
QV_EXPORT uint32_t US2Steps(uint32_t clockHz, uint32_t divider, uint32_t us);

// Read-out time in steps of rows of clocksPerRow clocks: (rows x clocksPerRow,
// a 32-bit product) / divider to the nearest step.
QV_EXPORT uint32_t ComputeReadOutSteps(uint32_t rows, uint32_t clocksPerRow, uint32_t divider);

// First step of the sensor's idle time within a period of the register-word
// cameras, or 0xFFFFFFFF when the idle time is too short for one. idleSteps is
// the period minus the exposure in steps, rows the read-out rows; newFirmware
// selects the two-rows-per-pass idle unit.
QV_EXPORT uint32_t ComputeSensorIdleStart(uint32_t idleSteps, uint32_t rows, uint32_t clocksPerRow, uint32_t divider,
                                          uint32_t doubleExposure, int newFirmware);

QV_END_C
