#include "calibration/fixed_point.h"

#include <limits>

namespace {

// The largest word the unsigned form stores, and the first product it saturates.
constexpr int32_t kUnsignedCeiling = 0xFFFF;
constexpr float kUnsignedSaturation = 65536.0f;

float Scaled(float value) { return value * kFixedPointOne; }

// A product truncated toward zero to 32 bits. One outside the 32-bit range
// (or not a number) gives the processor's "integer indefinite" 0x80000000,
// whose low 16 bits are 0, as the host's conversion instruction does; the
// language leaves that case undefined.
int32_t Truncated(float product) {
    constexpr float kTwoTo31 = 2147483648.0f;
    if (!(product >= -kTwoTo31 && product < kTwoTo31)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(product);
}

}  // namespace

void CompressFloatParamBuffer(const float* values, uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float product = Scaled(values[i]);
        words[i] = product >= kUnsignedSaturation ? kUnsignedCeiling : static_cast<uint16_t>(Truncated(product));
    }
}

void DecompressFloatParamBuffer(const uint16_t* words, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(words[i]) * (1.0f / kFixedPointOne);
}

void CompressFloatPolynParamBuffer(uint32_t, const float* values, uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(Truncated(Scaled(values[i])));
}

void DecompressFloatPolynParamBuffer(uint32_t, const uint16_t* words, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(static_cast<int16_t>(words[i])) * (1.0f / kFixedPointOne);
}
