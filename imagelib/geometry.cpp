// Rotation, flip and mirror.
//
// Names: P the pixel type (a group of B bytes), w and h the source's width and
// height, i and j a source row and column, ti and tj the first row and column
// of a tile.
#include "imagelib/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pixform {

namespace {

constexpr int kGreyByteBpp = 8;
constexpr int kGreyWordMaxBpp = 16;
constexpr int kBgrBytesBpp = 24;
constexpr size_t kWordPixelBytes = 2;
constexpr size_t kBgrPixelBytes = 3;
constexpr size_t kWidePixelBytes = 6;

// Quarter turns go tile by tile, so that both the rows read and the rows
// written stay in the cache.
constexpr int kTile = 64;

template <size_t B>
struct Pixel {
    uint8_t b[B];
};

// Quarter turn: destination (row j, column height - 1 - i) for a clockwise
// turn, (row width - 1 - j, column i) for a counter-clockwise one.
template <class P, bool clockwise>
void QuarterTurn(int w, int h, const P* src, P* dst) {
    for (int ti = 0; ti < h; ti += kTile)
        for (int tj = 0; tj < w; tj += kTile) {
            const int iEnd = std::min(h, ti + kTile), jEnd = std::min(w, tj + kTile);
            for (int j = tj; j < jEnd; ++j) {
                P* out = clockwise ? dst + static_cast<ptrdiff_t>(j) * h + (h - 1)
                                   : dst + static_cast<ptrdiff_t>(w - 1 - j) * h;
                for (int i = ti; i < iEnd; ++i) {
                    const P p = src[static_cast<ptrdiff_t>(i) * w + j];
                    if constexpr (clockwise)
                        out[-i] = p;
                    else
                        out[i] = p;
                }
            }
        }
}

template <class P>
void HalfTurn(int w, int h, const P* src, P* dst) {
    const ptrdiff_t n = static_cast<ptrdiff_t>(w) * h;
    for (ptrdiff_t k = 0; k < n; ++k) dst[n - 1 - k] = src[k];
}

template <class P>
void RotateOf(int w, int h, const void* source, void* destination, int angle) {
    const P* src = static_cast<const P*>(source);
    P* dst = static_cast<P*>(destination);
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

}  // namespace

size_t GeometryPixelBytes(int bpp) {
    if (bpp == kGreyByteBpp) return 1;
    if (bpp <= kGreyWordMaxBpp) return kWordPixelBytes;
    if (bpp == kBgrBytesBpp) return kBgrPixelBytes;
    return kWidePixelBytes;
}

void Rotate(int width, int height, int bpp, const void* source, void* destination, int angle) {
    if (width <= 0 || height <= 0) return;
    switch (GeometryPixelBytes(bpp)) {
    case 1: RotateOf<uint8_t>(width, height, source, destination, angle); break;
    case kWordPixelBytes: RotateOf<uint16_t>(width, height, source, destination, angle); break;
    case kBgrPixelBytes: RotateOf<Pixel<kBgrPixelBytes>>(width, height, source, destination, angle); break;
    default: RotateOf<Pixel<kWidePixelBytes>>(width, height, source, destination, angle); break;
    }
}

void Flip(int width, int height, int bpp, void* data, bool mirror, bool flip) {
    if (width <= 0 || height <= 0) return;
    const size_t bytes = GeometryPixelBytes(bpp);
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    auto* rows = static_cast<uint8_t*>(data);
    if (flip)
        for (int i = 0; i < height / 2; ++i)
            std::swap_ranges(rows + i * rowBytes, rows + (i + 1) * rowBytes, rows + (height - 1 - i) * rowBytes);
    if (!mirror) return;
    switch (bytes) {
    case 1: MirrorRows<uint8_t>(width, height, data); break;
    case kWordPixelBytes: MirrorRows<uint16_t>(width, height, data); break;
    case kBgrPixelBytes: MirrorRows<Pixel<kBgrPixelBytes>>(width, height, data); break;
    default: MirrorRows<Pixel<kWidePixelBytes>>(width, height, data); break;
    }
}

}  // namespace pixform
