// Absolute deadlines for the layer's timed waits.
#pragma once

#include <time.h>

#include <cstdint>

// Sets *deadline to now + ms on the monotonic clock. Waits are measured on the
// monotonic clock so that setting the wall clock can neither fire nor stall a
// time-out. Returns false when the clock cannot be read.
inline bool OS_DeadlineAfterMs(uint32_t ms, timespec* deadline) {
    if (clock_gettime(CLOCK_MONOTONIC, deadline) != 0) return false;
    deadline->tv_sec += ms / 1000;
    deadline->tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline->tv_nsec >= 1000000000L) {
        deadline->tv_sec += 1;
        deadline->tv_nsec -= 1000000000L;
    }
    return true;
}
