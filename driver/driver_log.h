// The driver's own trace log: one line per public call.
#pragma once

#include <cstdint>

#include "platform/trace.h"

extern CXTrace g_Log;

// The camera id of a line that concerns no camera (written as "FFFF DRV FN").
inline constexpr uint32_t kNoCameraId = 0xFFFFFFFFu;
