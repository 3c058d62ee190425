/*
 * Checks the tick clock by differences between readings, and the calendar functions by the fields
 * they fill in.
 */
#include "platform/os_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TickDifferencesCountMilliseconds) {
    const uint32_t start = OS_GetTickCount();
    OS_Sleep(30);
    // Unsigned subtraction survives a wrap of the 32-bit count: from 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t elapsed = OS_GetTickCount() - start;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);
    const uint32_t a = OS_timeGetTime();
    const uint32_t b = OS_GetTickCount();
    EXPECT_LT(b - a, 1000u) << "both names read one clock";
}

TEST(Clock, LocalTimeFieldsFollowTheirConventions) {
    // 5 March 2024, 14:07:09 in the UTC zone the test runs in; a Tuesday.
    _OS_SYSTEMTIME t{};
    OS_TimeToSystemTime(1709647629, &t);
    // Months count from 1, so March is 3; weekdays count from 0 at Sunday, so Tuesday is 2.
    const _OS_SYSTEMTIME expected{2024, 3, 2, 5, 14, 7, 9, 0};
    EXPECT_EQ(memcmp(&t, &expected, sizeof t), 0)
        << t.wYear << "-" << t.wMonth << "-" << t.wDay << " wd " << t.wDayOfWeek << " " << t.wHour << ":" << t.wMinute
        << ":" << t.wSecond;
}

TEST(Clock, LocalTimeNowHasNoMilliseconds) {
    _OS_SYSTEMTIME t{};
    // Preset to a nonzero value so that the zero below must come from the call.
    t.wMilliseconds = 99;
    OS_GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_EQ(t.wMilliseconds, 0);
}

}  // namespace
