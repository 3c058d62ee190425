// Rotation, flip and mirror.
//
// Names: P the pixel type (a group of B bytes), w and h the source's width and
// height, i and j a source row and column, ti and tj the first row and column
// of a tile.
#include "imagelib/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <tmmintrin.h>

#include "imagelib/bpp_layout.h"
#include "imagelib/xrgb_pixels.h"
#include "platform/isa_level.h"

#if defined(__GNUC__)
// Target runs for single pixels inside the innermost loops, so on GNU-compatible compilers
// inlining is forced rather than left to the optimiser; a call per pixel would swamp the copy
// itself.
#define PIXFORM_GEOMETRY_INLINE inline __attribute__((always_inline))
#else
#define PIXFORM_GEOMETRY_INLINE inline
#endif

namespace pixform {

namespace {

// These sizes double as case labels in the switches below, so they must stay distinct from one
// another and from 1.
constexpr size_t kWordPixelBytes = 2;
constexpr size_t kBgrPixelBytes = 3;
constexpr size_t kXrgbBytes = kXrgbPixelBytes;
constexpr size_t kWidePixelBytes = 6;

// Quarter turns go tile by tile, so that both the rows read and the rows
// written stay in the cache.
constexpr int kTile = 64;

// A bare byte array has alignment 1 and no padding, so a Pixel<3> pointer steps exactly 3 bytes
// through a packed row and may start at any address. Assignment moves the whole group, with the
// bytes inside it in unchanged order.
template <size_t B>
struct Pixel {
    uint8_t b[B];
};

// Where source pixel (row i, column j) of a w x h image goes in the
// destination, which is h pixels wide and w high.
enum class Turn { Transpose, Clockwise, CounterClockwise };

// The result counts pixels, not bytes, and the cast comes before the multiplication so that the
// product is formed in ptrdiff_t. For w = 3, h = 2, source (0, 0) goes clockwise to 0 x 2 + (2 - 1
// - 0) = 1, the end of the first destination row, and counterclockwise to (3 - 1 - 0) x 2 + 0 = 4,
// the start of the last one.
template <Turn turn>
PIXFORM_GEOMETRY_INLINE ptrdiff_t Target(int w, int h, int i, int j) {
    if constexpr (turn == Turn::Transpose) return static_cast<ptrdiff_t>(j) * h + i;
    if constexpr (turn == Turn::Clockwise) return static_cast<ptrdiff_t>(j) * h + (h - 1 - i);
    return static_cast<ptrdiff_t>(w - 1 - j) * h + i;
}

// Any pixel size, a pixel at a time.
template <Turn turn, class P>
void TurnPlain(int w, int h, const P* src, P* dst, int i0, int iEnd, int j0, int jEnd) {
    // The source column is the outer loop because it selects the destination row: the inner loop
    // then writes neighbouring pixels and strides only in its reads. An empty range, as when whole
    // blocks covered the tile, does nothing.
    for (int j = j0; j < jEnd; ++j)
        for (int i = i0; i < iEnd; ++i) dst[Target<turn>(w, h, i, j)] = src[static_cast<ptrdiff_t>(i) * w + j];
}

// Bytes: 8 x 8 blocks, transposed in registers (SSE2, which every x86-64 has).
constexpr int kByteBlock = 8;

// The whole block must lie inside the image: 8 bytes are read from each of 8 source rows, and 8
// bytes are written to each of 8 destination rows.
template <Turn turn>
void TurnByteBlock(int w, int h, const uint8_t* src, uint8_t* dst, int i0, int j0) {
    __m128i a[kByteBlock];
    for (int r = 0; r < kByteBlock; ++r)
        a[r] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + static_cast<ptrdiff_t>(i0 + r) * w + j0));
    // Three rounds of interleaving gather a column. b0 starts with column 0 of rows 0 and 1, c0
    // with column 0 of rows 0 to 3, and c2 with column 0 of rows 4 to 7, so d[0] holds column 0 in
    // its low half and column 1 in its high half.
    const __m128i b0 = _mm_unpacklo_epi8(a[0], a[1]), b1 = _mm_unpacklo_epi8(a[2], a[3]);
    const __m128i b2 = _mm_unpacklo_epi8(a[4], a[5]), b3 = _mm_unpacklo_epi8(a[6], a[7]);
    const __m128i c0 = _mm_unpacklo_epi16(b0, b1), c1 = _mm_unpackhi_epi16(b0, b1);
    const __m128i c2 = _mm_unpacklo_epi16(b2, b3), c3 = _mm_unpackhi_epi16(b2, b3);
    // Column k of the block (rows i0 .. i0 + 7) in the low or high half of d[k / 2].
    const __m128i d[4] = {_mm_unpacklo_epi32(c0, c2), _mm_unpackhi_epi32(c0, c2), _mm_unpacklo_epi32(c1, c3),
                          _mm_unpackhi_epi32(c1, c3)};
    for (int k = 0; k < kByteBlock; ++k) {
        // The move to a general register takes the low 64 bits, so an odd column is first brought
        // down from the high half.
        const __m128i half = (k & 1) ? _mm_unpackhi_epi64(d[k / 2], d[k / 2]) : d[k / 2];
        uint64_t column = static_cast<uint64_t>(_mm_cvtsi128_si64(half));
        ptrdiff_t at;
        if constexpr (turn == Turn::Clockwise) {
            column = __builtin_bswap64(column);  // the block's last row first
            // Clockwise, the block's last row has the lowest destination column, so the 8-byte run
            // starts there: with h = 8 and i0 = 0, row 7 lands in column 0.
            at = Target<turn>(w, h, i0 + kByteBlock - 1, j0 + k);
        } else {
            at = Target<turn>(w, h, i0, j0 + k);
        }
        // The target address need not be a multiple of 8, which memcpy allows.
        std::memcpy(dst + at, &column, sizeof column);
    }
}

