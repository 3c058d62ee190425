// The process-wide degamma table: 8-bit display-gamma samples to 10-bit linear
// values, read by the read-outs of the cameras that deliver gamma-coded bytes.
#pragma once

#include <cstdint>

#include "QvImageFilters.h"  // g_anDeG, which applications read too

// Fills g_anDeG; the driver does it once, when it is loaded.
void InitDegammaTable();
