// B, G, R bytes binned 2 x 2 with vectors: out = min(max, (sum of the block) >> 1)
// for every channel of every output pixel, as BinRow of bin_family.h gives it.
//
// A row of B, G, R bytes is taken as one row of bytes: the two source samples
// of output byte o = 3 x + k sit at bytes 6 x + k and 6 x + k + 3 of each block
// row. A byte permutation puts each such pair side by side, so that one
// multiply-add against ones sums the pairs straight into 16-bit lanes in the
// order of the output bytes; the two rows' sums are added, halved, and packed
// back to bytes (packing limits them to 255). No channel is handled apart and
// no pixel takes a branch.
//
// Names: V and W 256- and 512-bit vectors; o an output byte and e a byte of a
// vector; x an output pixel, k a channel; t a 16-bit lane; n the output pixels
// of a row; p a position in a 16-byte chunk.
#pragma once

#ifndef __AVX2__
#error "bin_bgr8.h is for the kernels built with -mavx2"
#endif

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "imagelib/isa.h"
#include "imagelib/simd_avx2.h"

namespace pixform::PIXFORM_ISA::simd {

namespace bin_bgr8_detail {

using detail::Bytes32;

// Source bytes of a block row per output pixel, output bytes per pixel.
inline constexpr int kSourceBytes = 6;
inline constexpr int kPixelBytes = 3;

// The first of the two source bytes of output byte o (the second is 3 on).
constexpr int FirstSource(int o) { return kSourceBytes * (o / kPixelBytes) + o % kPixelBytes; }

// Within a 16-byte chunk that starts `skip` bytes before two output pixels'
// 12 source bytes: lane t (0 .. 5) takes the pair of output byte t; lanes 6
// and 7 are zero.
constexpr Bytes32 PairShuffle(int skip) {
    Bytes32 s{};
    for (int p = 0; p < 16; ++p) {
        const int t = p / 2;
        const int8_t v = t < 2 * kPixelBytes ? static_cast<int8_t>(skip + FirstSource(t) + (p % 2) * kPixelBytes) : -1;
        s[static_cast<size_t>(p)] = v;
        s[static_cast<size_t>(16 + p)] = v;
    }
    return s;
}

// After packing, each 16-byte chunk holds six output bytes, two zeros, six more
// and two zeros: the twelve to the front.
constexpr Bytes32 CompactShuffle() {
    Bytes32 s{};
    for (int p = 0; p < 16; ++p) {
        const int8_t v = static_cast<int8_t>(p < 6 ? p : (p < 12 ? p + 2 : -1));
        s[static_cast<size_t>(p)] = v;
        s[static_cast<size_t>(16 + p)] = v;
    }
    return s;
}

struct Tables256 {
    alignas(32) static constexpr Bytes32 kPairsAtStart = PairShuffle(0);
    alignas(32) static constexpr Bytes32 kPairsAfterFour = PairShuffle(4);
    alignas(32) static constexpr Bytes32 kCompact = CompactShuffle();
};

}  // namespace bin_bgr8_detail

// 8 output pixels (24 bytes) a step from 48 bytes of each row; returns the
// output pixels made, the rest being left to the caller.
PIXFORM_INLINE int64_t BinBgrPairs8(const uint8_t* row0, const uint8_t* row1, int64_t n, uint32_t max,
                                    uint8_t* out) {
    using Tab = bin_bgr8_detail::Tables256;
    const V ones = _mm256_set1_epi8(1);
    const V limit = _mm256_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const V pairsAtStart = detail::LoadTable(Tab::kPairsAtStart);
    const V pairsAfterFour = detail::LoadTable(Tab::kPairsAfterFour);
    const V compact = detail::LoadTable(Tab::kCompact);
    // The twelve compacted bytes of each 128-bit lane, end to end.
    const V gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    auto load = [](const uint8_t* p, int offsetLow, int offsetHigh) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + offsetHigh),
                                   reinterpret_cast<const __m128i*>(p + offsetLow));
    };
    // Lane sums of one row: output pixels 0, 1 | 4, 5 (a) and 2, 3 | 6, 7 (b).
    // The chunks of b start four bytes early, so that no load passes the 48 bytes.
    auto pairs = [&](const uint8_t* p, V& a, V& b) {
        a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(load(p, 0, 24), pairsAtStart), ones);
        b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(load(p, 8, 32), pairsAfterFour), ones);
    };
    int64_t x = 0;
    for (; x + 8 <= n; x += 8) {
        V a0, b0, a1, b1;
        pairs(row0 + 6 * x, a0, b0);
        pairs(row1 + 6 * x, a1, b1);
        const V a = _mm256_srli_epi16(_mm256_add_epi16(a0, a1), 1);
        const V b = _mm256_srli_epi16(_mm256_add_epi16(b0, b1), 1);
        const V packed = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), compact);
        const V bytes = _mm256_min_epu8(_mm256_permutevar8x32_epi32(packed, gather), limit);
        uint8_t* o = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return x;
}

