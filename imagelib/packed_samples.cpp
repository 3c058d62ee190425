// The unpack runs once over every transferred frame, at about the speed of
// copying its output: eight samples per step with SSSE3 where the processor
// has it, while 16 bytes stay readable; the plain loops (whole-word loads of
// exactly a group's bytes, four samples per 64-bit store) do the rest. Packing
// runs on calibration files and on played frames that the noise filter
// rewrites: a group per step, one word store and its last byte.
#include "imagelib/packed_samples.h"

#include <atomic>

#include "imagelib/packed_samples_simd.h"

namespace packed {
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

std::atomic<bool> g_plainLoops{false};

}  // namespace

bool simd::Ssse3Available() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available && !g_plainLoops.load(std::memory_order_relaxed);
}

void simd::UsePlainLoops(bool plain) { g_plainLoops.store(plain, std::memory_order_relaxed); }

void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst) {
    for (size_t g = FastGroups<9>(src, groups, kGroup9.samples, dst); g < groups;
         ++g, src += kGroup9.bytes, dst += 2 * kGroup9.samples) {
        const EightWords w = UnpackRun<9>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
}

void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Two groups per run where both are whole; a last odd group alone.
    size_t g = FastGroups<10>(src, groups, kGroup10.samples, dst);
    for (; g + 2 <= groups; g += 2, src += 2 * kGroup10.bytes, dst += 4 * kGroup10.samples) {
        const EightWords w = UnpackRun<10>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
    if (g < groups) StoreFourWords(dst, FourWords<10>(LoadLE32(src) | (uint64_t{src[4]} << 32)));
}

void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst) {
    // Four groups per run where all are whole; the last ones alone.
    size_t g = FastGroups<12>(src, groups, kGroup12.samples, dst);
    for (; g + 4 <= groups; g += 4, src += 4 * kGroup12.bytes, dst += 4 * 2 * kGroup12.samples) {
        const EightWords w = UnpackRun<12>(src);
        StoreFourWords(dst, w.first);
        StoreFourWords(dst + 8, w.second);
    }
    for (; g < groups; ++g, src += kGroup12.bytes, dst += 2 * kGroup12.samples) {
        const uint32_t v = LoadLE16(src) | (uint32_t{src[2]} << 16);
        StoreLE16(dst, static_cast<uint16_t>(v & Mask(12)));
        StoreLE16(dst + 2, static_cast<uint16_t>(v >> 12));
    }
}

void PackGroups10(const uint16_t* samples, size_t groups, uint8_t* dst) {
    constexpr uint64_t kMask = Mask(kGroup10.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup10.samples, dst += kGroup10.bytes) {
        const uint64_t group = (samples[0] & kMask) | ((samples[1] & kMask) << 10) | ((samples[2] & kMask) << 20) |
                               ((samples[3] & kMask) << 30);
        StoreLE32(dst, static_cast<uint32_t>(group));
        dst[4] = static_cast<uint8_t>(group >> 32);
    }
}

void PackGroups12(const uint16_t* samples, size_t groups, uint8_t* dst) {
    constexpr uint32_t kMask = Mask(kGroup12.bits);
    for (size_t g = 0; g < groups; ++g, samples += kGroup12.samples, dst += kGroup12.bytes) {
        const uint32_t group = (samples[0] & kMask) | ((samples[1] & kMask) << 12);
        StoreLE16(dst, static_cast<uint16_t>(group));
        dst[2] = static_cast<uint8_t>(group >> 16);
    }
}

}  // namespace packed
