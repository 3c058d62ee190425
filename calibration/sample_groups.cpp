/*
 * Routes calibration samples between 16-bit words and packed bytes: the width picks the case, the
 * count is cut to whole groups, and the packed:: routines do the 10- and 12-bit work.
 */
#include "calibration/sample_groups.h"

using packed::kGroup10;
using packed::kGroup12;
using packed::LastGroup;

namespace {

// Groups of count samples: whole ones only.
size_t WholeGroups(const packed::SampleGroup& group, uint32_t count) {
    // Rounds down: 7 samples at 12 bits make 3 groups, so the seventh is left out.
    return packed::GroupCount(group, count, LastGroup::Dropped);
}

}  // namespace

// The result points to a static constant, so callers must not free it.
const packed::SampleGroup* SampleGroupOf(uint32_t bits) {
    switch (bits) {
    case kGroup8.bits: return &kGroup8;
    case kGroup10.bits: return &kGroup10;
    case kGroup12.bits: return &kGroup12;
    default: return nullptr;
    }
}

void CompressShortParamBuff(const uint16_t* samples, uint8_t* bytes, uint32_t count, uint32_t bits) {
    switch (bits) {
    case kGroup8.bits:
        // The cast wraps rather than saturates: 300 is stored as 44.
        for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(samples[i]);
        break;
    case kGroup10.bits: packed::PackGroups10(samples, WholeGroups(kGroup10, count), bytes); break;
    case kGroup12.bits: packed::PackGroups12(samples, WholeGroups(kGroup12, count), bytes); break;
    default: break;
    }
}

void DecompressShortParamBuff(const uint8_t* bytes, uint16_t* samples, uint32_t count, uint32_t bits) {
    switch (bits) {
    case kGroup8.bits:
        for (uint32_t i = 0; i < count; ++i) samples[i] = bytes[i];
        break;
    case kGroup10.bits: packed::UnpackGroups10(bytes, WholeGroups(kGroup10, count), samples); break;
    case kGroup12.bits: packed::UnpackGroups12(bytes, WholeGroups(kGroup12, count), samples); break;
    default: break;
    }
}

void Cvt_10_to_16_bit(const uint8_t* bytes, uint16_t* samples, uint32_t packedBytes) {
    packed::UnpackGroups10(bytes, packedBytes / kGroup10.bytes, samples);
}

void Cvt_16_to_10_bit(const uint16_t* samples, uint8_t* bytes, uint32_t sampleBytes) {
    // The length is in bytes, so it is halved first: 20 bytes are 10 samples, giving 2 groups and
    // 10 packed bytes.
    packed::PackGroups10(samples, WholeGroups(kGroup10, sampleBytes / sizeof(uint16_t)), bytes);
}
