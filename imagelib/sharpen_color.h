// Sharpening of three-sample pixels (B, G, R bytes or 16-bit words): a
// Laplacian of each pixel's weighted brightness, with coring, added to all
// three samples. The image library's colour sharpening is this one.
#pragma once

#include <cstdint>

// strength: the gain already taken from the strength table (0, 1, .. 6, 8);
// threshold: the coring threshold already scaled to the sample depth. The
// destination holds a copy of the source on entry; pixels that do not change
// are not written. Rows 1 to height - 2 and columns 1 to width - 2 are
// processed, reading every neighbour from the source; pixelDepth / 3 is the
// sample depth.
// Declared with the driver's exports (the driver exports it; the image
// library keeps its copy hidden).
#include "QvImageFilters.h"
