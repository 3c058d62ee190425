// Legend: R the bytes of a row; h2 the rows of one exposure of a monochrome
// raster, q the row pairs of one exposure of a colour raster.
#include "imaging/xdr/xdr_split.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "QvImageFilters.h"
#include "imaging/xdr/plus_rebuild.h"

uint64_t XdrRowBytes(uint32_t width, uint32_t bits) {
    // The 64-bit factor makes the product 64-bit, so a large width cannot wrap: 1000 pixels of 12
    // bits give 2 x 1000 = 2000.
    const uint64_t perPixel = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 6;
    return perPixel * width;
}

namespace {

// The row pairs 4k + first, 4k + first + 1 (k below q) of `from` as consecutive rows of `to`.
void RowPairs(const uint8_t* from, uint32_t first, uint32_t q, size_t R, uint8_t* to) {
    // With first = 2, k = 1 takes rows 6 and 7 to rows 2 and 3.
    for (uint32_t k = 0; k < q; ++k) std::memcpy(to + 2 * size_t{k} * R, from + (4 * size_t{k} + first) * R, 2 * R);
}

// Works from a copy in imageA, because each word written over byte samples would cover the next
// ones still unread. Byte samples grow to 2 x total bytes in source.
void WidenInPlace(uint8_t* source, uint8_t* imageA, size_t total, uint32_t inputBits, uint32_t outputBits) {
    std::memcpy(imageA, source, total);
    // Unsigned, so the caller must ensure inputBits < outputBits. From 8 to 12 bits the shift is
    // 4, and 255 becomes 4080.
    const uint32_t shift = outputBits - inputBits;
    auto* out = reinterpret_cast<uint16_t*>(source);
    const bool bytes = inputBits <= 8 || (inputBits > 16 && inputBits <= 24);
    if (bytes) {
        for (size_t i = 0; i < total; ++i) out[i] = static_cast<uint16_t>(imageA[i] << shift);
    } else {
        const auto* in = reinterpret_cast<const uint16_t*>(imageA);
        for (size_t i = 0; i < total / 2; ++i) out[i] = static_cast<uint16_t>(in[i] << shift);
    }
}

}  // namespace

bool PrepareImagesForEDR(HIMG image, uint8_t* source, uint8_t* imageA, uint8_t* imageB, uint32_t width, uint32_t height,
                         uint32_t inputBits, uint32_t outputBits, bool colour, bool split) {
    const size_t R = XdrRowBytes(width, inputBits);
    const size_t total = R * height;
    if (!split) {
        // With no bits to gain, imageA stays unwritten and the caller's image remains in source.
        if (inputBits < outputBits) WidenInPlace(source, imageA, total, inputBits, outputBits);
        return true;
    }
    const auto w = static_cast<int32_t>(width);
    const auto bits = static_cast<int32_t>(inputBits);
    if (!colour) {
        const uint32_t h2 = height / 2;
        const auto rows = static_cast<int32_t>(h2);
        CopyEveryOtherRow(source, 0, h2, R, imageB);
        CorrectImageDots(imageB, imageA, w, rows, 0, bits);
        ResizeRows(image, imageB, width, h2, imageA, height, inputBits);
        // The odd rows are still intact here, since the first exposure used only imageA and
        // imageB. After this copy source is free to be overwritten.
        CopyEveryOtherRow(source, 1, h2, R, imageB);
        CorrectImageDots(imageB, source, w, rows, 0, bits);
        ResizeRows(image, imageB, width, h2, source, height, inputBits);
        std::memcpy(imageB, source, total);
        return true;
    }
    // Allocated before the first write, so a failure leaves every buffer unchanged.
    const std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[total]);
    if (scratch == nullptr) return false;
    const uint32_t q = height / 4;
    RowPairs(source, 0, q, R, imageA);
    BuildPlusImage(image, imageA, imageB, scratch.get(), width, height, inputBits, true, false);
    // Gathered only now because the first rebuild was also handed imageB.
    RowPairs(source, 2, q, R, imageB);
    BuildPlusImage(image, imageB, scratch.get(), source, width, height, inputBits, true, false);
    // The second exposure's rows start two rows down.
    if (height > 2) std::memmove(imageB + 2 * R, imageB, (height - 2) * R);
    // Rows 0 and 1 keep their content after the move, so rows 2 and 3 repeat them.
    return true;
}
