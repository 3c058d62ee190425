/*
 * Accumulates frames into the caller's 32-bit sums, which must start at zero, then turns them into
 * averages by a truncating right shift, so 2^shift frames must have been added: after four, a sum
 * of 4003 with shift 2 stores 1000.
 */
#include "calibration/frame_sums.h"

#include <cstring>

void AddFrameSamples(const uint8_t* frame, FrameSamples form, uint32_t* sums, size_t count) {
    switch (form) {
    case FrameSamples::Words:
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            // The copy reads the word at any alignment, in the host's byte order.
            std::memcpy(&v, frame + 2 * i, sizeof v);
            sums[i] += v;
        }
        break;
    case FrameSamples::Bytes:
        for (size_t i = 0; i < count; ++i) sums[i] += frame[i];
        break;
    case FrameSamples::BytesTimes4:
        for (size_t i = 0; i < count; ++i) sums[i] += 4u * frame[i];
        break;
    }
}

void StoreAverages(const uint32_t* sums, size_t count, uint32_t shift, bool bytes, void* out) {
    auto* to = static_cast<uint8_t*>(out);
    if (bytes) {
        for (size_t i = 0; i < count; ++i) to[i] = static_cast<uint8_t>(sums[i] >> shift);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint16_t>(sums[i] >> shift);
        std::memcpy(to + 2 * i, &v, sizeof v);
    }
}
