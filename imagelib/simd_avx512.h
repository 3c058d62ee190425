// Vector helpers of the kernels built for AVX-512 (BW, VL and VBMI): the 8-bit
// demosaic rows 64 columns at a time, their B, G, R interleaving and their
// exact luminance. Everything else those kernels do is the AVX2 code
// (simd_avx2.h), which this header brings along.
//
// Names: W a 512-bit vector; a, b, c, d operands; x, y the choices of a
// selection; k the constants of the luminance, t its tables, y its result, m a
// mask; e a byte of an output vector, o a byte of the output, p a position in
// a packed channel, c a channel; N, M, P, Q the sums named at Luma8 in
// simd_avx2.h.
#pragma once

#ifndef __AVX512BW__
#error "simd_avx512.h is for the kernels built with -mavx512bw"
#endif

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "imagelib/isa.h"
#include "imagelib/luma_exact.h"
#include "imagelib/simd_avx2.h"

namespace pixform::PIXFORM_ISA::simd {

using W = __m512i;

// What the row kernels ask of a vector width besides the pair arithmetic, as
// Lanes256; comparisons give masks, which the choices use directly.
struct Lanes512 {
    using V = W;
    struct Block {
        W lo[3], hi[3];
    };
    static PIXFORM_INLINE W Load(const void* p) { return _mm512_loadu_si512(p); }
    static PIXFORM_INLINE void Store(void* p, W v) { _mm512_storeu_si512(p, v); }
    static PIXFORM_INLINE W And(W a, W b) { return _mm512_and_si512(a, b); }
    static PIXFORM_INLINE W Or(W a, W b) { return _mm512_or_si512(a, b); }
    static PIXFORM_INLINE W Zero() { return _mm512_setzero_si512(); }
};

// Pairs of 8-bit samples in 16-bit lanes, as Pairs<uint8_t>: 64 columns a vector.
template <class T>
struct Pairs512;

template <>
struct Pairs512<uint8_t> : Lanes512 {
    using Wide = uint16_t;
    static constexpr int kColumns = 64;
    static PIXFORM_INLINE W Lo(W v) { return _mm512_and_si512(v, _mm512_set1_epi16(0x00FF)); }
    static PIXFORM_INLINE W Hi(W v) { return _mm512_srli_epi16(v, 8); }
    static PIXFORM_INLINE W HiInPlace(W v) {
        return _mm512_and_si512(v, _mm512_set1_epi16(static_cast<int16_t>(0xFF00)));
    }
    static PIXFORM_INLINE W Join(W lo, W hi) { return _mm512_or_si512(lo, _mm512_slli_epi16(hi, 8)); }
    static PIXFORM_INLINE W Splat(int32_t x) { return _mm512_set1_epi16(static_cast<int16_t>(x)); }
    static PIXFORM_INLINE W Add(W a, W b) { return _mm512_add_epi16(a, b); }
    static PIXFORM_INLINE W Sub(W a, W b) { return _mm512_sub_epi16(a, b); }
    template <int n>
    static PIXFORM_INLINE W Shr(W a) {
        return _mm512_srli_epi16(a, n);
    }
    template <int n>
    static PIXFORM_INLINE W Sar(W a) {
        return _mm512_srai_epi16(a, n);
    }
    template <int n>
    static PIXFORM_INLINE W Shl(W a) {
        return _mm512_slli_epi16(a, n);
    }
    static PIXFORM_INLINE W Abs(W a) { return _mm512_abs_epi16(a); }
    static PIXFORM_INLINE W Max(W a, W b) { return _mm512_max_epi16(a, b); }
    static PIXFORM_INLINE W Min(W a, W b) { return _mm512_min_epi16(a, b); }
    static PIXFORM_INLINE W AddWhereGreater(W a, W b, W c, W d) {
        return _mm512_mask_add_epi16(a, _mm512_cmpgt_epi16_mask(b, c), a, d);
    }
    static PIXFORM_INLINE W SelectGreater(W a, W b, W x, W y) {
        return _mm512_mask_blend_epi16(_mm512_cmpgt_epi16_mask(a, b), y, x);
    }
};

// ---- B, G, R interleaving ----
//
// Packing the even and odd columns of a channel (packus) leaves, in each
// 128-bit lane, the lane's eight even pixels and then its eight odd ones. Each
// 64-byte output vector then takes its blue and green bytes with one two-source
// byte permutation and its red bytes with a masked one.

namespace detail {

using Bytes64 = std::array<uint8_t, 64>;

// Where pixel x (0 .. 63) of a channel sits once its pairs are packed.
constexpr int PackedPosition(int x) {
    const int inLane = x % 16;
    return 16 * (x / 16) + (inLane % 2 == 0 ? inLane / 2 : 8 + inLane / 2);
}

// Output vector v of 64 pixels' B, G, R bytes: for its blue and green bytes
// the permutation index over (blue, green), for its red bytes that over red.
constexpr Bytes64 BlueGreenIndex(int v) {
    Bytes64 s{};
    for (int e = 0; e < 64; ++e) {
        const int o = 64 * v + e, c = o % 3;
        s[static_cast<size_t>(e)] = static_cast<uint8_t>(c == 2 ? 0 : PackedPosition(o / 3) + 64 * c);
    }
    return s;
}

constexpr Bytes64 RedIndex(int v) {
    Bytes64 s{};
    for (int e = 0; e < 64; ++e) {
        const int o = 64 * v + e;
        s[static_cast<size_t>(e)] = static_cast<uint8_t>(o % 3 == 2 ? PackedPosition(o / 3) : 0);
    }
    return s;
}

constexpr uint64_t RedBytes(int v) {
    uint64_t m = 0;
    for (int e = 0; e < 64; ++e)
        if ((64 * v + e) % 3 == 2) m |= uint64_t{1} << e;
    return m;
}

struct Bgr64Tables {
    alignas(64) static constexpr Bytes64 kBlueGreen[3] = {BlueGreenIndex(0), BlueGreenIndex(1), BlueGreenIndex(2)};
    alignas(64) static constexpr Bytes64 kRed[3] = {RedIndex(0), RedIndex(1), RedIndex(2)};
    static constexpr uint64_t kRedBytes[3] = {RedBytes(0), RedBytes(1), RedBytes(2)};
};

PIXFORM_INLINE W LoadTable(const Bytes64& t) { return _mm512_load_si512(t.data()); }

}  // namespace detail

// 64 pixels of B, G, R given as pairs of 16-bit lanes (columns 2 k and 2 k + 1
// of each channel) to 192 bytes; lanes outside 0 .. 255 are limited to it.
PIXFORM_INLINE void StoreBgr8Pairs(uint8_t* out, W bEven, W bOdd, W gEven, W gOdd, W rEven, W rOdd) {
    using Tab = detail::Bgr64Tables;
    const W b = _mm512_packus_epi16(bEven, bOdd), g = _mm512_packus_epi16(gEven, gOdd),
            r = _mm512_packus_epi16(rEven, rOdd);
    for (int v = 0; v < 3; ++v) {
        const W blueGreen = _mm512_permutex2var_epi8(b, detail::LoadTable(Tab::kBlueGreen[v]), g);
        const W bgr = _mm512_mask_permutexvar_epi8(blueGreen, Tab::kRedBytes[v], detail::LoadTable(Tab::kRed[v]), r);
        _mm512_storeu_si512(out + 64 * v, bgr);
    }
}

// ---- Exact luminance of 8-bit channels ----
//
// The same integer steps as Luma8, LumaExact and GreyBelow of simd_avx2.h, on
// 32 pixels a vector; the grey table is looked up with one byte permutation.

PIXFORM_INLINE W Opaque(W v) {
    asm("" : "+v"(v));
    return v;
}

struct Luma512Constants {
    explicit Luma512Constants(const LumaBelowTables& tables)
        : t(tables), greyBits(Opaque(_mm512_maskz_loadu_epi8(0xFFFFFFFFu, t.grey))) {}

