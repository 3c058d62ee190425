// Vector helpers of the AVX2 kernels: rows read as pairs of neighbouring
// samples, B, G, R interleaving, and the exact integer luminance.
//
// Names: V a 256-bit vector; a and b operands; n a shift, or the pixels of a
// lane; p a position in a 16-byte chunk and j a chunk; s a shuffle and m a
// mask being built; k the constants of the luminance, t its tables, y its
// result; N, M, P, Q the sums named at Luma8.
#pragma once

#ifndef __AVX2__
#error "simd_avx2.h is for the kernels built with -mavx2"
#endif

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "imagelib/isa.h"
#include "imagelib/luma_exact.h"

namespace pixform::PIXFORM_ISA::simd {

using V = __m256i;

PIXFORM_INLINE V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
PIXFORM_INLINE void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
PIXFORM_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
PIXFORM_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
// mask ? a : b, for masks whose lanes are all ones or all zeros.
PIXFORM_INLINE V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }

// What the row kernels ask of a vector width besides the pair arithmetic:
// memory, logic, and the two choices their pixels make by a comparison.
struct Lanes256 {
    using V = simd::V;
    // Pixels c0 .. c0 + n - 1 of a row: per channel (B, G, R) the pairs of
    // columns c0 + 2k (lo) and c0 + 2k + 1 (hi), widened as the pairs are.
    struct Block {
        V lo[3], hi[3];
    };
    static PIXFORM_INLINE V Load(const void* p) { return simd::Load(p); }
    static PIXFORM_INLINE void Store(void* p, V v) { simd::Store(p, v); }
    static PIXFORM_INLINE V And(V a, V b) { return simd::And(a, b); }
    static PIXFORM_INLINE V Or(V a, V b) { return simd::Or(a, b); }
    static PIXFORM_INLINE V Zero() { return _mm256_setzero_si256(); }
};

// A vector loaded from a row of samples holds neighbouring samples in pairs:
// in each lane, the sample at an even distance from the loaded position in the
// low half ("Lo") and the next one in the high half ("Hi"). Lo and Hi widen the
// samples to the whole lane, where sums of several samples fit; Join puts two
// such lanes back as a pair. 8-bit samples pair in 16-bit lanes (32 columns a
// vector), 16-bit samples in 32-bit lanes (16 columns).
template <class T>
struct Pairs;

template <>
struct Pairs<uint8_t> : Lanes256 {
    using Wide = uint16_t;  // a lane as stored in memory
    static constexpr int kColumns = 32;
    static PIXFORM_INLINE V Lo(V v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
    static PIXFORM_INLINE V Hi(V v) { return _mm256_srli_epi16(v, 8); }
    // Hi without moving it down: ready for Join.
    static PIXFORM_INLINE V HiInPlace(V v) {
        return _mm256_and_si256(v, _mm256_set1_epi16(static_cast<int16_t>(0xFF00)));
    }
    // lo and hi must lie in 0 .. 255.
    static PIXFORM_INLINE V Join(V lo, V hi) { return _mm256_or_si256(lo, _mm256_slli_epi16(hi, 8)); }
    static PIXFORM_INLINE V Splat(int32_t x) { return _mm256_set1_epi16(static_cast<int16_t>(x)); }
    static PIXFORM_INLINE V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static PIXFORM_INLINE V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    template <int n>
    static PIXFORM_INLINE V Shr(V a) {
        return _mm256_srli_epi16(a, n);
    }
    template <int n>
    static PIXFORM_INLINE V Sar(V a) {
        return _mm256_srai_epi16(a, n);
    }
    template <int n>
    static PIXFORM_INLINE V Shl(V a) {
        return _mm256_slli_epi16(a, n);
    }
    static PIXFORM_INLINE V Abs(V a) { return _mm256_abs_epi16(a); }
    static PIXFORM_INLINE V Max(V a, V b) { return _mm256_max_epi16(a, b); }
    static PIXFORM_INLINE V Min(V a, V b) { return _mm256_min_epi16(a, b); }
    static PIXFORM_INLINE V Gt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    // a + d where b > c, else a.
    static PIXFORM_INLINE V AddWhereGreater(V a, V b, V c, V d) { return Add(a, And(Gt(b, c), d)); }
    // x where a > b, else y.
    static PIXFORM_INLINE V SelectGreater(V a, V b, V x, V y) { return Select(Gt(a, b), x, y); }
};

template <>
struct Pairs<uint16_t> : Lanes256 {
    using Wide = uint32_t;
    static constexpr int kColumns = 16;
    static PIXFORM_INLINE V Lo(V v) { return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)); }
    static PIXFORM_INLINE V Hi(V v) { return _mm256_srli_epi32(v, 16); }
    static PIXFORM_INLINE V HiInPlace(V v) {
        return _mm256_and_si256(v, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)));
    }
    // lo and hi must lie in 0 .. 65535.
    static PIXFORM_INLINE V Join(V lo, V hi) { return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16)); }
    static PIXFORM_INLINE V Splat(int32_t x) { return _mm256_set1_epi32(x); }
    static PIXFORM_INLINE V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static PIXFORM_INLINE V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    template <int n>
    static PIXFORM_INLINE V Shr(V a) {
        return _mm256_srli_epi32(a, n);
    }
    template <int n>
    static PIXFORM_INLINE V Sar(V a) {
        return _mm256_srai_epi32(a, n);
    }
    template <int n>
    static PIXFORM_INLINE V Shl(V a) {
        return _mm256_slli_epi32(a, n);
    }
    static PIXFORM_INLINE V Abs(V a) { return _mm256_abs_epi32(a); }
    static PIXFORM_INLINE V Max(V a, V b) { return _mm256_max_epi32(a, b); }
    static PIXFORM_INLINE V Min(V a, V b) { return _mm256_min_epi32(a, b); }
    static PIXFORM_INLINE V Gt(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static PIXFORM_INLINE V AddWhereGreater(V a, V b, V c, V d) { return Add(a, And(Gt(b, c), d)); }
    static PIXFORM_INLINE V SelectGreater(V a, V b, V x, V y) { return Select(Gt(a, b), x, y); }
};

