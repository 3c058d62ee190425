#include "imaging/readout/pipeline_extract.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Pixform.h"

namespace {

// A pixel of the image format: its samples and their bytes.
struct PixelLayout {
    int32_t samples;
    int32_t sampleBytes;
    int32_t Bytes() const { return samples * sampleBytes; }
    bool Colour() const { return samples == 3; }
};

PixelLayout LayoutOf(int32_t format) {
    switch (format) {
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return {1, 2};
    case IMG_FMT_BGR24: return {3, 1};
    case IMG_FMT_BGR48: return {3, 2};
    default: return {1, 1};
    }
}

// The J4 sensor rows: 8 rows above the picture; the 1016-wide picture sits in
// rows of 1024; otherwise rows carry 32 margin columns, and 32 dark columns
// until the read-out removes them.
constexpr int32_t kJ4TopRows = 8;
constexpr int32_t kJ4NarrowWidth = 1016, kJ4NarrowStride = 1024;
constexpr int32_t kJ4MarginColumns = 32, kJ4DarkColumns = 32;
constexpr int32_t kJ4LeftMargin = 2;
// The enlarged J4 layout: 32 dark columns at zoom 100, a left margin of zoom / 25
// at the sensor's edge, and 8 more columns in the rows of a 1016-wide picture.
constexpr int32_t kPercent = 100;
constexpr int32_t kSuperMarginDivisor = 25;
constexpr int32_t kSuperNarrowExtra = 8;
// The J3S layout: the rows below the top two margin rows.
constexpr int32_t kJ3SMarginRows = 2;
constexpr int32_t kEvenLow16 = 0xFFFE;  // even, and no bit above 15

// Copies rows of the picture, stride and start given in pixels.
void CopyRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pixelBytes, int32_t stride,
              int32_t x0, int32_t y0) {
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    const ptrdiff_t srcRow = static_cast<ptrdiff_t>(stride) * pixelBytes;
    const uint8_t* from = src + static_cast<ptrdiff_t>(y0) * srcRow + static_cast<ptrdiff_t>(x0) * pixelBytes;
    for (int32_t y = 0; y < height; ++y, from += srcRow, dst += rowBytes) std::memcpy(dst, from, rowBytes);
}

void CopyPixel(uint8_t* row, int32_t to, int32_t from, int32_t pixelBytes) {
    std::memcpy(row + static_cast<ptrdiff_t>(to) * pixelBytes, row + static_cast<ptrdiff_t>(from) * pixelBytes,
                pixelBytes);
}

// The outermost columns repeat the nearest of their own Bayer colour: two
// columns in for one sample a pixel; for colour the outer two pixels take the
// two next to them.
void RepairEdges(uint8_t* dst, int32_t width, int32_t height, PixelLayout px) {
    const size_t rowBytes = static_cast<size_t>(width) * px.Bytes();
    for (int32_t y = 0; y < height; ++y, dst += rowBytes) {
        if (px.Colour()) {
            CopyPixel(dst, 0, 2, px.Bytes());
            CopyPixel(dst, 1, 3, px.Bytes());
            CopyPixel(dst, width - 2, width - 4, px.Bytes());
            CopyPixel(dst, width - 1, width - 3, px.Bytes());
        } else {
            CopyPixel(dst, 0, 2, px.Bytes());
            CopyPixel(dst, width - 1, width - 3, px.Bytes());
        }
    }
}

}  // namespace

void ExtractPipelineImageGeneric(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                                 int32_t extra, int32_t x0, int32_t y0) {
    if (height <= 0) return;
    CopyRows(src, dst, width, height, LayoutOf(format).Bytes(), width + extra, x0, y0);
}

void ExtractPipelineImageJ4(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                            int32_t darkColumnsRemoved) {
    ExtractPipelineImageJ4Rows(src, dst, width, height, format, darkColumnsRemoved, kJ4TopRows);
}

void ExtractPipelineImageJ4Rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                                int32_t darkColumnsRemoved, int32_t topRows) {
    int32_t stride = width == kJ4NarrowWidth ? kJ4NarrowStride : width + kJ4MarginColumns;
    if (darkColumnsRemoved == 0) stride += kJ4DarkColumns;
    const int32_t skip = darkColumnsRemoved != 0 ? kJ4LeftMargin : kJ4LeftMargin + kJ4DarkColumns;
    ExtractPipelineImageJ4Ex(src, dst, width, height, format, stride - width, skip, topRows);
}

void ExtractPipelineImageJ4Ex(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                              int32_t extra, int32_t x0, int32_t y0) {
    if (height <= 0) return;
    const PixelLayout px = LayoutOf(format);
    CopyRows(src, dst, width, height, px.Bytes(), width + extra, x0, y0);
    RepairEdges(dst, width, height, px);
}

void ExtractPipelineImageJ4Super(const uint8_t* src, uint8_t* dst, int32_t roiX, int32_t width, int32_t height,
                                 int32_t format, int32_t zoom, int32_t extra, int32_t y0, int32_t darkColumnsRemoved) {
    const int32_t dark = darkColumnsRemoved != 0 ? 0 : zoom * kJ4DarkColumns / kPercent;
    const int32_t margin = roiX != 0 ? 0 : zoom / kSuperMarginDivisor;
    const int32_t x0 = dark + std::min(margin, extra - dark);
    if (width == kJ4NarrowWidth) extra += kSuperNarrowExtra;
    ExtractPipelineImageGeneric(src, dst, width, height, format, extra, x0, y0);
}

void ExtractPipelineImageJ3S(const uint8_t* src, uint8_t* dst, int32_t roiX, int32_t width, int32_t height,
                             int32_t format, int32_t extra, int32_t y0, int32_t darkColumnsRemoved,
                             int32_t darkColumns) {
    if (y0 >= kJ3SMarginRows) y0 -= kJ3SMarginRows;
    int32_t x0;
    if (roiX != 0)
        x0 = darkColumnsRemoved != 0 ? 0 : darkColumns;
    else if (darkColumnsRemoved != 0)
        x0 = (extra >> 1) & kEvenLow16;
    else
        x0 = (darkColumns + ((extra - darkColumns) >> 1)) & kEvenLow16;
    ExtractPipelineImageGeneric(src, dst, width, height, format, extra, x0, y0);
}

void ExtractPipelineImageJ6(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t bitsPerPixel,
                            int32_t extra) {
    constexpr int32_t kByteBits = 8, kWordBits = 16, kThreeByteBits = 24;
    int32_t pixelBytes = 6;
    if (bitsPerPixel <= kByteBits)
        pixelBytes = 1;
    else if (bitsPerPixel <= kWordBits)
        pixelBytes = 2;
    else if (bitsPerPixel <= kThreeByteBits)
        pixelBytes = 3;
    if (height <= 0) return;
    CopyRows(src, dst, width, height, pixelBytes, width + extra, extra / 2, 0);
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    for (int32_t y = 0; y < height; ++y, dst += rowBytes) CopyPixel(dst, width - 1, width - 2, pixelBytes);
}
