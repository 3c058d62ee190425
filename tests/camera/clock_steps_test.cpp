// Conversions between timing steps and time, read-out steps and the sensor idle
// start of the register-word cameras.
#include <gtest/gtest.h>

#include "camera/clock_steps.h"

namespace {

struct ConversionCase {
    uint32_t clockHz, divider, value, expected;
};

TEST(ClockSteps, NanosecondsToStepsOptimalTiesGoUp) {
    constexpr ConversionCase kCases[] = {
        {125000000, 1, 100, 13},                  // 12.5 steps: 96 and 104 ns are equally near
        {125000000, 1, 98, 12},                   // 12.25 steps
        {125000000, 1, 104, 13},                  // exactly 13 steps
        {125000000, 1, 101, 13},                  // 3 ns from 104, 5 ns from 96
        {125000000, 1, 0, 0},    {0, 1, 100, 0},  // no clock
        {125000000, 0, 100, 0},                   // no divider
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NS2StepsOptimal(c.clockHz, c.divider, c.value), c.expected) << c.value << " ns";
}

TEST(ClockSteps, StepsToNanosecondsRoundToNearest) {
    constexpr ConversionCase kCases[] = {
        {90000000, 8, 1, 89},     // 88.9 ns
        {125000000, 1, 13, 104},  // 100 ns set reads back as 104 ns
        {100000000, 1, 3, 30},
        {0, 8, 1, 0},                      // no clock
        {1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},  // beyond 32 bits: the largest value, never a wrapped one
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Steps2NS(c.clockHz, c.divider, c.value), c.expected) << c.clockHz << " Hz, " << c.value;
}

TEST(ClockSteps, NanosecondsToStepsRoundToNearest) {
    constexpr ConversionCase kCases[] = {
        {125000000, 1, 100, 13},                                                      // 12.5 + 0.5
        {125000000, 1, 99, 12},                                                       // 12.375 + 0.5
        {90000000, 8, 89, 1},    {100000000, 1, 3000, 300}, {100000000, 0, 3000, 0},  // no divider
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NS2Steps(c.clockHz, c.divider, c.value), c.expected) << c.clockHz << " Hz, " << c.value << " ns";
}

TEST(ClockSteps, MicrosecondForms) {
    EXPECT_EQ(Steps2US(100000000, 1, 12345), 123u);  // 123450 ns, truncated
    EXPECT_EQ(Steps2US(100000000, 1, 99), 0u);       // 990 ns
    EXPECT_EQ(US2Steps(100000000, 1, 3), 300u);
    EXPECT_EQ(US2Steps(125000000, 8, 1000), 15625u);  // 1 ms of 64 ns steps
    // us x 1000 is taken in 32 bits: 4294968 us wraps to 704 ns.
    EXPECT_EQ(US2Steps(100000000, 1, 4294968), 70u);
}

TEST(ClockSteps, ReadOutStepsRoundTheQuotient) {
    constexpr struct {
        uint32_t rows, clocksPerRow, divider, steps;
    } kCases[] = {
        {1025, 84, 8, 10763},                // 86100 / 8 = 10762.5
        {1029, 84, 1, 86436}, {3, 1, 2, 2},  // 1.5 rounds up
        {65536, 65536, 1, 0},                // the product wraps in 32 bits
        {100, 100, 0, 0},                    // no divider
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ComputeReadOutSteps(c.rows, c.clocksPerRow, c.divider), c.steps) << c.rows << " rows";
}

TEST(ClockSteps, SensorIdleStart) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    constexpr struct {
        uint32_t idle, rows, clocksPerRow, divider, doubleExposure;
        int newFirmware;
        uint32_t start;
    } kCases[] = {
        // t = 320000 - 86100 - 3 - 84 = 233813; u = 84 x 2051 + 3 = 172287; k = 1;
        // (84 + 172287) / 8 + 1.
        {40000, 1025, 84, 8, 0, 1, 21547},
        {4000, 1025, 84, 8, 0, 1, kNone},  // t below 0
        // idle x divider = (rows + 1) x clocksPerRow + 3: t = 0.
        {1103, 10, 100, 1, 0, 0, kNone},
        {1104, 10, 100, 1, 0, 0, kNone},    // t = 1 is less than one idle unit of 1103
        {2206, 10, 100, 1, 0, 0, 1204},     // t = 1103, k = 1: 100 + 1103 + 1
        {2206, 10, 100, 1, 0, 1, kNone},    // new firmware: u = 2103
        {3000, 10, 100, 1, 1, 0, kNone},    // double: t = 3000 - 2000 - 8 - 100 = 892
        {5000, 10, 100, 1, 1, 0, 2307},     // t = 2892, k = 2: 100 + 2206 + 1
        {40000, 1025, 84, 0, 0, 1, kNone},  // no divider
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ComputeSensorIdleStart(c.idle, c.rows, c.clocksPerRow, c.divider, c.doubleExposure, c.newFirmware),
                  c.start)
            << "idle " << c.idle << ", double " << c.doubleExposure << ", new firmware " << c.newFirmware;
}

}  // namespace
