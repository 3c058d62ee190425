#include "calibration/sample_groups.h"

#include "calibration/bit_fields.h"
#include "platform/byte_order.h"

namespace {

void Pack8(const uint16_t* samples, uint8_t* packed, size_t groups) {
    for (size_t g = 0; g < groups; ++g) packed[g] = static_cast<uint8_t>(samples[g]);
}

void Unpack8(const uint8_t* packed, uint16_t* samples, size_t groups) {
    for (size_t g = 0; g < groups; ++g) samples[g] = packed[g];
}

void Pack10(const uint16_t* samples, uint8_t* packed, size_t groups) {
    constexpr uint64_t kMask = LowBits(kGroup10.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup10.samples, packed += kGroup10.bytes) {
        const uint64_t group = (samples[0] & kMask) | ((samples[1] & kMask) << 10) | ((samples[2] & kMask) << 20) |
                               ((samples[3] & kMask) << 30);
        StoreLE32(packed, static_cast<uint32_t>(group));
        packed[4] = static_cast<uint8_t>(group >> 32);
    }
}

void Unpack10(const uint8_t* packed, uint16_t* samples, size_t groups) {
    constexpr uint64_t kMask = LowBits(kGroup10.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup10.samples, packed += kGroup10.bytes) {
        const uint64_t group = LoadLE32(packed) | (uint64_t{packed[4]} << 32);
        samples[0] = static_cast<uint16_t>(group & kMask);
        samples[1] = static_cast<uint16_t>((group >> 10) & kMask);
        samples[2] = static_cast<uint16_t>((group >> 20) & kMask);
        samples[3] = static_cast<uint16_t>((group >> 30) & kMask);
    }
}

void Pack12(const uint16_t* samples, uint8_t* packed, size_t groups) {
    constexpr uint32_t kMask = LowBits(kGroup12.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup12.samples, packed += kGroup12.bytes) {
        const uint32_t group = (samples[0] & kMask) | ((samples[1] & kMask) << 12);
        StoreLE16(packed, static_cast<uint16_t>(group));
        packed[2] = static_cast<uint8_t>(group >> 16);
    }
}

void Unpack12(const uint8_t* packed, uint16_t* samples, size_t groups) {
    constexpr uint32_t kMask = LowBits(kGroup12.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup12.samples, packed += kGroup12.bytes) {
        const uint32_t group = LoadLE16(packed) | (uint32_t{packed[2]} << 16);
        samples[0] = static_cast<uint16_t>(group & kMask);
        samples[1] = static_cast<uint16_t>((group >> 12) & kMask);
    }
}

}  // namespace

const SampleGroup* SampleGroupOf(uint32_t bits) {
    switch (bits) {
    case kGroup8.bits: return &kGroup8;
    case kGroup10.bits: return &kGroup10;
    case kGroup12.bits: return &kGroup12;
    default: return nullptr;
    }
}

void CompressShortParamBuff(const uint16_t* samples, uint8_t* packed, uint32_t count, uint32_t bits) {
    switch (bits) {
    case kGroup8.bits: Pack8(samples, packed, count / kGroup8.samples); break;
    case kGroup10.bits: Pack10(samples, packed, count / kGroup10.samples); break;
    case kGroup12.bits: Pack12(samples, packed, count / kGroup12.samples); break;
    default: break;
    }
}

void DecompressShortParamBuff(const uint8_t* packed, uint16_t* samples, uint32_t count, uint32_t bits) {
    switch (bits) {
    case kGroup8.bits: Unpack8(packed, samples, count / kGroup8.samples); break;
    case kGroup10.bits: Unpack10(packed, samples, count / kGroup10.samples); break;
    case kGroup12.bits: Unpack12(packed, samples, count / kGroup12.samples); break;
    default: break;
    }
}

void Cvt_10_to_16_bit(const uint8_t* packed, uint16_t* samples, uint32_t packedBytes) {
    Unpack10(packed, samples, packedBytes / kGroup10.bytes);
}

void Cvt_16_to_10_bit(const uint16_t* samples, uint8_t* packed, uint32_t sampleBytes) {
    Pack10(samples, packed, sampleBytes / (kGroup10.samples * sizeof(uint16_t)));
}