#ifdef __AVX512VBMI__
namespace bin_bgr8_detail {

// Output pixels a 512-bit step makes: 63 output bytes, whose 126 source bytes
// of a row fit the 128 a two-vector byte permutation reaches.
inline constexpr int kWidePixels = 21;
inline constexpr int kWideOutBytes = kPixelBytes * kWidePixels;
inline constexpr int kWideSourceBytes = kSourceBytes * kWidePixels;

using Bytes64 = std::array<uint8_t, 64>;

// Packing two vectors of 16-bit lanes puts, in each 128-bit lane, eight lanes
// of the first and then eight of the second: lane t of the first holds output
// byte 16 (t / 8) + t % 8, of the second that byte + 8, and the packed bytes
// come out in order. Byte 63 has no pixel; its lane takes byte 0.
constexpr Bytes64 WidePairs(int second) {
    Bytes64 s{};
    for (int t = 0; t < 32; ++t) {
        const int o = 16 * (t / 8) + t % 8 + 8 * second;
        const int first = o < kWideOutBytes ? FirstSource(o) : 0;
        s[static_cast<size_t>(2 * t)] = static_cast<uint8_t>(first);
        s[static_cast<size_t>(2 * t + 1)] = static_cast<uint8_t>(o < kWideOutBytes ? first + kPixelBytes : 0);
    }
    return s;
}

struct Tables512 {
    alignas(64) static constexpr Bytes64 kFirst = WidePairs(0);
    alignas(64) static constexpr Bytes64 kSecond = WidePairs(1);
};

// The first `bytes` bytes (at most 64) as a mask.
PIXFORM_INLINE __mmask64 FirstBytes(int64_t bytes) {
    return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

}  // namespace bin_bgr8_detail

// The same, 21 output pixels a step with 512-bit vectors and two-vector byte
// permutations; the last, shorter step loads and stores through masks, so
// every pixel of the row is made here.
PIXFORM_INLINE int64_t BinBgrPairs8Wide(const uint8_t* row0, const uint8_t* row1, int64_t n, uint32_t max,
                                        uint8_t* out) {
    using namespace bin_bgr8_detail;
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const __m512i first = _mm512_load_si512(Tables512::kFirst.data());
    const __m512i second = _mm512_load_si512(Tables512::kSecond.data());
    // The two permuted halves of one row's 126 bytes, summed in pairs.
    auto pairs = [&](const uint8_t* p, __mmask64 low, __mmask64 high, __m512i& a, __m512i& b) {
        const __m512i lo = _mm512_maskz_loadu_epi8(low, p);
        const __m512i hi = _mm512_maskz_loadu_epi8(high, p + 64);
        a = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(lo, first, hi), ones);
        b = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(lo, second, hi), ones);
    };
    auto step = [&](int64_t x, int64_t pixels) {
        const int64_t sourceBytes = kSourceBytes * pixels;
        const __mmask64 low = FirstBytes(sourceBytes), high = FirstBytes(sourceBytes - 64 > 0 ? sourceBytes - 64 : 0);
        __m512i a0, b0, a1, b1;
        pairs(row0 + kSourceBytes * x, low, high, a0, b0);
        pairs(row1 + kSourceBytes * x, low, high, a1, b1);
        const __m512i a = _mm512_srli_epi16(_mm512_add_epi16(a0, a1), 1);
        const __m512i b = _mm512_srli_epi16(_mm512_add_epi16(b0, b1), 1);
        const __m512i bytes = _mm512_min_epu8(_mm512_packus_epi16(a, b), limit);
        _mm512_mask_storeu_epi8(out + kPixelBytes * x, FirstBytes(kPixelBytes * pixels), bytes);
    };
    int64_t x = 0;
    for (; x + kWidePixels <= n; x += kWidePixels) step(x, kWidePixels);
    if (x < n) step(x, n - x);
    return n;
}
#endif

}  // namespace pixform::PIXFORM_ISA::simd