// ---- B, G, R interleaving ----
//
// Within each 128-bit lane, n pixels of three channels fill three 16-byte
// chunks. Element p of chunk j belongs to channel (j * n + p) mod 3, so each
// chunk takes the channels in turn by p mod 3: first every channel is shuffled
// so that its element for position p sits at p, then three selections by p mod
// 3 form the chunks. n is 16 for bytes and 8 for 16-bit words.

namespace detail {

using Bytes32 = std::array<int8_t, 32>;

// Byte mask of the positions p (elements of `size` bytes, in each lane) with p mod 3 == k.
constexpr Bytes32 PhaseMask(int size, int k) {
    Bytes32 m{};
    for (int i = 0; i < 32; ++i) m[static_cast<size_t>(i)] = ((i % 16) / size) % 3 == k ? -1 : 0;
    return m;
}

// Shuffle that puts at each position p of a chunk the element of `channel`
// stored there once interleaved (elements of `size` bytes).
constexpr Bytes32 InterleaveShuffle(int size, int channel) {
    const int n = 16 / size;  // pixels a lane
    Bytes32 s{};
    for (int p = 0; p < n; ++p) {
        int j = 0;
        while ((j * n + p) % 3 != channel) ++j;
        const int pixel = (j * n + p) / 3;
        for (int b = 0; b < size; ++b) {
            s[static_cast<size_t>(p * size + b)] = static_cast<int8_t>(pixel * size + b);
            s[static_cast<size_t>(16 + p * size + b)] = static_cast<int8_t>(pixel * size + b);
        }
    }
    return s;
}

// InterleaveShuffle for bytes packed from pairs (packus of the low and high
// halves): in each lane pixel 2 k sits at byte k, pixel 2 k + 1 at byte 8 + k.
constexpr Bytes32 PairedInterleaveShuffle(int channel) {
    Bytes32 s = InterleaveShuffle(1, channel);
    for (auto& i : s) i = static_cast<int8_t>(i % 2 == 0 ? i / 2 : 8 + i / 2);
    return s;
}

// Shuffle that gathers the bytes of `channel` of 16 interleaved pixels, once
// every position holds the byte of that channel stored there.
constexpr Bytes32 DeinterleaveShuffle(int channel) {
    Bytes32 s{};
    for (int i = 0; i < 16; ++i) {
        s[static_cast<size_t>(i)] = static_cast<int8_t>((3 * i + channel) % 16);
        s[static_cast<size_t>(16 + i)] = static_cast<int8_t>((3 * i + channel) % 16);
    }
    return s;
}

template <int kSize>
struct InterleaveTables {
    alignas(32) static constexpr Bytes32 kPhase0 = PhaseMask(kSize, 0);
    alignas(32) static constexpr Bytes32 kPhase1 = PhaseMask(kSize, 1);
    alignas(32) static constexpr Bytes32 kPhase2 = PhaseMask(kSize, 2);
    alignas(32) static constexpr Bytes32 kShuffle[3] = {InterleaveShuffle(kSize, 0), InterleaveShuffle(kSize, 1),
                                                        InterleaveShuffle(kSize, 2)};
};

struct PairedInterleaveTables {
    alignas(32) static constexpr Bytes32 kShuffle[3] = {PairedInterleaveShuffle(0), PairedInterleaveShuffle(1),
                                                        PairedInterleaveShuffle(2)};
};

struct DeinterleaveTables {
    alignas(32) static constexpr Bytes32 kShuffle[3] = {DeinterleaveShuffle(0), DeinterleaveShuffle(1),
                                                        DeinterleaveShuffle(2)};
};

PIXFORM_INLINE V LoadTable(const Bytes32& t) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.data())); }

