// The unpack runs once over every transferred frame, at about the speed of
// copying its output: eight samples per step with SSSE3 where the processor
// has it, while 16 bytes stay readable; the plain loops (whole-word loads of
// exactly a group's bytes, four samples per 64-bit store) do the rest. Packing
// runs over calibration files and over the played frames that the noise filter
// rewrites: eight samples per step, in two stores.
#include "imagelib/packed_samples.h"

#include <cstring>

#include "imagelib/packed_samples_simd.h"
#include "platform/isa_level.h"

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

// Four samples' low Bits bits side by side from bit 0.
template <int Bits>
uint64_t FourSamples(const uint16_t* samples) {
    constexpr uint64_t m = Mask(Bits);
    return (samples[0] & m) | ((samples[1] & m) << Bits) | ((samples[2] & m) << 2 * Bits) |
           ((samples[3] & m) << 3 * Bits);
}

// Eight samples packed into Bits bytes (two 10-bit or four 12-bit groups): the
// first eight bytes in one store, the rest in one more (this host is
// little-endian, packed_samples.h).
template <int Bits>
void PackRun(const uint16_t* samples, uint8_t* out) {
    static_assert(Bits == 10 || Bits == 12);
    constexpr int kSecond = 4 * Bits;
    const uint64_t first = FourSamples<Bits>(samples), second = FourSamples<Bits>(samples + 4);
    const uint64_t low = first | (second << kSecond);
    std::memcpy(out, &low, sizeof low);
    const uint64_t above = second >> (64 - kSecond);
    std::memcpy(out + sizeof low, &above, Bits - sizeof low);
}

// Runs of eight samples packed with AVX2 or SSSE3, in groups of `group`; samples and dst move past them.
template <int Bits>
size_t FastPackGroups(const uint16_t*& samples, size_t groups, const SampleGroup& group, uint8_t*& dst) {
    if (!simd::Ssse3Available()) return 0;
    const size_t groupsPerRun = 8 / group.samples;
    const size_t runs = groups / groupsPerRun, bytes = groups * group.bytes;
    size_t r = simd::Avx2Available() ? simd::PackDoubleRuns<Bits>(samples, runs, dst, bytes) : 0;
    r += simd::PackRuns<Bits>(samples + 8 * r, runs - r, dst + r * Bits, bytes - r * Bits);
    samples += 8 * r;
    dst += r * Bits;
    return r * groupsPerRun;
}

}  // namespace

bool simd::Ssse3Available() { return IsaUsable(IsaFeature::Ssse3); }

bool simd::Avx2Available() { return IsaUsable(IsaFeature::Avx2) && Ssse3Available(); }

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
    // Two groups per run where both are whole; a last odd group alone.
    size_t g = FastPackGroups<10>(samples, groups, kGroup10, dst);
    for (; g + 2 <= groups; g += 2, samples += 2 * kGroup10.samples, dst += 2 * kGroup10.bytes)
        PackRun<10>(samples, dst);
    if (g < groups) {
        const uint64_t group = FourSamples<10>(samples);
        StoreLE32(dst, static_cast<uint32_t>(group));
        dst[4] = static_cast<uint8_t>(group >> 32);
    }
}

void PackGroups12(const uint16_t* samples, size_t groups, uint8_t* dst) {
    // Four groups per run where all are whole; the last ones alone.
    size_t g = FastPackGroups<12>(samples, groups, kGroup12, dst);
    for (; g + 4 <= groups; g += 4, samples += 4 * kGroup12.samples, dst += 4 * kGroup12.bytes)
        PackRun<12>(samples, dst);
    for (; g < groups; ++g, samples += kGroup12.samples, dst += kGroup12.bytes) {
        const uint32_t group = (samples[0] & Mask(12)) | ((samples[1] & Mask(12)) << 12);
        StoreLE16(dst, static_cast<uint16_t>(group));
        dst[2] = static_cast<uint8_t>(group >> 16);
    }
}

}  // namespace packed

namespace {

// Whole groups straight from the samples, the last one from a zero-padded copy of what is left.
void PackCount(uint8_t* out, const uint16_t* in, int32_t count, const packed::SampleGroup& group,
               void (*pack)(const uint16_t*, size_t, uint8_t*)) {
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    const size_t whole = n / group.samples;
    pack(in, whole, out);
    const size_t left = n - whole * group.samples;
    if (left == 0) return;
    uint16_t last[8] = {};
    std::memcpy(last, in + whole * group.samples, left * sizeof *in);
    pack(last, 1, out + whole * group.bytes);
}

}  // namespace

void Pack10BitData(uint8_t* out, const uint16_t* in, int32_t count) {
    PackCount(out, in, count, packed::kGroup10, packed::PackGroups10);
}

void Pack12BitData(uint8_t* out, const uint16_t* in, int32_t count) {
    PackCount(out, in, count, packed::kGroup12, packed::PackGroups12);
}
