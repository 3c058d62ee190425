// Both unpackers load a group whole before they store any of its samples (the
// in-place unpack writes over the packed bytes). With SSSE3 each run's first
// eight samples come from one byte shuffle, a multiply and a shift, as the
// packed-sample unpackers do (imagelib/packed_samples_simd.h); the plain loops
// take a local copy of the group and then each run with two 64-bit loads.
//
// Legend: b0 .. b11 the bytes of a run, n its nibble, s0 .. s9 its samples.
#include "imaging/decompress/qv_unpack.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "imagelib/packed_samples.h"
#include "imagelib/packed_samples_simd.h"
#include "platform/byte_order.h"

namespace {

constexpr size_t kRuns = 4;
constexpr size_t kRunBytes = 12;
constexpr size_t kRunSamples = 10;
constexpr size_t kExtensionOffset = kRuns * kRunBytes;  // the word of the four nibbles
constexpr uint32_t kSampleMask = 0x3FF;
constexpr size_t kRunOutBytes = 2 * kRunSamples;
static_assert(kExtensionOffset + 2 == kQvGroupBytes && kRuns * kRunSamples == kQvGroupSamples);

enum class Packing : uint8_t { Qv3, Qv3C };

// s8 and s9 of a run as one word, s8 in the low half.
template <Packing P>
uint32_t LastTwo(const uint8_t* run, uint32_t n) {
    const uint32_t high = LoadLE16(run + 10);  // b10 and b11
    if constexpr (P == Packing::Qv3)           // bits 80-95 of the run and the nibble
        return (high & kSampleMask) | (((high >> 10) | (n << 6)) << 16);
    else
        return (high & 0xFF) | ((high & 0xFF00) << 8) | ((n & 3) << 8) | ((n & 0xC) << 22);
}

// --- plain loops ---

using packed::FourWords;
using packed::StoreFourWords;

// The even bytes of eight, packed into the low four bytes.
constexpr uint64_t EvenBytes(uint64_t v) {
    v &= 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    return (v | (v >> 16)) & 0xFFFFFFFFull;
}
// 16-bit lanes 0 and 1 of v moved to lanes 0 and 2.
constexpr uint64_t SpreadLanes(uint64_t v) {
    v &= 0xFFFFFFFFull;
    return (v | (v << 16)) & 0x0000FFFF0000FFFFull;
}

// s0 .. s7 of a run as two words of four samples.
template <Packing P>
std::array<uint64_t, 2> FirstEight(const uint8_t* run) {
    const uint64_t low = LoadLE64(run);
    if constexpr (P == Packing::Qv3) {
        const uint64_t high = LoadLE16(run + 8);  // bits 64-79
        return {FourWords<10>(low), FourWords<10>((low >> 40) | (high << 24))};
    } else {
        const uint64_t even = FourWords<10>(EvenBytes(low) | (uint64_t{run[8]} << 32));      // s0 s2 s4 s6
        const uint64_t odd = FourWords<10>(EvenBytes(low >> 8) | (uint64_t{run[9]} << 32));  // s1 s3 s5 s7
        return {SpreadLanes(even) | (SpreadLanes(odd) << 16), SpreadLanes(even >> 32) | (SpreadLanes(odd >> 32) << 16)};
    }
}

template <Packing P>
void PlainGroup(const uint8_t* src, uint8_t* out) {
    uint8_t group[kQvGroupBytes];
    std::memcpy(group, src, kQvGroupBytes);
    const uint32_t nibbles = LoadLE16(group + kExtensionOffset);
    for (size_t k = 0; k < kRuns; ++k) {
        const uint8_t* run = group + k * kRunBytes;
        const std::array<uint64_t, 2> first = FirstEight<P>(run);
        uint8_t* o = out + k * kRunOutBytes;
        StoreFourWords(o, first[0]);
        StoreFourWords(o + 8, first[1]);
        StoreLE32(o + 16, LastTwo<P>(run, (nibbles >> (4 * k)) & 0xF));
    }
}

// --- SSSE3 ---

#define QV_SSSE3 __attribute__((target("ssse3")))

// Byte pairs of s0 .. s7 within a 16-byte load that starts `skip` bytes before
// the run, and the multipliers 2^(6 - s) that bring each sample's top bit to
// bit 15 (s: the sample's first bit within its first byte).
template <Packing P, int Skip>
struct RunLanes {
    static constexpr std::array<int8_t, 16> Shuffle() {
        std::array<int8_t, 16> s{};
        for (int k = 0; k < 8; ++k) {
            // QV3: sample k at bit 10k; QV3C: the even and odd byte streams side by side.
            const int first = P == Packing::Qv3 ? k * 10 / 8 : (k & 1) + 2 * ((k / 2) * 10 / 8);
            const int second = P == Packing::Qv3 ? first + 1 : first + 2;
            s[2 * k] = static_cast<int8_t>(Skip + first);
            s[2 * k + 1] = static_cast<int8_t>(Skip + second);
        }
        return s;
    }
    static constexpr std::array<int16_t, 8> Multipliers() {
        std::array<int16_t, 8> m{};
        for (int k = 0; k < 8; ++k) {
            const int bit = P == Packing::Qv3 ? k * 10 % 8 : (k / 2) * 10 % 8;
            m[k] = static_cast<int16_t>(1 << (6 - bit));
        }
        return m;
    }
    static constexpr std::array<int8_t, 16> kShuffle = Shuffle();
    static constexpr std::array<int16_t, 8> kMultipliers = Multipliers();
};

template <Packing P, int Skip>
QV_SSSE3 inline __m128i EightSamples(__m128i bytes) {
    using L = RunLanes<P, Skip>;
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(L::kShuffle.data()));
    const __m128i multipliers = _mm_loadu_si128(reinterpret_cast<const __m128i*>(L::kMultipliers.data()));
    return _mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(bytes, shuffle), multipliers), 6);
}