// The element of at0, at1 or at2 by position mod 3.
template <int kSize>
PIXFORM_INLINE V ByPhase(V at0, V at1, V at2) {
    using Tab = InterleaveTables<kSize>;
    return Or(Or(And(LoadTable(Tab::kPhase0), at0), And(LoadTable(Tab::kPhase1), at1)),
              And(LoadTable(Tab::kPhase2), at2));
}

// ch: the three channels, already shuffled; chunk j takes channel (j n + p) mod 3.
template <int kSize>
PIXFORM_INLINE void StoreChunks(const V* ch, uint8_t* out) {
    constexpr int n = 16 / kSize;
    const V c0 = ByPhase<kSize>(ch[0], ch[1], ch[2]);
    const V c1 = ByPhase<kSize>(ch[n % 3], ch[(n + 1) % 3], ch[(n + 2) % 3]);
    const V c2 = ByPhase<kSize>(ch[(2 * n) % 3], ch[(2 * n + 1) % 3], ch[(2 * n + 2) % 3]);
    // Low lanes hold the first half of the pixels, high lanes the second.
    Store(out, _mm256_permute2x128_si256(c0, c1, 0x20));
    Store(out + 32, _mm256_permute2x128_si256(c2, c0, 0x30));
    Store(out + 64, _mm256_permute2x128_si256(c1, c2, 0x31));
}

}  // namespace detail

// 32 pixels of B, G, R given as pairs of 16-bit lanes (columns 2 k and 2 k + 1
// of each channel), each limited to 0 .. 255, to 96 bytes.
PIXFORM_INLINE void StoreBgr8Pairs(uint8_t* out, V bEven, V bOdd, V gEven, V gOdd, V rEven, V rOdd) {
    using Tab = detail::PairedInterleaveTables;
    const V ch[3] = {_mm256_shuffle_epi8(_mm256_packus_epi16(bEven, bOdd), detail::LoadTable(Tab::kShuffle[0])),
                     _mm256_shuffle_epi8(_mm256_packus_epi16(gEven, gOdd), detail::LoadTable(Tab::kShuffle[1])),
                     _mm256_shuffle_epi8(_mm256_packus_epi16(rEven, rOdd), detail::LoadTable(Tab::kShuffle[2]))};
    detail::StoreChunks<1>(ch, out);
}

// 16 pixels of 16-bit B, G, R to 96 bytes.
PIXFORM_INLINE void StoreBgr16(uint8_t* out, V b, V g, V r) {
    using Tab = detail::InterleaveTables<2>;
    const V ch[3] = {_mm256_shuffle_epi8(b, detail::LoadTable(Tab::kShuffle[0])),
                     _mm256_shuffle_epi8(g, detail::LoadTable(Tab::kShuffle[1])),
                     _mm256_shuffle_epi8(r, detail::LoadTable(Tab::kShuffle[2]))};
    detail::StoreChunks<2>(ch, out);
}

