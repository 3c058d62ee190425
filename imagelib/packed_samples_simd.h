// Eight packed samples at a time with SSSE3, for the unpackers that run over
// every transferred frame: one byte shuffle moves each sample's two bytes into
// a 16-bit lane, a multiply shifts its top bit to bit 15 and a shift brings it
// down. Functions carry the instruction set themselves; callers check
// Ssse3Available() on each call and keep the plain loops where the process's
// instruction-set level (platform/isa_level.h) does not allow it.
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

// The process's level allows SSSE3, as it stands at the call (a test's cap
// takes the plain loops on a processor with SSSE3 too).
bool Ssse3Available();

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

// Packs runs of eight samples (16 bytes each) from in into Bits bytes each at
// out: one multiply-add joins each pair of samples in a 32-bit lane (the low
// Bits bits of each), 10-bit pairs are joined once more in 64-bit lanes, and a
// byte shuffle closes the gaps. Stores 16 bytes: only runs whose 16 bytes stay
// inside the `bytes` bytes of out are packed; returns the runs done.
template <int Bits>
QV_SSSE3 inline size_t PackRuns(const uint16_t* in, size_t runs, uint8_t* out, size_t bytes) {
    static_assert(Bits == 10 || Bits == 12);
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>((1 << Bits) - 1));
    const __m128i pairUp = _mm_set1_epi32(1 | (1 << Bits) << 16);  // 16-bit multipliers 1 and 2^Bits
    // Bytes of the packed run: 10 bits, two 5-byte groups in 64-bit lanes; 12 bits, four 3-byte pairs.
    const __m128i order = Bits == 10 ? _mm_setr_epi8(0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1)
                                     : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t r = 0;
    for (; r < runs && r * Bits + 16 <= bytes; ++r) {
        const __m128i samples = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r)), keep);
        __m128i joined = _mm_madd_epi16(samples, pairUp);  // sample 2k + sample 2k+1 x 2^Bits
        if constexpr (Bits == 10) {
            const __m128i low = _mm_and_si128(joined, _mm_set_epi32(0, -1, 0, -1));
            joined = _mm_or_si128(low, _mm_slli_epi64(_mm_srli_epi64(joined, 32), 2 * Bits));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * Bits), _mm_shuffle_epi8(joined, order));
    }
    return r;
}

// The same sixteen samples at a time with AVX2 (each 128-bit half packs eight,
// stored on its own): 2 x Bits bytes per double run, 16 bytes written after
// each half's start.
template <int Bits>
__attribute__((target("avx2"))) inline size_t PackDoubleRuns(const uint16_t* in, size_t runs, uint8_t* out,
                                                             size_t bytes) {
    static_assert(Bits == 10 || Bits == 12);
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>((1 << Bits) - 1));
    const __m256i pairUp = _mm256_set1_epi32(1 | (1 << Bits) << 16);
    const __m256i order = Bits == 10 ? _mm256_setr_epi8(0, 1, 2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1, 0, 1,
                                                        2, 3, 4, 8, 9, 10, 11, 12, -1, -1, -1, -1, -1, -1)
                                     : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                                        4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t r = 0;
    for (; r + 2 <= runs && (r + 1) * Bits + 16 <= bytes; r += 2) {
        const __m256i samples =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * r)), keep);
        __m256i joined = _mm256_madd_epi16(samples, pairUp);
        if constexpr (Bits == 10) {
            const __m256i low = _mm256_and_si256(joined, _mm256_set_epi32(0, -1, 0, -1, 0, -1, 0, -1));
            joined = _mm256_or_si256(low, _mm256_slli_epi64(_mm256_srli_epi64(joined, 32), 2 * Bits));
        }
        const __m256i packed = _mm256_shuffle_epi8(joined, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * Bits), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (r + 1) * Bits), _mm256_extracti128_si256(packed, 1));
    }
    return r;
}

// The same for AVX2.
bool Avx2Available();

}  // namespace packed::simd