// Three-byte pixels: 4 x 4 blocks, each pixel widened to four bytes,
// transposed as words and packed back (SSSE3 byte shuffles).
constexpr int kBgrBlock = 4;

// The caller must have established that the processor has SSSE3. The 4 x 4 block must lie inside
// the image; i0 and j0 count pixels.
template <Turn turn>
__attribute__((target("ssse3"), always_inline)) inline void TurnBgrBlock(int w, int h, const uint8_t* src, uint8_t* dst,
                                                                         int i0, int j0) {
    // Index -1 makes a zero byte, so each pixel fills a 32-bit lane of its own and the word
    // interleaves below move it as a unit.
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // Packing drops the filler bytes. Clockwise it also takes the lanes in the order 3, 2, 1, 0,
    // which puts the block's last row first. The four zero bytes at the end are not stored.
    const __m128i pack = turn == Turn::Clockwise
                             ? _mm_setr_epi8(12, 13, 14, 8, 9, 10, 4, 5, 6, 0, 1, 2, -1, -1, -1, -1)
                             : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m128i r[kBgrBlock];
    for (int k = 0; k < kBgrBlock; ++k) {
        // A 16-byte load would run 4 bytes past the block, and past the end of the buffer at the
        // image's last pixels; hence a load of 8 bytes and one of 4.
        const uint8_t* p = src + (static_cast<ptrdiff_t>(i0 + k) * w + j0) * 3;
        int32_t last;
        std::memcpy(&last, p + 8, sizeof last);  // exactly the block's 12 bytes are read
        r[k] = _mm_shuffle_epi8(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(last)), widen);
    }
    // t0 holds pixels 0 and 1 of rows 0 and 1, and t1 the same pixels of rows 2 and 3; joining
    // their low halves gives column 0 of all four rows, and their high halves column 1.
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
    const __m128i columns[kBgrBlock] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
    for (int k = 0; k < kBgrBlock; ++k) {
        const __m128i packed = _mm_shuffle_epi8(columns[k], pack);
        // Target counts pixels, so its result is scaled by 3 to a byte offset.
        const ptrdiff_t at = 3 * (turn == Turn::Clockwise ? Target<turn>(w, h, i0 + kBgrBlock - 1, j0 + k)
                                                          : Target<turn>(w, h, i0, j0 + k));
        // Exactly 12 bytes are written, as 8 and then 4. A full 16-byte store would spill into the
        // next pixels, which clockwise turns may already have filled from the block above, or past
        // the end of the buffer.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + at), packed);
        const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(dst + at + 8, &tail, sizeof tail);
    }
}

