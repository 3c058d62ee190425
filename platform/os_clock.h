// Millisecond clock, local time and sleeping.
#pragma once

#include <time.h>

#include <cstdint>

// Local calendar time; milliseconds are always 0 (the source has whole seconds).
struct _OS_SYSTEMTIME {
    uint16_t wYear;       // full year, such as 2024
    uint16_t wMonth;      // 1 to 12
    uint16_t wDayOfWeek;  // 0 = Sunday to 6
    uint16_t wDay;        // 1 to 31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(_OS_SYSTEMTIME) == 16);

// Free-running millisecond count, wrapping at 2^32; only differences (unsigned
// subtraction) mean anything.
uint32_t OS_GetTickCount();
uint32_t OS_timeGetTime();

// Camera control's millisecond clock, and the milliseconds since start on it
// (wrapping: a start after now gives a large difference).
inline uint32_t msTime() { return OS_timeGetTime(); }
inline uint32_t msTimeDiff(uint32_t start) { return OS_timeGetTime() - start; }

void OS_GetLocalTime(_OS_SYSTEMTIME* time);
// The conversion OS_GetLocalTime applies to the current time.
void OS_TimeToSystemTime(time_t when, _OS_SYSTEMTIME* out);

void OS_Sleep(uint32_t ms);

// Sleeps ms milliseconds with nanosleep; a signal does not shorten the sleep
// (it goes on for the time left). 0, or the errno of a nanosleep that failed
// otherwise (errno keeps it too). Both sleeps of the layer use it.
int OS_NanosleepMs(uint32_t ms);
