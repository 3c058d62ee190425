// B, G, R bytes binned F x F (F = 2, 3, 4) with vectors: every channel of every
// output pixel is min(max, the block's sum combined by F), as BinRow of
// bin_family.h gives it.
//
// A row of B, G, R bytes is taken as one row of bytes: the F source samples of
// output byte o = 3 x + k in a block row are bytes 3 F x + k + 3 j (j < F). A
// byte permutation puts each output byte's samples side by side, so that a
// multiply-add against ones sums them straight into 16-bit lanes in the order
// of the output bytes; the rows' sums are added, combined by F and packed back
// to bytes (packing limits them to 255). No channel is handled apart and no
// pixel takes a branch.
//
// Names: F the factor (f where a table is built for it); V and W 256- and
// 512-bit vectors; o an output byte and e a byte of a vector; x an output
// pixel, k a channel, i a block row, j a sample of a block row; t a 16-bit
// lane, g a group of four bytes, l a 128-bit lane, v a vector of a step; n the
// output pixels of a row; p a position in a 16-byte chunk; src a block row's
// bytes at a step, dst the output bytes of a step.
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

// A byte shuffle doing the same in both 128-bit lanes: byteAt(p) to position p
// (-1: zero).
template <class ByteAt>
constexpr Bytes32 BothLanes(ByteAt byteAt) {
    Bytes32 s{};
    for (int p = 0; p < 16; ++p) s[static_cast<size_t>(p)] = s[static_cast<size_t>(16 + p)] = byteAt(p);
    return s;
}

// Within a 16-byte chunk that starts `skip` bytes before two output pixels'
// 12 source bytes: lane t (0 .. 5) takes the pair of output byte t; lanes 6
// and 7 are zero.
constexpr Bytes32 PairShuffle(int skip) {
    return BothLanes([skip](int p) {
        const int t = p / 2;
        return t < 2 * kPixelBytes ? static_cast<int8_t>(skip + FirstSource(t) + (p % 2) * kPixelBytes) : int8_t{-1};
    });
}

// After packing, each 16-byte chunk holds six output bytes, two zeros, six more
// and two zeros: the twelve to the front.
constexpr Bytes32 CompactShuffle() {
    return BothLanes([](int p) { return static_cast<int8_t>(p < 6 ? p : (p < 12 ? p + 2 : -1)); });
}

struct Tables256 {
    alignas(32) static constexpr Bytes32 kPairsAtStart = PairShuffle(0);
    alignas(32) static constexpr Bytes32 kPairsAfterFour = PairShuffle(4);
    alignas(32) static constexpr Bytes32 kCompact = CompactShuffle();
};

}  // namespace bin_bgr8_detail

// ---- 2 x 2 ----

// 8 output pixels (24 bytes) a step from 48 bytes of each row; returns the
// output pixels made, the rest being left to the caller.
PIXFORM_INLINE int64_t BinBgrPairs8(const uint8_t* row0, const uint8_t* row1, int64_t n, uint32_t max, uint8_t* out) {
    using Tab = bin_bgr8_detail::Tables256;
    const V ones = _mm256_set1_epi8(1);
    const V limit = _mm256_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const V pairsAtStart = detail::LoadTable(Tab::kPairsAtStart);
    const V pairsAfterFour = detail::LoadTable(Tab::kPairsAfterFour);
    const V compact = detail::LoadTable(Tab::kCompact);
    // The twelve compacted bytes of each 128-bit lane, end to end.
    const V gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    auto load = [](const uint8_t* src, int offsetLow, int offsetHigh) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + offsetHigh),
                                   reinterpret_cast<const __m128i*>(src + offsetLow));
    };
    // Lane sums of one row: output pixels 0, 1 | 4, 5 (a) and 2, 3 | 6, 7 (b).
    // The chunks of b start four bytes early, so that no load passes the 48 bytes.
    auto pairs = [&](const uint8_t* src, V& a, V& b) {
        a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(load(src, 0, 24), pairsAtStart), ones);
        b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(load(src, 8, 32), pairsAfterFour), ones);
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
        uint8_t* dst = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return x;
}