// Three-byte images tile by tile in whole blocks where they fit; built for
// SSSE3 as a whole, so that the blocks are inlined.
template <Turn turn, class P>
__attribute__((target("ssse3"))) void TurnBgrImage(int w, int h, const P* src, P* dst) {
    for (int ti = 0; ti < h; ti += kTile)
        for (int tj = 0; tj < w; tj += kTile) {
            const int iEnd = std::min(h, ti + kTile), jEnd = std::min(w, tj + kTile);
            // The tile's extent is rounded down to whole blocks. With h = 70 the second tile
            // covers rows 64 to 69, and 64 + 6 / 4 x 4 = 68, leaving rows 68 and 69 to the plain
            // loop.
            const int iBlocks = ti + (iEnd - ti) / kBgrBlock * kBgrBlock;
            const int jBlocks = tj + (jEnd - tj) / kBgrBlock * kBgrBlock;
            for (int i = ti; i < iBlocks; i += kBgrBlock)
                for (int j = tj; j < jBlocks; j += kBgrBlock)
                    TurnBgrBlock<turn>(w, h, reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), i,
                                       j);
            // Two strips complete the tile: the columns right of the blocks, then the rows below
            // them over the tile's full width. They do not overlap, so each pixel is moved once.
            TurnPlain<turn>(w, h, src, dst, ti, iBlocks, jBlocks, jEnd);
            TurnPlain<turn>(w, h, src, dst, iBlocks, iEnd, tj, jEnd);
        }
}

// Tile by tile, so that the rows read and written stay in the cache; byte
// images in whole blocks where they fit.
template <Turn turn, class P>
void TurnImage(int w, int h, const P* src, P* dst) {
    // The size test is settled at compile time and the processor test at run time. Without SSSE3,
    // three-byte pixels fall through to the plain loop below with the same result.
    if constexpr (sizeof(P) == 3) {
        if (IsaUsable(IsaFeature::Ssse3)) {
            TurnBgrImage<turn>(w, h, src, dst);
            return;
        }
    }
    for (int ti = 0; ti < h; ti += kTile)
        for (int tj = 0; tj < w; tj += kTile) {
            const int iEnd = std::min(h, ti + kTile), jEnd = std::min(w, tj + kTile);
            if constexpr (sizeof(P) == 1) {
                // With h = 70 the last tile has 6 rows, fewer than a block, so iBlocks equals ti
                // and the second plain call takes the entire tile.
                const int iBlocks = ti + (iEnd - ti) / kByteBlock * kByteBlock;
                const int jBlocks = tj + (jEnd - tj) / kByteBlock * kByteBlock;
                for (int i = ti; i < iBlocks; i += kByteBlock)
                    for (int j = tj; j < jBlocks; j += kByteBlock)
                        TurnByteBlock<turn>(w, h, reinterpret_cast<const uint8_t*>(src),
                                            reinterpret_cast<uint8_t*>(dst), i, j);
                TurnPlain<turn>(w, h, src, dst, ti, iBlocks, jBlocks, jEnd);
                TurnPlain<turn>(w, h, src, dst, iBlocks, iEnd, tj, jEnd);
            } else {
                TurnPlain<turn>(w, h, src, dst, ti, iEnd, tj, jEnd);
            }
        }
}

