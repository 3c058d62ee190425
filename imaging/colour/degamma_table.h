// The process-wide degamma table: 8-bit display-gamma samples to 10-bit linear
// values, read by the read-outs of the cameras that deliver gamma-coded bytes.
#pragma once

#include <cstdint>

#include "QvExport.h"

// Entry i is the linear value (0 to 1023) of the 8-bit sample i.
QV_EXTERN_C QV_EXPORT uint16_t g_anDeG[256];

// Fills g_anDeG; the driver does it once, when it is loaded.
void InitDegammaTable();
