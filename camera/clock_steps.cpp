// Legend: n a count of steps; in the sensor's idle start, t the clocks left
// for it, u the clocks of one idle row pass and k the whole passes that fit.
#include "camera/clock_steps.h"

#include <cmath>

#include "camera/double_to_u32.h"

namespace {

constexpr double kNsPerSecond = 1e9;

// Duration of n steps in ns, unrounded.
double StepsNs(uint32_t clockHz, uint32_t divider, double n) { return n * kNsPerSecond * divider / clockHz; }

}  // namespace

uint32_t Steps2NS(uint32_t clockHz, uint32_t divider, uint32_t steps) {
    if (clockHz == 0) return 0;
    return SaturateToU32(static_cast<double>(steps) * divider * kNsPerSecond / clockHz + 0.5);
}

uint32_t NS2Steps(uint32_t clockHz, uint32_t divider, uint32_t ns) {
    if (divider == 0) return 0;
    return SaturateToU32(static_cast<double>(ns) * clockHz / (divider * kNsPerSecond) + 0.5);
}

uint32_t NS2StepsOptimal(uint32_t clockHz, uint32_t divider, uint32_t ns) {
    if (clockHz == 0 || divider == 0) return 0;
    const double n = std::floor(static_cast<double>(ns) * clockHz / (divider * kNsPerSecond));
    const double t0 = StepsNs(clockHz, divider, n);
    if (ns > t0) {
        const double t1 = StepsNs(clockHz, divider, n + 1);
        if (t1 > ns && t1 - ns <= ns - t0) return SaturateToU32(n + 1);
    }
    return SaturateToU32(n);
}

uint32_t Steps2US(uint32_t clockHz, uint32_t divider, uint32_t steps) {
    return Steps2NS(clockHz, divider, steps) / 1000;
}

uint32_t US2Steps(uint32_t clockHz, uint32_t divider, uint32_t us) { return NS2Steps(clockHz, divider, us * 1000u); }

uint32_t ComputeReadOutSteps(uint32_t rows, uint32_t clocksPerRow, uint32_t divider) {
    if (divider == 0) return 0;
    const uint32_t clocks = rows * clocksPerRow;  // 32-bit, as the camera counts
    return SaturateToU32(static_cast<double>(clocks) / divider + 0.5);
}

uint32_t ComputeSensorIdleStart(uint32_t idleSteps, uint32_t rows, uint32_t clocksPerRow, uint32_t divider,
                                uint32_t doubleExposure, int newFirmware) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Signed 32-bit arithmetic that wraps like the camera's own, without
    // undefined overflow: the sums are formed unsigned and read back signed.
    const uint32_t readOut = doubleExposure ? 2u * rows * clocksPerRow + 8u : rows * clocksPerRow + 3u;
    const int32_t t = static_cast<int32_t>(idleSteps * divider - readOut - clocksPerRow);
    if (t <= 0) return kNone;
    const int32_t u = static_cast<int32_t>(clocksPerRow * (newFirmware ? 2u * rows + 1u : rows + 1u) + 3u);
    if (u <= 0 || divider == 0) return kNone;
    const int32_t k = t / u;
    if (k <= 0) return kNone;
    const uint32_t start = clocksPerRow + static_cast<uint32_t>(u) * static_cast<uint32_t>(k);
    return start / divider + 1;
}
