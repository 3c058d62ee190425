/*
 * Adds a signed offset to samples in place, summing in 64 bits so that an extreme offset cannot
 * overflow before the clamp.
 */
#include "imaging/dark_columns/image_offset.h"

#include <algorithm>

namespace {

constexpr int kByteBits = 8;
constexpr int kWordBits = 16;

template <typename Sample>
void Offset(Sample* samples, uint32_t count, int64_t offset, int64_t limit) {
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = static_cast<Sample>(std::clamp(samples[i] + offset, int64_t{0}, limit));
}

}  // namespace

uint32_t AddImageOffset(void* samples, uint32_t count, int bits, int offset) {
    if (bits == kByteBits) {
        constexpr uint32_t kLimit = (1u << kByteBits) - 1;
        Offset(static_cast<uint8_t*>(samples), count, offset, kLimit);
        return kLimit;
    }
    // With bits 12 the limit is 4095; with 0 or 20 it is 65535, the most a sample can hold.
    const int used = bits >= 1 && bits <= kWordBits ? bits : kWordBits;
    const uint32_t limit = (1u << used) - 1;
    Offset(static_cast<uint16_t*>(samples), count, offset, limit);
    return limit;
}
