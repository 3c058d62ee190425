#include "calibration/fixed_point.h"

#include <limits>

namespace {

// The largest word the unsigned form stores.
constexpr int32_t kUnsignedCeiling = 0xFFFF;

// value x 1024 in single precision, truncated toward zero to 32 bits. A product
// outside the 32-bit range (or not a number) gives the processor's "integer
// indefinite" 0x80000000, whose low 16 bits are 0, as the conversion of the
// host instruction does; the language leaves that case undefined.
int32_t ScaledTruncated(float value) {
    const float product = value * kFixedPointOne;
    constexpr float kTwoTo31 = 2147483648.0f;
    if (!(product > -kTwoTo31 - 1.0f && product < kTwoTo31)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(product);
}

}  // namespace

void CompressFloatParamBuffer(const float* values, uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t scaled = ScaledTruncated(values[i]);
        words[i] = scaled > kUnsignedCeiling ? kUnsignedCeiling : static_cast<uint16_t>(scaled);
    }
}

void DecompressFloatParamBuffer(const uint16_t* words, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(words[i]) * (1.0f / kFixedPointOne);
}

void CompressFloatPolynParamBuffer(uint32_t, const float* values, uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(ScaledTruncated(values[i]));
}

void DecompressFloatPolynParamBuffer(uint32_t, const uint16_t* words, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(static_cast<int16_t>(words[i])) * (1.0f / kFixedPointOne);
}
