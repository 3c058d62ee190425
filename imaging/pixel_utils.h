// Small pixel bookkeeping shared by camera control, the read-outs and the
// calibration.
#pragma once

#include <cstdint>

// Bytes of an image of that many pixels in an image format: 2 per pixel for
// formats 1 and 6, 3 for 2, 4 for 3 and 4, 6 for 7, 1 for every other code (a
// 32-bit product).
uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels);
