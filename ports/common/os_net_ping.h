// One echo request through the system's ping program.
#pragma once

#include <cstdint>

// Pings host (dotted address or name) once with the given time-to-live, waiting
// at most ms (OS_INFINITE: no limit) for the answer. 0 with the round-trip time
// in milliseconds in *timeMs; 3 when no answer came in time; 1 on failure, after
// a message that begins "OS_NetPing: ".
int OS_NetPing(const char* host, double* timeMs, uint32_t ttl, uint32_t ms);