// ---- 3 x 3 and 4 x 4 ----
//
// The F source bytes of output byte o in a block row, F x o / 3 x 3 + o mod 3
// and every third byte on, are gathered into a group of four bytes (the fourth
// zero for F = 3). Pairs sum into 16-bit lanes, the F rows are added, and the
// neighbouring lanes of a group sum into its 32-bit lane: the block's sum,
// below 2^12, which the factor then combines in 16-bit lanes.

namespace bin_bgr8_detail {

constexpr int kGroupBytes = 4;

// With 256-bit vectors a 128-bit lane takes one output pixel: its three
// groups from the pixel's 3 F bytes at the start of a 16-byte chunk, then a
// zero group.
constexpr Bytes32 PixelGroups(int f) {
    return BothLanes([f](int p) {
        const int k = p / kGroupBytes, j = p % kGroupBytes;
        return k < kPixelBytes && j < f ? static_cast<int8_t>(k + kPixelBytes * j) : int8_t{-1};
    });
}

// Four vectors of block sums packed to bytes leave, in each 128-bit lane, four
// groups of B, G, R and a zero: the twelve bytes to the front.
constexpr Bytes32 PixelCompact() {
    return BothLanes([](int p) {
        return p < 12 ? static_cast<int8_t>(kGroupBytes * (p / kPixelBytes) + p % kPixelBytes) : int8_t{-1};
    });
}

template <int F>
struct PixelTables {
    alignas(32) static constexpr Bytes32 kGroups = PixelGroups(F);
    alignas(32) static constexpr Bytes32 kCompact = PixelCompact();
};

// x / 3 for 16-bit x: the multiply-high by 43691 = (2^17 + 1) / 3, shifted by
// one more; exact for every x below 2^16 (block sums stay below 2^12).
inline constexpr int kThirdMultiplier = 43691;

}  // namespace bin_bgr8_detail

// The block sums of 16-bit lanes combined by the factor F (3 or 4): sum / 3 or sum >> 2.
template <int F, class Vec, class MulHi, class Shr>
PIXFORM_INLINE Vec CombineBlocks(Vec w, MulHi mulhi, Shr shr) {
    if constexpr (F == 3)
        return shr(mulhi(w), 1);
    else
        return shr(w, 2);
}

// B, G, R bytes binned F x F (F = 3 or 4), 8 output pixels a step; returns the
// output pixels made. Output pixels v and v + 4 of a step fill the two lanes of
// vector v. A 16-byte chunk reaches 16 - 3 F bytes past its pixel, so the steps
// stop where that would pass the row.
template <int F>
PIXFORM_INLINE int64_t BinBgrBlocks8(const uint8_t* const* rows, int64_t n, uint32_t max, uint8_t* out) {
    static_assert(F == 3 || F == 4);
    using namespace bin_bgr8_detail;
    using Tab = PixelTables<F>;
    constexpr int kStepPixels = 8, kPixelSourceBytes = kPixelBytes * F;
    // A step's last chunk starts at pixel 7 and ends 16 bytes on.
    constexpr int64_t kReach = kStepPixels - 1 + (16 + kPixelSourceBytes - 1) / kPixelSourceBytes;
    const V ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
    const V third = _mm256_set1_epi16(static_cast<int16_t>(kThirdMultiplier));
    const V limit = _mm256_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const V groups = detail::LoadTable(Tab::kGroups);
    const V compact = detail::LoadTable(Tab::kCompact);
    const V gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int64_t x = 0;
    for (; x + kReach <= n; x += kStepPixels) {
        V sums[4];
        for (int v = 0; v < 4; ++v) {
            V pairs = _mm256_setzero_si256();
            for (int i = 0; i < F; ++i) {
                const uint8_t* src = rows[i] + kPixelSourceBytes * (x + v);
                const V chunk = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 4 * kPixelSourceBytes),
                                                    reinterpret_cast<const __m128i*>(src));
                pairs = _mm256_add_epi16(pairs, _mm256_maddubs_epi16(_mm256_shuffle_epi8(chunk, groups), ones8));
            }
            sums[v] = _mm256_madd_epi16(pairs, ones16);
        }
        auto mulhi = [&](V w) { return _mm256_mulhi_epu16(w, third); };
        auto shr = [](V w, int bits) { return _mm256_srli_epi16(w, bits); };
        const V low = CombineBlocks<F>(_mm256_packus_epi32(sums[0], sums[1]), mulhi, shr);
        const V high = CombineBlocks<F>(_mm256_packus_epi32(sums[2], sums[3]), mulhi, shr);
        const V packed = _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), compact);
        const V bytes = _mm256_min_epu8(_mm256_permutevar8x32_epi32(packed, gather), limit);
        uint8_t* dst = out + kPixelBytes * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return x;
}

