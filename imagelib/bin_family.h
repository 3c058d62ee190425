// The block-summing family behind binning: each F x F block of samples becomes
// one output pixel, from its sum: the sum (F 1), sum >> 1 (F 2), sum / 3 (F 3),
// sum >> 2 (F 4), limited to the output maximum. Every sample is reduced to the output
// depth by a transform before it is summed. Four pixel layouts: plain (one
// sample), B, G, R, 32-bit (byte 0 untouched, then R, G, B) and grey (the
// luminance of the combined but unlimited channels).
//
// Names: F the block's side (the binning factor; f where it is a run-time
// value), S and D the source and output sample types, X the sample transform,
// L the pixel layout, N the samples per source pixel (1 or 3), k a channel (0
// B, 1 G, 2 R), x an output column, i and j a row and a column of a block, s a
// sample, n a shift, p a row's parameters, d the output row, b, g, r the
// combined channels of a pixel.
#pragma once

#include <cstdint>

#include "imagelib/isa.h"
#include "imagelib/luminance.h"
#include "imagelib/lut10to8.h"
#ifdef __AVX2__
#include <type_traits>

#include "imagelib/bin_bgr8.h"
#include "imagelib/luma_exact.h"
#include "imagelib/simd_avx2.h"
#endif

namespace pixform::PIXFORM_ISA {

enum class Layout { Plain, Bgr, Xrgb, Grey };

// Blocks are at most 4 x 4.
inline constexpr int kLargestFactor = 4;

// The largest sample of an 8-bit output.
inline constexpr uint32_t kMax8 = 255;

// Shifts a transform makes at most: a 32-bit value shifted down by 31 is 0 or
// 1 already, and the deepest samples (16 bits) need no more than 16 to go up.
inline constexpr uint32_t kLongestShiftDown = 31;
inline constexpr uint32_t kLongestShiftUp = 16;
// A sample shifted up is held at 2^24: no block of such samples fits a 16-bit
// output anyway, and sixteen of them still sum within 32 bits.
inline constexpr uint32_t kShiftedUpCeiling = 1u << 24;

// What a row of the family needs besides its rows: the sample shift (negative
// shifts up), the 10-to-8-bit table of the table modes and the output maximum.
struct RowParams {
    int shift = 0;
    const uint8_t* table = nullptr;
    uint32_t outMax = kMax8;
};

// Sample transforms.
struct Pass {
    explicit Pass(const RowParams&) {}
    PIXFORM_INLINE uint32_t operator()(uint32_t s) const { return s; }
};
struct ShiftDown {
    uint32_t n;
    explicit ShiftDown(const RowParams& p)
        : n(p.shift > static_cast<int>(kLongestShiftDown) ? kLongestShiftDown : static_cast<uint32_t>(p.shift)) {}
    PIXFORM_INLINE uint32_t operator()(uint32_t s) const { return s >> n; }
};
// Output deeper than the source: samples move up. A sample that would pass
// kShiftedUpCeiling is held there; any block holding one is at the output
// maximum anyway.
struct ShiftUp {
    uint32_t n;
    explicit ShiftUp(const RowParams& p)
        : n(-p.shift > static_cast<int>(kLongestShiftUp) ? kLongestShiftUp : static_cast<uint32_t>(-p.shift)) {}
    PIXFORM_INLINE uint32_t operator()(uint32_t s) const {
        const uint32_t v = s << n;
        return v > kShiftedUpCeiling ? kShiftedUpCeiling : v;
    }
};
// table[sample reduced to 10 bits]; samples beyond the table's reach take its
// last entry.
struct TableLookup {
    const uint8_t* table;
    uint32_t down, up;
    explicit TableLookup(const RowParams& p)
        : table(p.table),
          down(p.shift > 0 ? (p.shift > static_cast<int>(kLongestShiftDown) ? kLongestShiftDown
                                                                            : static_cast<uint32_t>(p.shift))
                           : 0u),
          up(p.shift < 0
                 ? (-p.shift > kLutInputBits ? static_cast<uint32_t>(kLutInputBits) : static_cast<uint32_t>(-p.shift))
                 : 0u) {}
    PIXFORM_INLINE uint32_t operator()(uint32_t s) const {
        constexpr uint32_t kLast = kLut10Entries - 1;
        const uint32_t i = (s >> down) << up;
        return table[i > kLast ? kLast : i];
    }
};

template <int F>
PIXFORM_INLINE uint32_t Combine(uint32_t sum) {
    if constexpr (F == 1)
        return sum;
    else if constexpr (F == 2)
        return sum >> 1;
    else if constexpr (F == 3)
        return sum / 3;
    else
        return sum >> 2;
}

PIXFORM_INLINE uint32_t Limit(uint32_t v, uint32_t max) { return v > max ? max : v; }

PIXFORM_INLINE uint32_t Luminance(uint32_t b, uint32_t g, uint32_t r) { return LuminanceOf(b, g, r); }

template <int F, int N, class S, class X>
PIXFORM_INLINE uint32_t BlockSum(const S* const* rows, int64_t x, int k, const X& xf) {
    uint32_t sum = 0;
    for (int i = 0; i < F; ++i)
        for (int j = 0; j < F; ++j) sum += xf(rows[i][(F * x + j) * N + k]);
    return sum;
}

// One output row from F source rows (each pointing at the block row's first
// sample). D is the output sample type; the 32-bit layout writes bytes.
template <Layout L, int F, class S, class D, class X>
void BinRow(const S* const* srcRows, int64_t outW, const RowParams& p, void* dstRow) {
    const X xf(p);
    const uint32_t max = p.outMax;
    const S* rows[F];
    for (int i = 0; i < F; ++i) rows[i] = srcRows[i];
    if constexpr (L == Layout::Plain) {
        D* __restrict d = static_cast<D*>(dstRow);
        int64_t x = 0;
#ifdef __AVX2__
        if constexpr (F == 2 && std::is_same_v<S, uint8_t> && std::is_same_v<D, uint8_t> && std::is_same_v<X, Pass>)
            x = simd::BinPairs8(rows[0], rows[1], outW, max, d);
#endif
        PIXFORM_IVDEP
        for (; x < outW; ++x) d[x] = static_cast<D>(Limit(Combine<F>(BlockSum<F, 1>(rows, x, 0, xf)), max));
    } else if constexpr (L == Layout::Bgr) {
        D* __restrict d = static_cast<D*>(dstRow);
        int64_t x = 0;
#ifdef __AVX2__
        if constexpr (F > 1 && std::is_same_v<S, uint8_t> && std::is_same_v<D, uint8_t> && std::is_same_v<X, Pass>)
            x = simd::BinBgrRow8<F>(rows, outW, max, d);
#endif
        PIXFORM_IVDEP
        for (; x < outW; ++x)
            for (int k = 0; k < 3; ++k)
                d[3 * x + k] = static_cast<D>(Limit(Combine<F>(BlockSum<F, 3>(rows, x, k, xf)), max));
    } else if constexpr (L == Layout::Xrgb) {
        uint8_t* __restrict d = static_cast<uint8_t*>(dstRow);
        PIXFORM_IVDEP
        for (int64_t x = 0; x < outW; ++x) {
            d[4 * x + 1] = static_cast<uint8_t>(Limit(Combine<F>(BlockSum<F, 3>(rows, x, 2, xf)), max));
            d[4 * x + 2] = static_cast<uint8_t>(Limit(Combine<F>(BlockSum<F, 3>(rows, x, 1, xf)), max));
            d[4 * x + 3] = static_cast<uint8_t>(Limit(Combine<F>(BlockSum<F, 3>(rows, x, 0, xf)), max));
        }
    } else {
        D* __restrict d = static_cast<D*>(dstRow);
        int64_t x = 0;
#ifdef __AVX2__
        if constexpr (F == 1 && std::is_same_v<S, uint8_t> && std::is_same_v<D, uint8_t> && std::is_same_v<X, Pass>)
            x = simd::LumaRow8(rows[0], outW, max, d, LumaBelow());
#endif
        PIXFORM_IVDEP
        for (; x < outW; ++x) {
            const uint32_t b = Combine<F>(BlockSum<F, 3>(rows, x, 0, xf));
            const uint32_t g = Combine<F>(BlockSum<F, 3>(rows, x, 1, xf));
            const uint32_t r = Combine<F>(BlockSum<F, 3>(rows, x, 2, xf));
            d[x] = static_cast<D>(Limit(Luminance(b, g, r), max));
        }
    }
}

template <class S>
using BinRowFn = void (*)(const S* const* rows, int64_t outW, const RowParams& p, void* dstRow);

// Binning factors 1 to 4, each an instance of its own: the factor is a template
// argument so that the block loops unroll.
inline constexpr int kMaxBinFactor = 4;

template <Layout L, class S, class D, class X>
BinRowFn<S> PickFactor(int f) {
    static constexpr BinRowFn<S> kByFactor[kMaxBinFactor] = {&BinRow<L, 1, S, D, X>, &BinRow<L, 2, S, D, X>,
                                                             &BinRow<L, 3, S, D, X>, &BinRow<L, 4, S, D, X>};
    return f >= 1 && f <= kMaxBinFactor ? kByFactor[f - 1] : nullptr;
}

// The family member for a layout, factor (1 to 4), sample transform X and
// output sample type D; null for a factor outside 1 to 4.
template <class S, class D, class X>
BinRowFn<S> PickBinRow(Layout layout, int f) {
    switch (layout) {
    case Layout::Plain: return PickFactor<Layout::Plain, S, D, X>(f);
    case Layout::Bgr: return PickFactor<Layout::Bgr, S, D, X>(f);
    case Layout::Xrgb: return PickFactor<Layout::Xrgb, S, D, X>(f);
    case Layout::Grey: return PickFactor<Layout::Grey, S, D, X>(f);
    }
    return nullptr;
}

// Output maximum 2^bits - 1, as the output type holds it (bytes: modulo 256).
template <class D>
uint32_t OutputMax(int bits) {
    const uint32_t full = bits >= 32 ? 0xFFFFFFFFu : (bits <= 0 ? 0u : (1u << bits) - 1u);
    return static_cast<D>(full);
}

}  // namespace pixform::PIXFORM_ISA