template <class P, bool clockwise>
void QuarterTurn(int w, int h, const P* src, P* dst) {
    if constexpr (clockwise)
        TurnImage<Turn::Clockwise>(w, h, src, dst);
    else
        TurnImage<Turn::CounterClockwise>(w, h, src, dst);
}

template <class P>
void TransposeOf(int w, int h, const P* src, P* dst) {
    TurnImage<Turn::Transpose>(w, h, src, dst);
}

template <class P>
void HalfTurn(int w, int h, const P* src, P* dst) {
    // Pixel k = i x w + j goes to n - 1 - k, which is row h - 1 - i, column w - 1 - j, so one pass
    // reverses rows and columns together. The buffers must not overlap: in place, the second half
    // would read pixels already overwritten.
    const ptrdiff_t n = static_cast<ptrdiff_t>(w) * h;
    for (ptrdiff_t k = 0; k < n; ++k) dst[n - 1 - k] = src[k];
}

template <class P>
void RotateOf(int w, int h, const void* source, void* destination, int angle) {
    const P* src = static_cast<const P*>(source);
    P* dst = static_cast<P*>(destination);
    // Angles are matched literally, not reduced modulo 360: 0, 360 and -270 all reach the default
    // and leave the destination untouched.
    switch (angle) {
    case 90: QuarterTurn<P, true>(w, h, src, dst); break;
    case 180: HalfTurn(w, h, src, dst); break;
    case 270:
    case -90: QuarterTurn<P, false>(w, h, src, dst); break;
    default: break;
    }
}

template <class P>
void MirrorRows(int w, int h, void* data) {
    P* rows = static_cast<P*>(data);
    for (int i = 0; i < h; ++i)
        std::reverse(rows + static_cast<ptrdiff_t>(i) * w, rows + static_cast<ptrdiff_t>(i + 1) * w);
}

// Three-byte pixels: four from each end of a row at a time, their order
// reversed with a byte shuffle, exchanged; the middle a pixel at a time.
__attribute__((target("ssse3"))) void MirrorBgrRows(int w, int h, void* data) {
    // Bytes 9 to 11, the fourth pixel, come first, while B, G, R keep their order within each
    // pixel.
    const __m128i reverse = _mm_setr_epi8(9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, -1, -1, -1, -1);
    // Load and store touch exactly 12 bytes, so the pixels beside a group are neither read nor
    // disturbed.
    auto load = [](const uint8_t* p) {
        int32_t last;
        std::memcpy(&last, p + 8, sizeof last);
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(last));
    };
    auto store = [](uint8_t* p, __m128i v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        std::memcpy(p + 8, &last, sizeof last);
    };
    constexpr int kPixels = 4;
    for (int i = 0; i < h; ++i) {
        uint8_t* row = static_cast<uint8_t*>(data) + static_cast<ptrdiff_t>(i) * w * kBgrPixelBytes;
        int a = 0, b = w - kPixels;  // first pixels of the left and the right group
        // The groups must be at least 4 pixels apart or they would overlap. With w = 10, pixels 0
        // to 3 and 6 to 9 are exchanged, then a = 4 and b = 2 end the loop.
        for (; b - a >= kPixels; a += kPixels, b -= kPixels) {
            // Both groups are loaded before either is stored, since each store overwrites the
            // other's source.
            const __m128i left = _mm_shuffle_epi8(load(row + a * kBgrPixelBytes), reverse);
            const __m128i right = _mm_shuffle_epi8(load(row + b * kBgrPixelBytes), reverse);
            store(row + a * kBgrPixelBytes, right);
            store(row + b * kBgrPixelBytes, left);
        }
        auto* px = reinterpret_cast<Pixel<kBgrPixelBytes>*>(row);
        // What is left runs from a up to b + 4: pixels 4 and 5 for w = 10, nothing for w = 8, and
        // the whole row for w below 8, where the loop does not run.
        std::reverse(px + a, px + b + kPixels);
    }
}

}  // namespace

