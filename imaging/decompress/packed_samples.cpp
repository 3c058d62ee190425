// The unpack runs once over every transferred frame, at about the speed of
// copying its output: eight samples per step with SSSE3 where the processor
// has it, while 16 bytes stay readable; the plain loops (whole-word loads of
// exactly a group's bytes, four samples per 64-bit store) do the rest.
#include "imaging/decompress/packed_samples.h"

#include "imaging/decompress/packed_simd.h"

using namespace packed;

namespace {

// Runs of eight samples done with SSSE3, in groups of `groupSamples`.
template <int Bits>
size_t FastGroups(const uint8_t*& src, size_t groups, size_t groupSamples, uint8_t*& dst) {
    if (!simd::Ssse3Available()) return 0;
    const size_t groupsPerRun = 8 / groupSamples;
    const size_t runs = simd::UnpackRuns<Bits>(src, groups / groupsPerRun, dst);
    src += runs * Bits;
    dst += runs * 16;
    return runs * groupsPerRun;
}

}  // namespace

bool packed::simd::Ssse3Available() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst) {
    for (size_t g = FastGroups<9>(src, groups, kGroupSamples9, dst); g < groups;
         ++g, src += kGroupBytes9, dst += 2 * kGroupSamples9) {
        const uint64_t low = LoadLE64(src);
        // Sample 7 takes bit 63 as its bit 0 and byte 8 as its bits 1-8.
        const uint64_t last = (low >> 63) | (uint64_t{src[8]} << 1);
        StoreFourWords(dst, FourWords<9>(low));
        StoreFourWords(dst + 8, FourWords<9>((low >> 36) | (last << 27)));
    }
}

void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Two groups per step where both are whole; a last odd group alone.
    size_t g = FastGroups<10>(src, groups, kGroupSamples10, dst);
    for (; g + 2 <= groups; g += 2, src += 2 * kGroupBytes10, dst += 4 * kGroupSamples10) {
        const uint64_t low = LoadLE64(src);
        const uint64_t high = LoadLE16(src + 8);
        StoreFourWords(dst, FourWords<10>(low));
        StoreFourWords(dst + 8, FourWords<10>((low >> 40) | (high << 24)));
    }
    if (g < groups) StoreFourWords(dst, FourWords<10>(LoadLE32(src) | (uint64_t{src[4]} << 32)));
}

void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Four groups (12 bytes, 8 samples) per step where all are whole.
    size_t g = FastGroups<12>(src, groups, kGroupSamples12, dst);
    for (; g + 4 <= groups; g += 4, src += 4 * kGroupBytes12, dst += 4 * 2 * kGroupSamples12) {
        const uint64_t low = LoadLE64(src);
        const uint64_t high = LoadLE32(src + 8);
        StoreFourWords(dst, FourWords<12>(low));
        StoreFourWords(dst + 8, FourWords<12>((low >> 48) | (high << 16)));
    }
    for (; g < groups; ++g, src += kGroupBytes12, dst += 2 * kGroupSamples12) {
        const uint32_t v = LoadLE16(src) | (uint32_t{src[2]} << 16);
        StoreLE16(dst, static_cast<uint16_t>(v & Mask(12)));
        StoreLE16(dst + 2, static_cast<uint16_t>(v >> 12));
    }
}
