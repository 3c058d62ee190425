// Eight packed samples at a time with SSSE3, for the unpackers that run over
// every transferred frame: one byte shuffle moves each sample's two bytes into
// a 16-bit lane, a multiply shifts its top bit to bit 15 and a shift brings it
// down. Functions carry the instruction set themselves; callers check
// Ssse3Available() once and keep the plain loops for processors without it.
//
// Legend: sample k of a run of eight starts at bit k x Bits, that is at byte
// (k x Bits) / 8, bit s = (k x Bits) mod 8; Bits + s never exceeds 16. In the
// tables, s is the byte shuffle and m the multipliers; r counts runs done.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

#define QV_SSSE3 __attribute__((target("ssse3")))

namespace packed::simd {

// The processor has SSSE3 (tested once), and the plain loops are not asked for.
bool Ssse3Available();
// Tests run the plain loops on a processor with SSSE3 too; the product never
// calls it.
void UsePlainLoops(bool plain);

template <int Bits>
struct Run {
    static_assert(Bits == 9 || Bits == 10 || Bits == 12);
    static constexpr std::array<int8_t, 16> Shuffle() {
        std::array<int8_t, 16> s{};
        for (int k = 0; k < 8; ++k) {
            s[2 * k] = static_cast<int8_t>(k * Bits / 8);
            s[2 * k + 1] = static_cast<int8_t>(k * Bits / 8 + 1);
        }
        return s;
    }
    // 2^(16 - Bits - s): the sample's top bit to bit 15.
    static constexpr std::array<int16_t, 8> Multipliers() {
        std::array<int16_t, 8> m{};
        for (int k = 0; k < 8; ++k) m[k] = static_cast<int16_t>(1 << (16 - Bits - k * Bits % 8));
        return m;
    }
    static constexpr std::array<int8_t, 16> kShuffle = Shuffle();
    static constexpr std::array<int16_t, 8> kMultipliers = Multipliers();
};

// Eight samples of Bits bits from the first Bits bytes at `in`, as eight
// 16-bit lanes. Reads 16 bytes: the caller keeps 16 readable.
template <int Bits>
QV_SSSE3 inline __m128i EightSamples(const uint8_t* in) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Run<Bits>::kShuffle.data()));
    const __m128i multipliers = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Run<Bits>::kMultipliers.data()));
    const __m128i lanes = _mm_shuffle_epi8(bytes, shuffle);
    return _mm_srli_epi16(_mm_mullo_epi16(lanes, multipliers), 16 - Bits);
}

// Unpacks runs of eight samples (Bits bytes each) from in to out (16 bytes
// each) while 16 bytes stay readable; returns the runs done.
template <int Bits>
QV_SSSE3 inline size_t UnpackRuns(const uint8_t* in, size_t runs, uint8_t* out) {
    size_t r = 0;
    // The last run whose 16-byte load stays inside the runs' bytes.
    const size_t bytes = runs * Bits;
    for (; r * Bits + 16 <= bytes; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r), EightSamples<Bits>(in + r * Bits));
    return r;
}

}  // namespace packed::simd