// 16 pixels of bytes B, G, R (the first 16 bytes of each vector) to 48 bytes.
PIXFORM_INLINE void StoreBgr8Half(uint8_t* out, V b, V g, V r) {
    using Tab = detail::InterleaveTables<1>;
    // Pixels 0 .. 15 in both lanes: the low lane makes chunks 0 and 1, the high lane chunk 2 ...
    const V b2 = _mm256_permute4x64_epi64(b, 0x44), g2 = _mm256_permute4x64_epi64(g, 0x44),
            r2 = _mm256_permute4x64_epi64(r, 0x44);
    const V ch[3] = {_mm256_shuffle_epi8(b2, detail::LoadTable(Tab::kShuffle[0])),
                     _mm256_shuffle_epi8(g2, detail::LoadTable(Tab::kShuffle[1])),
                     _mm256_shuffle_epi8(r2, detail::LoadTable(Tab::kShuffle[2]))};
    // ... by the same selections as StoreChunks, keeping only the low lanes.
    const V c0 = detail::ByPhase<1>(ch[0], ch[1], ch[2]);
    const V c1 = detail::ByPhase<1>(ch[1], ch[2], ch[0]);
    const V c2 = detail::ByPhase<1>(ch[2], ch[0], ch[1]);
    Store(out, _mm256_permute2x128_si256(c0, c1, 0x20));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_castsi256_si128(c2));
}

// 32 interleaved B, G, R pixels (96 bytes) to their three channels.
PIXFORM_INLINE void LoadBgr8(const uint8_t* in, V& b, V& g, V& r) {
    // Chunk j of each lane: bytes 16 j .. 16 j + 15 of that lane's 16 pixels.
    const V c0 = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 48), reinterpret_cast<const __m128i*>(in));
    const V c1 =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 64), reinterpret_cast<const __m128i*>(in + 16));
    const V c2 =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 80), reinterpret_cast<const __m128i*>(in + 32));
    const V chunk[3] = {c0, c1, c2};
    using Tab = detail::DeinterleaveTables;
    // Position p of chunk j holds channel (j + p) mod 3: channel c is found in
    // chunk (c - p) mod 3.
    V* out[3] = {&b, &g, &r};
    for (int c = 0; c < 3; ++c) {
        const V mixed = detail::ByPhase<1>(chunk[c % 3], chunk[(c + 2) % 3], chunk[(c + 1) % 3]);
        *out[c] = _mm256_shuffle_epi8(mixed, detail::LoadTable(Tab::kShuffle[c]));
    }
}

// ---- Exact luminance of 8-bit channels ----

// v, with its value hidden from the compiler: constants made once this way are
// kept in a register or reloaded from the stack, never rebuilt in a loop.
PIXFORM_INLINE V Opaque(V v) {
    asm("" : "+x"(v));
    return v;
}

// Pairs of signed byte weights (a for the low byte, b for the high one) in every 16-bit lane.
PIXFORM_INLINE V Weights(int a, int b) { return Opaque(_mm256_set1_epi16(static_cast<int16_t>((a & 0xFF) | b << 8))); }
PIXFORM_INLINE V Words(int x) { return Opaque(_mm256_set1_epi16(static_cast<int16_t>(x))); }
PIXFORM_INLINE V Bytes(int x) { return Opaque(_mm256_set1_epi8(static_cast<char>(x))); }

// The weights of P and Q (see Luma8): N = 8 P + Q.
inline constexpr int kPRed = 37, kPGreen = 73, kPBlue = 14;
inline constexpr int kQRed = 3, kQGreen = 3, kQBlue = 2;  // B x 2 is added as B + B
inline constexpr int kPShift = 3;                         // the 8 of 8 P
static_assert(((kPRed << kPShift) + kQRed) == kLumaRed && ((kPGreen << kPShift) + kQGreen) == kLumaGreen &&
              ((kPBlue << kPShift) + kQBlue) == kLumaBlue);
// M / 125 (N / 1000) as the multiply-high by kInverse125 (M x 33555 >> 16)
// shifted down by kInverseShift more: exact for every M below 59074.
inline constexpr int kMDivisor = kLumaScale >> kPShift;
inline constexpr int kInverse125 = 33555;
inline constexpr int kInverseShift = 6;

// What the luminance of a conversion needs, made once per conversion.
struct Luma8Constants {
    explicit Luma8Constants(const LumaBelowTables& tables)
        : t(tables),
          greyLow(Opaque(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.grey))))),
          greyHigh(Opaque(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.grey + 16))))),
          bitOf(Opaque(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64,
                                        -128, 0, 0, 0, 0, 0, 0, 0, 0))) {}

    const LumaBelowTables& t;
    V rgP = Weights(kPRed, kPGreen), bP = Weights(kPBlue, 0), rgQ = Weights(kQRed, kQGreen),
      times125 = Weights(kMDivisor, 0);
    V lowBytes = Words(0x00FF);
    V inverse125 = Words(kInverse125), seven = Words((1 << kPShift) - 1), lowHalf = Bytes(0x70), highHalf = Bytes(16),
      low5 = Bytes(31), low3 = Bytes(7);
    V greyLow, greyHigh, bitOf;
};