#ifdef __AVX512VBMI__
namespace bin_bgr8_detail {

// Output pixels a 512-bit step makes: 63 output bytes, whose 126 source bytes
// of a row fit the 128 a two-vector byte permutation reaches.
inline constexpr int kWidePixels = 21;
inline constexpr int kWideOutBytes = kPixelBytes * kWidePixels;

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
PIXFORM_INLINE __mmask64 FirstBytes(int64_t bytes) { return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1; }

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
    auto pairs = [&](const uint8_t* src, __mmask64 low, __mmask64 high, __m512i& a, __m512i& b) {
        const __m512i lo = _mm512_maskz_loadu_epi8(low, src);
        const __m512i hi = _mm512_maskz_loadu_epi8(high, src + 64);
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

// 3 x 3 and 4 x 4 with 512-bit vectors: any byte of 128 can go to any group.

namespace bin_bgr8_detail {

constexpr int kGroups = 64 / kGroupBytes;

// Output pixels a step of factor F makes: as many as the 128 bytes of a
// two-vector permutation hold the block rows of.
template <int F>
struct WideBlocks {
    static constexpr int kPixels = 128 / (kPixelBytes * F);
    static constexpr int kOutBytes = kPixelBytes * kPixels;
    static constexpr int kVectors = (kOutBytes + kGroups - 1) / kGroups;
};

// Group g of vector v gathers output byte 16 v + g; bytes without a source
// (the fourth of a 3 x 3 group, outputs past the step) point at byte 0 and
// have weight 0 in GroupWeights.
constexpr Bytes64 GroupIndex(int f, int outBytes, int v) {
    Bytes64 s{};
    for (int e = 0; e < 64; ++e) {
        const int o = kGroups * v + e / kGroupBytes, j = e % kGroupBytes;
        const bool used = j < f && o < outBytes;
        s[static_cast<size_t>(e)] =
            static_cast<uint8_t>(used ? kPixelBytes * f * (o / kPixelBytes) + o % kPixelBytes + kPixelBytes * j : 0);
    }
    return s;
}

// The pairs' multiply-add weights: 1 for a gathered byte, 0 for the others.
constexpr Bytes64 GroupWeights(int f, int outBytes, int v) {
    Bytes64 w{};
    for (int e = 0; e < 64; ++e)
        w[static_cast<size_t>(e)] = e % kGroupBytes < f && kGroups * v + e / kGroupBytes < outBytes ? 1 : 0;
    return w;
}

// Packing four vectors of group sums (32-bit lanes to 16, then to 8) leaves
// byte 16 l + t of the result holding output byte 16 (t / 4) + 4 l + t mod 4;
// this puts the output bytes back in order.
constexpr Bytes64 UnpackOrder() {
    Bytes64 s{};
    for (int o = 0; o < 64; ++o)
        s[static_cast<size_t>(o)] = static_cast<uint8_t>(16 * ((o % 16) / 4) + 4 * (o / 16) + o % 4);
    return s;
}

template <int F>
struct BlockTables {
    static constexpr int kOut = WideBlocks<F>::kOutBytes;
    alignas(64) static constexpr Bytes64 kIndex[4] = {GroupIndex(F, kOut, 0), GroupIndex(F, kOut, 1),
                                                      GroupIndex(F, kOut, 2), GroupIndex(F, kOut, 3)};
    alignas(64) static constexpr Bytes64 kWeights[4] = {GroupWeights(F, kOut, 0), GroupWeights(F, kOut, 1),
                                                        GroupWeights(F, kOut, 2), GroupWeights(F, kOut, 3)};
    alignas(64) static constexpr Bytes64 kOrder = UnpackOrder();
};

}  // namespace bin_bgr8_detail

// B, G, R bytes binned F x F (F = 3 or 4) as BinRow gives it, kOutBytes output
// bytes a step, the last step through masks: every pixel of the row is made.
template <int F>
PIXFORM_INLINE int64_t BinBgrBlocks8Wide(const uint8_t* const* rows, int64_t n, uint32_t max, uint8_t* out) {
    static_assert(F == 3 || F == 4);
    using namespace bin_bgr8_detail;
    using Tab = BlockTables<F>;
    constexpr int kVectors = WideBlocks<F>::kVectors;
    constexpr int kPixels = WideBlocks<F>::kPixels;
    const __m512i ones16 = _mm512_set1_epi16(1);
    const __m512i third = _mm512_set1_epi16(static_cast<int16_t>(kThirdMultiplier));
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const __m512i order = _mm512_load_si512(Tab::kOrder.data());
    __m512i index[kVectors], weights[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        index[v] = _mm512_load_si512(Tab::kIndex[v].data());
        weights[v] = _mm512_load_si512(Tab::kWeights[v].data());
    }
    auto step = [&](int64_t x, int64_t pixels) {
        const int64_t sourceBytes = kPixelBytes * F * pixels;
        const __mmask64 low = FirstBytes(sourceBytes), high = FirstBytes(sourceBytes - 64 > 0 ? sourceBytes - 64 : 0);
        __m512i pairs[kVectors];
        for (int v = 0; v < kVectors; ++v) pairs[v] = _mm512_setzero_si512();
        for (int i = 0; i < F; ++i) {
            const uint8_t* src = rows[i] + kPixelBytes * F * x;
            const __m512i lo = _mm512_maskz_loadu_epi8(low, src);
            const __m512i hi = _mm512_maskz_loadu_epi8(high, src + 64);
            for (int v = 0; v < kVectors; ++v)
                pairs[v] = _mm512_add_epi16(
                    pairs[v], _mm512_maddubs_epi16(_mm512_permutex2var_epi8(lo, index[v], hi), weights[v]));
        }
        __m512i sums[4];
        for (int v = 0; v < 4; ++v)
            sums[v] = v < kVectors ? _mm512_madd_epi16(pairs[v], ones16) : _mm512_setzero_si512();
        __m512i words[2] = {_mm512_packus_epi32(sums[0], sums[1]), _mm512_packus_epi32(sums[2], sums[3])};
        for (auto& w : words)
            w = CombineBlocks<F>(
                w, [&](__m512i a) { return _mm512_mulhi_epu16(a, third); },
                [](__m512i a, int bits) { return _mm512_srli_epi16(a, bits); });
        // (The zero-masked form with every byte kept: the plain one of GCC 12
        // starts from an undefined vector, which -Wmaybe-uninitialized reports.)
        const __m512i packed = _mm512_packus_epi16(words[0], words[1]);
        const __m512i bytes = _mm512_min_epu8(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, packed), limit);
        _mm512_mask_storeu_epi8(out + kPixelBytes * x, FirstBytes(kPixelBytes * pixels), bytes);
    };
    int64_t x = 0;
    for (; x + kPixels <= n; x += kPixels) step(x, kPixels);
    if (x < n) step(x, n - x);
    return n;
}
#endif

// One output row of B, G, R bytes binned F x F (2 to 4) by the widest kernel
// this build has; returns the output pixels made.
template <int F>
PIXFORM_INLINE int64_t BinBgrRow8(const uint8_t* const* rows, int64_t n, uint32_t max, uint8_t* out) {
#ifdef __AVX512VBMI__
    if constexpr (F == 2)
        return BinBgrPairs8Wide(rows[0], rows[1], n, max, out);
    else
        return BinBgrBlocks8Wide<F>(rows, n, max, out);
#else
    if constexpr (F == 2)
        return BinBgrPairs8(rows[0], rows[1], n, max, out);
    else
        return BinBgrBlocks8<F>(rows, n, max, out);
#endif
}

}  // namespace pixform::PIXFORM_ISA::simd