    const LumaBelowTables& t;
    W rgP = Words(kPRed | kPGreen << 8), bP = Words(kPBlue), rgQ = Words(kQRed | kQGreen << 8),
      times125 = Words(kMDivisor);
    W lowBytes = Words(0x00FF), inverse125 = Words(kInverse125), seven = Words((1 << kPShift) - 1),
      low5 = Opaque(_mm512_set1_epi8(31)), low3 = Opaque(_mm512_set1_epi8(7));
    // Bit i of each byte, for i = 0 .. 7 at bytes 0 .. 7 of every 128-bit lane.
    W bitOf = Opaque(_mm512_set1_epi64(0x8040201008040201));
    W greyBits;  // the grey table's 32 bytes, then zeros

private:
    static W Words(int x) { return Opaque(_mm512_set1_epi16(static_cast<int16_t>(x))); }
};

// Bytes v = R = G = B whose grey has luminance v - 1.
PIXFORM_INLINE __mmask64 GreyBelow(W v, const Luma512Constants& k) {
    const W byteIndex = _mm512_and_si512(_mm512_srli_epi16(v, 3), k.low5);       // 0 .. 31
    const W bits = _mm512_permutex2var_epi8(k.greyBits, byteIndex, k.greyBits);  // indexes below 64: one table
    const W bit = _mm512_shuffle_epi8(k.bitOf, _mm512_and_si512(v, k.low3));
    return _mm512_test_epi8_mask(bits, bit);
}

// The lanes of `which` whose (R, G) bit is set take one off y, one lane at a time.
[[gnu::noinline]] inline W RgBelowFix(W y, W rg, __mmask32 which, const LumaBelowTables& t) {
    alignas(64) uint16_t ys[32], rgs[32];
    _mm512_store_si512(ys, y);
    _mm512_store_si512(rgs, rg);
    for (uint32_t mask = which; mask != 0; mask &= mask - 1) {
        const int lane = __builtin_ctz(mask);
        const uint32_t r = rgs[lane] & 0xFFu, g = rgs[lane] >> 8;
        const uint32_t i = r << 8 | g;
        ys[lane] = static_cast<uint16_t>(ys[lane] - ((t.rg[i >> 5] >> (i & 31)) & 1u));
    }
    return _mm512_load_si512(ys);
}

struct Luma512Lanes {
    W y;
    __mmask32 exact;
};
PIXFORM_INLINE Luma512Lanes Luma8(W rg, W b, const Luma512Constants& k) {
    const W p = _mm512_add_epi16(_mm512_maddubs_epi16(rg, k.rgP), _mm512_maddubs_epi16(b, k.bP));
    const W q = _mm512_add_epi16(_mm512_maddubs_epi16(rg, k.rgQ), _mm512_add_epi16(b, b));
    const W m = _mm512_add_epi16(p, _mm512_srli_epi16(q, kPShift));
    const W y = _mm512_srli_epi16(_mm512_mulhi_epu16(m, k.inverse125), kInverseShift);
    const W rest =
        _mm512_or_si512(_mm512_sub_epi16(m, _mm512_maddubs_epi16(y, k.times125)), _mm512_and_si512(q, k.seven));
    return {y, _mm512_testn_epi16_mask(rest, rest)};
}

// Grey bytes of 64 pixels from two sets of 16-bit lanes, as LumaBytes of
// simd_avx2.h does for 32.
template <bool kSkipPlain, class Join>
PIXFORM_INLINE W LumaBytes(W rgA, W bA, W rgB, W bB, const Luma512Constants& k, Join join) {
    const Luma512Lanes a = Luma8(rgA, bA, k), b = Luma8(rgB, bB, k);
    if constexpr (kSkipPlain) {
        if ((a.exact | b.exact) == 0) return join(a.y, b.y);
    }
    const __mmask32 greyA = _mm512_mask_cmpeq_epi16_mask(a.exact, a.y, _mm512_and_si512(rgA, k.lowBytes));
    const __mmask32 greyB = _mm512_mask_cmpeq_epi16_mask(b.exact, b.y, _mm512_and_si512(rgB, k.lowBytes));
    const __mmask32 othersA = a.exact & ~greyA, othersB = b.exact & ~greyB;
    W yA = a.y, yB = b.y;
    if ((othersA | othersB) != 0) {
        yA = RgBelowFix(yA, rgA, othersA, k.t);
        yB = RgBelowFix(yB, rgB, othersB, k.t);
    }
    const W y = join(yA, yB);
    const W grey = join(_mm512_maskz_mov_epi16(greyA, k.lowBytes), _mm512_maskz_mov_epi16(greyB, k.lowBytes));
    // Grey bytes are all ones: adding them takes one off.
    return _mm512_mask_add_epi8(y, GreyBelow(y, k), y, grey);
}

}  // namespace pixform::PIXFORM_ISA::simd
