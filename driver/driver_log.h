// The driver's own trace log: one line per public call.
#pragma once

#include <cstdint>

#include "platform/camera_id.h"  // kNoCameraId, for the lines that concern no camera
#include "platform/trace.h"

extern CXTrace g_Log;