// Luminance of grey pixels from their table, for bytes v = R = G = B: all ones
// (-1) where grey v has luminance v - 1, else 0. The table's 32 bytes are
// looked up as two halves of 16: an index of the other half comes out with bit
// 7 set, which the shuffle turns into 0.
PIXFORM_INLINE V GreyBelow(V v, const Luma8Constants& k) {
    const V byteIndex = _mm256_and_si256(_mm256_srli_epi16(v, 3), k.low5);  // 0 .. 31
    const V bits = _mm256_or_si256(_mm256_shuffle_epi8(k.greyLow, _mm256_add_epi8(byteIndex, k.lowHalf)),
                                   _mm256_shuffle_epi8(k.greyHigh, _mm256_sub_epi8(byteIndex, k.highHalf)));
    const V bit = _mm256_shuffle_epi8(k.bitOf, _mm256_and_si256(v, k.low3));
    const V clear = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), _mm256_setzero_si256());
    return _mm256_xor_si256(clear, _mm256_cmpeq_epi8(v, v));
}

// The lanes of `which` (0 or all ones) whose (R, G) bit is set take one off y.
// Taken for the rare exact pixels that are not grey, one lane at a time.
[[gnu::noinline]] inline V RgBelowFix(V y, V rg, V which, const LumaBelowTables& t) {
    alignas(32) uint16_t ys[16], rgs[16];
    Store(ys, y);
    Store(rgs, rg);
    for (uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(which)); mask != 0; mask &= mask - 1) {
        const int lane = __builtin_ctz(mask) / 2;
        mask &= mask - 1;  // each lane has two mask bits
        const uint32_t r = rgs[lane] & 0xFFu, g = rgs[lane] >> 8;
        const uint32_t i = r << 8 | g;
        ys[lane] = static_cast<uint16_t>(ys[lane] - ((t.rg[i >> 5] >> (i & 31)) & 1u));
    }
    return Load(ys);
}

// Luminance of 8-bit pixels as LuminanceOf gives it, in two steps: Luma8 gives
// N / 1000 rounded down and the lanes where N is a multiple of 1000, which
// LumaExact then corrects. rg holds R in the low and G in the high byte of each
// 16-bit lane, b holds B (below 256). N = 299 R + 587 G + 114 B is formed as
// 8 P + Q with P = 37 R + 73 G + 14 B and Q = 3 R + 3 G + 2 B, so that every
// step fits 16 bits: M = N >> 3 = P + (Q >> 3) stays below 32768, and N / 1000
// = M / 125 comes from a multiply-high.
struct Luma8Lanes {
    V y, exact;
};
PIXFORM_INLINE Luma8Lanes Luma8(V rg, V b, const Luma8Constants& k) {
    const V p = _mm256_add_epi16(_mm256_maddubs_epi16(rg, k.rgP), _mm256_maddubs_epi16(b, k.bP));
    const V q = _mm256_add_epi16(_mm256_maddubs_epi16(rg, k.rgQ), _mm256_add_epi16(b, b));
    const V m = _mm256_add_epi16(p, _mm256_srli_epi16(q, kPShift));
    // M / 125 = (M x 33555) >> 22 for every M below 59074.
    const V y = _mm256_srli_epi16(_mm256_mulhi_epu16(m, k.inverse125), kInverseShift);
    const V rest =
        _mm256_or_si256(_mm256_sub_epi16(m, _mm256_maddubs_epi16(y, k.times125)), _mm256_and_si256(q, k.seven));
    return {y, _mm256_cmpeq_epi16(rest, _mm256_setzero_si256())};
}

