// The loops read each group with whole-word loads of exactly its bytes and
// write four samples with one 64-bit store: the unpack runs once over every
// transferred frame, at about the speed of copying its output.
#include "imaging/decompress/packed_samples.h"

using namespace packed;

void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst) {
    for (size_t g = 0; g < groups; ++g, src += kGroupBytes9, dst += 2 * kGroupSamples9) {
        const uint64_t low = LoadLE64(src);
        // Sample 7 takes bit 63 as its bit 0 and byte 8 as its bits 1-8.
        const uint64_t last = (low >> 63) | (uint64_t{src[8]} << 1);
        StoreLE64(dst, FourWords<9>(low));
        StoreLE64(dst + 8, FourWords<9>((low >> 36) | (last << 27)));
    }
}

void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Two groups per step where both are whole; a last odd group alone.
    size_t g = 0;
    for (; g + 2 <= groups; g += 2, src += 2 * kGroupBytes10, dst += 4 * kGroupSamples10) {
        const uint64_t low = LoadLE64(src);
        const uint64_t high = LoadLE16(src + 8);
        StoreLE64(dst, FourWords<10>(low));
        StoreLE64(dst + 8, FourWords<10>((low >> 40) | (high << 24)));
    }
    if (g < groups) StoreLE64(dst, FourWords<10>(LoadLE32(src) | (uint64_t{src[4]} << 32)));
}

void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Four groups (12 bytes, 8 samples) per step where all are whole.
    size_t g = 0;
    for (; g + 4 <= groups; g += 4, src += 4 * kGroupBytes12, dst += 4 * 2 * kGroupSamples12) {
        const uint64_t low = LoadLE64(src);
        const uint64_t high = LoadLE32(src + 8);
        StoreLE64(dst, FourWords<12>(low));
        StoreLE64(dst + 8, FourWords<12>((low >> 48) | (high << 16)));
    }
    for (; g < groups; ++g, src += kGroupBytes12, dst += 2 * kGroupSamples12) {
        const uint32_t v = LoadLE16(src) | (uint32_t{src[2]} << 16);
        StoreLE16(dst, static_cast<uint16_t>(v & Mask(12)));
        StoreLE16(dst + 2, static_cast<uint16_t>(v >> 12));
    }
}