// The last run's load ends with the group (bytes 34-49), so no load leaves it.
constexpr int kLastLoad = static_cast<int>(kQvGroupBytes) - 16;
constexpr int kLastSkip = 3 * static_cast<int>(kRunBytes) - kLastLoad;

template <Packing P>
QV_SSSE3 inline void StoreRun(uint8_t* out, __m128i firstEight, uint32_t lastTwo) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), firstEight);
    std::memcpy(out + 16, &lastTwo, sizeof lastTwo);
}

template <Packing P>
QV_SSSE3 void FastGroups(const uint8_t* src, size_t groups, uint8_t* out) {
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (size_t g = 0; g < groups; ++g, src += kQvGroupBytes, out += 2 * kQvGroupSamples) {
        // Every byte of the group is read before its first sample is stored.
        const __m128i r0 = load(src), r1 = load(src + kRunBytes), r2 = load(src + 2 * kRunBytes),
                      r3 = load(src + kLastLoad);
        const uint32_t n = LoadLE16(src + kExtensionOffset);
        const uint32_t last0 = LastTwo<P>(src, n & 0xF), last1 = LastTwo<P>(src + kRunBytes, (n >> 4) & 0xF),
                       last2 = LastTwo<P>(src + 2 * kRunBytes, (n >> 8) & 0xF),
                       last3 = LastTwo<P>(src + 3 * kRunBytes, n >> 12);
        StoreRun<P>(out, EightSamples<P, 0>(r0), last0);
        StoreRun<P>(out + kRunOutBytes, EightSamples<P, 0>(r1), last1);
        StoreRun<P>(out + 2 * kRunOutBytes, EightSamples<P, 0>(r2), last2);
        StoreRun<P>(out + 3 * kRunOutBytes, EightSamples<P, kLastSkip>(r3), last3);
    }
}

template <Packing P>
void UnpackGroups(const uint8_t* src, size_t groups, uint16_t* dst) {
    auto* out = reinterpret_cast<uint8_t*>(dst);
    if (packed::simd::Ssse3Available()) return FastGroups<P>(src, groups, out);
    for (size_t g = 0; g < groups; ++g) PlainGroup<P>(src + g * kQvGroupBytes, out + g * 2 * kQvGroupSamples);
}

}  // namespace

void UnpackQv3Groups(const uint8_t* src, size_t groups, uint16_t* dst) { UnpackGroups<Packing::Qv3>(src, groups, dst); }

void UnpackQv3CGroups(const uint8_t* src, size_t groups, uint16_t* dst) {
    UnpackGroups<Packing::Qv3C>(src, groups, dst);
}
