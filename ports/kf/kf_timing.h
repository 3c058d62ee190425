// The timing words of the KF cameras' text commands: the frame rate the camera
// takes for a period, the rate index of the firmware that knows only fixed
// rates, the exposure in microseconds as the camera accepts it, and the period
// a rate index stands for when the settings are read back. Pure functions of
// their arguments, so the tables are tested without a camera.
#pragma once

#include <cstdint>

namespace kftiming {

// What the camera reads for a rate index it does not know, and for a free rate
// of 0 (a camera that has not set its rate yet): 30 frames per second.
inline constexpr uint32_t kUnknownRatePeriodNs = 33'333'333;

// The exposure ends this long before the next frame starts.
inline constexpr uint32_t kExposureMarginNs = 3000;

// The index that stands for a free rate, given in frames per second beside it.
inline constexpr uint8_t kFreeRateIndex = 0;

// The rate in frames per second for a period in ns: rounded to the nearest whole
// rate, then lowered to a multiple of 5. A period of 0 has no rate and gives 0;
// the settings write refuses it before it gets here.
uint32_t RateFromPeriod(uint32_t periodNs);

// The fixed rate the older firmware takes for a rate: 1 to 13 for the first of
// its rate limits that the rate is below, 14 at the top rate and above.
uint8_t RateIndex(uint32_t rate);

// The exposure the camera is sent, in microseconds: the exposure in ns, cut so
// that it ends kExposureMarginNs before the period does (0 when the period is
// shorter than the margin), and kept within the 16 bits of the command.
uint16_t ExposureUs(uint32_t exposureNs, uint32_t periodNs);

// The period in ns that a rate index stands for; index kFreeRateIndex takes the
// rate in frames per second that the camera gives beside it.
uint32_t PeriodFromIndex(uint8_t index, uint32_t rate);

}  // namespace kftiming