// Grey bytes of 32 pixels from two sets of 16-bit lanes (rgA, bA and rgB, bB),
// put in order by join (it knows the pixels' order between the two sets and
// takes values below 256). Where N is a multiple of 1000, a pixel with Y = R
// is grey (the B that makes N a multiple of 1000 is unique for given R and G,
// and B = G = R does) and takes its correction from the grey table, for all
// 32 bytes at once; the other such pixels, rare, are corrected one by one.
//
// kSkipPlain: test first whether any of the 32 pixels needs a correction. Pays
// where such pixels are rare (images of varied colours: about one pixel in a
// thousand); where they are common (demosaiced flat areas come out grey), the
// branch costs more than the correction.
template <bool kSkipPlain, class Join>
PIXFORM_INLINE V LumaBytes(V rgA, V bA, V rgB, V bB, const Luma8Constants& k, Join join) {
    const Luma8Lanes a = Luma8(rgA, bA, k), b = Luma8(rgB, bB, k);
    if constexpr (kSkipPlain) {
        const V any = _mm256_or_si256(a.exact, b.exact);
        if (_mm256_testz_si256(any, any)) return join(a.y, b.y);
    }
    const V greyA = _mm256_and_si256(a.exact, _mm256_cmpeq_epi16(a.y, _mm256_and_si256(rgA, k.lowBytes)));
    const V greyB = _mm256_and_si256(b.exact, _mm256_cmpeq_epi16(b.y, _mm256_and_si256(rgB, k.lowBytes)));
    const V othersA = _mm256_andnot_si256(greyA, a.exact), othersB = _mm256_andnot_si256(greyB, b.exact);
    V yA = a.y, yB = b.y;
    const V others = _mm256_or_si256(othersA, othersB);
    if (!_mm256_testz_si256(others, others)) {
        yA = RgBelowFix(yA, rgA, othersA, k.t);
        yB = RgBelowFix(yB, rgB, othersB, k.t);
    }
    const V y = join(yA, yB);
    const V grey = join(_mm256_and_si256(greyA, k.lowBytes), _mm256_and_si256(greyB, k.lowBytes));
    return _mm256_add_epi8(y, _mm256_and_si256(GreyBelow(y, k), grey));
}

// Grey bytes of whole blocks of 32 B, G, R pixels of a row of n, each limited
// to max; the number of pixels done.
PIXFORM_INLINE int64_t LumaRow8(const uint8_t* bgr, int64_t n, uint32_t max, uint8_t* out, const LumaBelowTables& t) {
    if (n < 32) return 0;
    const Luma8Constants k(t);
    const V limit = _mm256_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    const V zero = _mm256_setzero_si256();
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) {
        V b, g, r;
        LoadBgr8(bgr + 3 * x, b, g, r);
        // Pixels 0 .. 7 and 16 .. 23 in one half, the others in the other;
        // packing puts them back in order.
        const V y =
            LumaBytes<true>(_mm256_unpacklo_epi8(r, g), _mm256_unpacklo_epi8(b, zero), _mm256_unpackhi_epi8(r, g),
                            _mm256_unpackhi_epi8(b, zero), k, [](V p, V q) { return _mm256_packus_epi16(p, q); });
        Store(out + x, _mm256_min_epu8(y, limit));
    }
    return x;
}

// Bytes binned 2 x 2: out[x] = min(max, (sum of the block) >> 1), 32 outputs
// (64 source columns of each row) a step; returns the outputs made. The block
// sums fit 16 bits; packing the halved sums limits them to 255 as it narrows.
PIXFORM_INLINE int64_t BinPairs8(const uint8_t* row0, const uint8_t* row1, int64_t n, uint32_t max, uint8_t* out) {
    const V ones = _mm256_set1_epi8(1);
    const V limit = _mm256_set1_epi8(static_cast<char>(max > 255 ? 255 : max));
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const uint8_t* a = row0 + 2 * x;
        const uint8_t* b = row1 + 2 * x;
        // Neighbouring pairs of each row summed into 16-bit lanes, the two rows added.
        const V lo = _mm256_add_epi16(_mm256_maddubs_epi16(Load(a), ones), _mm256_maddubs_epi16(Load(b), ones));
        const V hi =
            _mm256_add_epi16(_mm256_maddubs_epi16(Load(a + 32), ones), _mm256_maddubs_epi16(Load(b + 32), ones));
        const V packed = _mm256_packus_epi16(_mm256_srli_epi16(lo, 1), _mm256_srli_epi16(hi, 1));
        // packus interleaves the lanes of its operands: put the outputs back in order.
        Store(out + x, _mm256_min_epu8(_mm256_permute4x64_epi64(packed, 0xD8), limit));
    }
    return x;
}

}  // namespace pixform::PIXFORM_ISA::simd
