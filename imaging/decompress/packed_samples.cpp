// The unpack runs once over every transferred frame, at about the speed of
// copying its output: eight samples per step with SSSE3 where the processor
// has it, while 16 bytes stay readable; the plain loops (whole-word loads of
// exactly a group's bytes, four samples per 64-bit store) do the rest.
#include "imaging/decompress/packed_samples.h"

#include <atomic>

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

namespace {
std::atomic<bool> g_plainLoops{false};
}  // namespace

bool packed::simd::Ssse3Available() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available && !g_plainLoops.load(std::memory_order_relaxed);
}

void packed::simd::UsePlainLoops(bool plain) { g_plainLoops.store(plain, std::memory_order_relaxed); }

void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst) {
    for (size_t g = FastGroups<9>(src, groups, kGroupSamples9, dst); g < groups;
         ++g, src += kGroupBytes9, dst += 2 * kGroupSamples9) {
        const EightWords w = UnpackRun<9>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
}

void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Two groups per run where both are whole; a last odd group alone.
    size_t g = FastGroups<10>(src, groups, kGroupSamples10, dst);
    for (; g + 2 <= groups; g += 2, src += 2 * kGroupBytes10, dst += 4 * kGroupSamples10) {
        const EightWords w = UnpackRun<10>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
    if (g < groups) StoreFourWords(dst, FourWords<10>(LoadLE32(src) | (uint64_t{src[4]} << 32)));
}

void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Four groups per run where all are whole; the last ones alone.
    size_t g = FastGroups<12>(src, groups, kGroupSamples12, dst);
    for (; g + 4 <= groups; g += 4, src += 4 * kGroupBytes12, dst += 4 * 2 * kGroupSamples12) {
        const EightWords w = UnpackRun<12>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
    for (; g < groups; ++g, src += kGroupBytes12, dst += 2 * kGroupSamples12) {
        const uint32_t v = LoadLE16(src) | (uint32_t{src[2]} << 16);
        StoreLE16(dst, static_cast<uint16_t>(v & Mask(12)));
        StoreLE16(dst + 2, static_cast<uint16_t>(v >> 12));
    }
}
