#include "driver/driver_log.h"

// Constructed during the driver's static initialisation, with tracing off.
CXTrace g_Log;
