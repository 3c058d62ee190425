// Where the vector demosaic kernels put the pixels they make, a block at a
// time (32 or 64 columns of 8-bit samples, 16 of 16-bit ones): B, G, R samples
// as they are, grey, or 16-bit samples brought down by a shift. Each sink does for a 1x1 conversion what the output
// stage does to a B, G, R row, so the row never has to be written out and read back.
//
// Names: T and D the sample types in and out, P the pair helpers, k a block of
// pixels, c0 its first column, n the columns it covers, w the pixels of a row,
// b, g, r its channels.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imagelib/bin_family.h"
#include "imagelib/isa.h"
#include "imagelib/simd_avx2.h"
#ifdef __AVX512BW__
#include "imagelib/simd_avx512.h"
#endif

namespace pixform::PIXFORM_ISA {

// The pair arithmetic the demosaic rows of samples of type T are made with:
// 8-bit rows 64 columns at a time where the kernels are built for AVX-512.
#ifdef __AVX512BW__
template <class T>
using RowPairs = std::conditional_t<sizeof(T) == 1, simd::Pairs512<T>, simd::Pairs<T>>;
#else
template <class T>
using RowPairs = simd::Pairs<T>;
#endif

// A block of pixels as the AVX2 rows make it (Lanes256::Block).
using PixelBlock = simd::Lanes256::Block;

// The B, G, R samples unchanged: bytes, or 16-bit words. For bytes the sink
// limits each lane to 0 .. 255 as it packs them (kSaturates), so a producer of
// 8-bit samples may hand it values outside and leave out its own limits.
template <class T>
struct BgrSink {
    using P = simd::Pairs<T>;
    static constexpr int kPixelBytes = 3 * static_cast<int>(sizeof(T));
    static constexpr bool kSaturates = sizeof(T) == 1;

    PIXFORM_INLINE void Put(uint8_t* out, const PixelBlock& k) const {
        if constexpr (sizeof(T) == 1) {
            simd::StoreBgr8Pairs(out, k.lo[0], k.hi[0], k.lo[1], k.hi[1], k.lo[2], k.hi[2]);
        } else {
            simd::StoreBgr16(out, P::Join(k.lo[0], k.hi[0]), P::Join(k.lo[1], k.hi[1]), P::Join(k.lo[2], k.hi[2]));
        }
    }
#ifdef __AVX512BW__
    PIXFORM_INLINE void Put(uint8_t* out, const simd::Lanes512::Block& k) const {
        static_assert(sizeof(T) == 1, "only 8-bit rows are made 64 columns at a time");
        simd::StoreBgr8Pairs(out, k.lo[0], k.hi[0], k.lo[1], k.hi[1], k.lo[2], k.hi[2]);
    }
#endif
};

// 16-bit samples shifted down and limited (the ShiftDown member of the
// family at 1x1), stored as B, G, R of type D.
template <class D>
struct ShiftSink {
    using P = simd::Pairs<uint16_t>;
    static constexpr int kPixelBytes = 3 * static_cast<int>(sizeof(D));
    static constexpr bool kSaturates = false;

    explicit ShiftSink(const RowParams& params)
        : shift(_mm_cvtsi32_si128(static_cast<int>(ShiftDown(params).n))),
          max(_mm256_set1_epi32(static_cast<int32_t>(params.outMax))) {}

    PIXFORM_INLINE simd::V Channel(simd::V lo, simd::V hi) const {
        return P::Join(_mm256_min_epu32(_mm256_srl_epi32(lo, shift), max),
                       _mm256_min_epu32(_mm256_srl_epi32(hi, shift), max));
    }

    PIXFORM_INLINE void Put(uint8_t* out, const PixelBlock& k) const {
        const simd::V b = Channel(k.lo[0], k.hi[0]), g = Channel(k.lo[1], k.hi[1]), r = Channel(k.lo[2], k.hi[2]);
        if constexpr (sizeof(D) == 2) {
            simd::StoreBgr16(out, b, g, r);
        } else {
            // Words below 256 to bytes: the 16 pixels in the low 16 bytes.
            auto bytes = [](simd::V v) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08); };
            simd::StoreBgr8Half(out, bytes(b), bytes(g), bytes(r));
        }
    }

    __m128i shift;
    simd::V max;
};

// Grey bytes: the luminance of 8-bit B, G, R (never above 255).
struct GreySink {
    static constexpr int kPixelBytes = 1;
    static constexpr bool kSaturates = false;

#ifdef __AVX512BW__
    explicit GreySink(const LumaBelowTables& t) : below(t), wide(t) {}
#else
    explicit GreySink(const LumaBelowTables& t) : below(t) {}
#endif

    PIXFORM_INLINE void Put(uint8_t* out, const PixelBlock& k) const { Emit<simd::Pairs<uint8_t>>(out, k, below); }
#ifdef __AVX512BW__
    PIXFORM_INLINE void Put(uint8_t* out, const simd::Lanes512::Block& k) const {
        Emit<simd::Pairs512<uint8_t>>(out, k, wide);
    }
#endif

    simd::Luma8Constants below;
#ifdef __AVX512BW__
    simd::Luma512Constants wide;
#endif

private:
    template <class P, class Block, class Constants>
    static PIXFORM_INLINE void Emit(uint8_t* out, const Block& k, const Constants& luma) {
        using V = typename P::V;
        // Lanes of even and odd columns, put in order as pairs.
        P::Store(out, simd::LumaBytes<false>(P::Join(k.lo[2], k.lo[1]), k.lo[0], P::Join(k.hi[2], k.hi[1]), k.hi[0],
                                             luma, [](V even, V odd) { return P::Join(even, odd); }));
    }
};

// Puts block k (pixels c0 .. c0 + n - 1, n the columns of the pairs P) into a
// row of w pixels: the pixels outside 0 .. w - 1 go through a small buffer
// and are dropped.
template <class P, class Sink, class Block>
PIXFORM_INLINE void PutBlock(const Sink& sink, uint8_t* row, int64_t c0, int64_t w, const Block& k) {
    constexpr int n = P::kColumns, bytes = Sink::kPixelBytes;
    if (c0 >= 0 && c0 + n <= w) {
        sink.Put(row + c0 * bytes, k);
        return;
    }
    alignas(64) uint8_t part[n * bytes];
    sink.Put(part, k);
    const int64_t from = c0 < 0 ? 0 : c0;
    const int64_t to = c0 + n < w ? c0 + n : w;
    std::memcpy(row + from * bytes, part + (from - c0) * bytes, static_cast<size_t>((to - from) * bytes));
}

}  // namespace pixform::PIXFORM_ISA
