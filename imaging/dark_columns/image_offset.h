// A signed offset added to every sample of an image, the result kept within
// the samples' range.
#pragma once

#include <cstdint>

// Each of the count samples becomes sample + offset, 0 when negative and at
// most 2^bits - 1. bits 8: the samples are bytes; any other value: 16-bit
// samples, whose limit is taken at 16 bits when bits is outside 1 to 16 (a
// larger limit would wrap in the sample). The result is the limit applied.
uint32_t AddImageOffset(void* samples, uint32_t count, int bits, int offset);
