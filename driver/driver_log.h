// The driver's own trace log: one line per public call.
#pragma once

#include "platform/trace.h"

extern CXTrace g_Log;