size_t GeometryPixelBytes(int bpp) {
    // The byte case has to come before the range test, which would also accept it and answer two
    // bytes. Values below 8, zero and negatives included, count as two-byte pixels.
    if (bpp == kGreyByteBpp) return 1;
    if (bpp <= kGreyWordMaxBpp) return kWordPixelBytes;
    if (bpp == kBgrBytesBpp) return kBgrPixelBytes;
    if (bpp == kXrgbBpp) return kXrgbBytes;
    return kWidePixelBytes;
}

void Rotate(int width, int height, int bpp, const void* source, void* destination, int angle) {
    // An empty image leaves the destination as it was.
    if (width <= 0 || height <= 0) return;
    switch (GeometryPixelBytes(bpp)) {
    case 1: RotateOf<uint8_t>(width, height, source, destination, angle); break;
    case kWordPixelBytes: RotateOf<uint16_t>(width, height, source, destination, angle); break;
    case kBgrPixelBytes: RotateOf<Pixel<kBgrPixelBytes>>(width, height, source, destination, angle); break;
    case kXrgbBytes: RotateOf<Pixel<kXrgbBytes>>(width, height, source, destination, angle); break;
    default: RotateOf<Pixel<kWidePixelBytes>>(width, height, source, destination, angle); break;
    }
}

// The size is given directly rather than derived from a bpp. Any value without a case of its own
// moves six bytes per pixel, so both buffers must be laid out that way.
void Transpose(int width, int height, size_t pixelBytes, const void* source, void* destination) {
    if (width <= 0 || height <= 0) return;
    switch (pixelBytes) {
    case 1: TransposeOf(width, height, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination)); break;
    case kWordPixelBytes:
        TransposeOf(width, height, static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination));
        break;
    case kBgrPixelBytes:
        TransposeOf(width, height, static_cast<const Pixel<kBgrPixelBytes>*>(source),
                    static_cast<Pixel<kBgrPixelBytes>*>(destination));
        break;
    case kXrgbBytes:
        TransposeOf(width, height, static_cast<const Pixel<kXrgbBytes>*>(source),
                    static_cast<Pixel<kXrgbBytes>*>(destination));
        break;
    default:
        TransposeOf(width, height, static_cast<const Pixel<kWidePixelBytes>*>(source),
                    static_cast<Pixel<kWidePixelBytes>*>(destination));
        break;
    }
}

void Flip(int width, int height, int bpp, void* data, bool mirror, bool flip) {
    if (width <= 0 || height <= 0) return;
    const size_t bytes = GeometryPixelBytes(bpp);
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    auto* rows = static_cast<uint8_t*>(data);
    // Stopping at half the height keeps rows from being exchanged back. With height 5, rows 0 and
    // 4 and rows 1 and 3 change places and row 2 stays. Flip and mirror together amount to a half
    // turn in place.
    if (flip)
        for (int i = 0; i < height / 2; ++i)
            std::swap_ranges(rows + i * rowBytes, rows + (i + 1) * rowBytes, rows + (height - 1 - i) * rowBytes);
    if (!mirror) return;
    switch (bytes) {
    case 1: MirrorRows<uint8_t>(width, height, data); break;
    case kWordPixelBytes: MirrorRows<uint16_t>(width, height, data); break;
    case kBgrPixelBytes:
        if (IsaUsable(IsaFeature::Ssse3))
            MirrorBgrRows(width, height, data);
        else
            MirrorRows<Pixel<kBgrPixelBytes>>(width, height, data);
        break;
    case kXrgbBytes: MirrorRows<Pixel<kXrgbBytes>>(width, height, data); break;
    default: MirrorRows<Pixel<kWidePixelBytes>>(width, height, data); break;
    }
}

}  // namespace pixform
