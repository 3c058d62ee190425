// Calibration parameters on disk: floats kept as 16-bit words of value x 1024
// (1024 = 1.0), truncated toward zero. The multi-point parameters are never
// negative and saturate at 65535 (63.999...); the polynomial parameters are
// signed and wrap outside -32 .. 32 - 1/1024.
#pragma once

#include <cstdint>

// One unit of a stored parameter word.
constexpr float kFixedPointOne = 1024.0f;

// Unsigned form: a product of 65536 or more is stored as 65535, a negative one
// keeps its low 16 bits. A count of 0 or less does nothing.
void CompressFloatParamBuffer(const float* values, uint16_t* words, int32_t count);
void DecompressFloatParamBuffer(const uint16_t* words, float* values, int32_t count);

// Signed form: the low 16 bits of the product, read back as a signed word. The
// index plays no part; the writers pass the buffer's index.
void CompressFloatPolynParamBuffer(uint32_t index, const float* values, uint16_t* words, int32_t count);
void DecompressFloatPolynParamBuffer(uint32_t index, const uint16_t* words, float* values, int32_t count);
