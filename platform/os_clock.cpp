/*
 * Supplies millisecond ticks from the monotonic clock, local calendar time from the wall clock,
 * and sleeps that resume after a signal.
 */
#include "platform/os_clock.h"

#include <errno.h>

uint32_t OS_GetTickCount() {
    // The monotonic clock: a wall-clock step must not fire or stall a time-out.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and then cut to 32, which gives the wrap: 4294968 s is 4294968000
    // ms and returns 704.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t OS_timeGetTime() { return OS_GetTickCount(); }

void OS_TimeToSystemTime(time_t when, _OS_SYSTEMTIME* out) {
    tm local{};
    localtime_r(&when, &local);  // called from many threads at once: no shared buffer
    // The tm fields count years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out->wDay = static_cast<uint16_t>(local.tm_mday);
    out->wHour = static_cast<uint16_t>(local.tm_hour);
    out->wMinute = static_cast<uint16_t>(local.tm_min);
    out->wSecond = static_cast<uint16_t>(local.tm_sec);
    out->wMilliseconds = 0;
}

void OS_GetLocalTime(_OS_SYSTEMTIME* out) {
    if (out == nullptr) return;
    OS_TimeToSystemTime(time(nullptr), out);
}

int OS_NanosleepMs(uint32_t ms) {
    // Splitting keeps the nanoseconds below one second, as nanosleep requires: 2500 ms becomes 2 s
    // and 500000000 ns.
    timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&want, &left) != 0) {
        if (errno != EINTR) return errno;
        want = left;
    }
    return 0;
}

void OS_Sleep(uint32_t ms) { OS_NanosleepMs(ms); }
