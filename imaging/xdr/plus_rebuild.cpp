// Legend: R the bytes of a row; q the rows of one Bayer phase in the half-height data.
#include "imaging/xdr/plus_rebuild.h"

#include <cstddef>
#include <cstring>

namespace {

// Widened to size_t before multiplying; 1000 samples take 1000 bytes at 8 bits, 2000 at 10.
size_t RowBytes(uint32_t width, uint32_t bits) { return size_t{width} * (bits > 8 ? 2 : 1); }

}  // namespace

void ResizeRows(HIMG image, const uint8_t* from, uint32_t width, uint32_t fromRows, uint8_t* to, uint32_t toRows,
                uint32_t bits) {
    ImgResize(image, 0, from, static_cast<int32_t>(width), static_cast<int32_t>(fromRows), to,
              static_cast<int32_t>(width), static_cast<int32_t>(toRows), static_cast<int32_t>(bits));
}

void CopyEveryOtherRow(const uint8_t* from, uint32_t first, uint32_t count, size_t R, uint8_t* to) {
    // memcpy needs `from` and `to` not to overlap. With first = 1 and count = 2, rows 1 and 3
    // become rows 0 and 1.
    for (uint32_t k = 0; k < count; ++k) std::memcpy(to + k * R, from + (first + 2 * size_t{k}) * R, R);
}

void BuildPlusImage(HIMG image, uint8_t* raster, uint8_t* scratch1, uint8_t* scratch2, uint32_t width, uint32_t rows,
                    uint32_t bits, bool colour, bool dropRows) {
    const size_t R = RowBytes(width, bits);
    if (colour) {
        const uint32_t q = rows / 4;
        CopyEveryOtherRow(raster, 0, q, R, scratch2);
        ResizeRows(image, scratch2, width, q, scratch1, rows, bits);
        // The second phase must leave raster before the next resize overwrites it. For rows = 8, q
        // is 2: data rows 0 and 2 were the first phase, 1 and 3 are this one.
        CopyEveryOtherRow(raster, 1, q, R, scratch2);
        ResizeRows(image, scratch2, width, q, raster, rows, bits);
        // Frees raster to take the interleaved result.
        std::memcpy(scratch2, raster, R * rows);
        // Each phase was stretched to the full height on its own; the even rows of both make the frame.
        for (uint32_t r = 0; r < rows; r += 2) {
            std::memcpy(raster + r * R, scratch1 + r * R, R);
            // With an odd row count the last even row has no partner.
            if (r + 1 < rows) std::memcpy(raster + (r + 1) * R, scratch2 + r * R, R);
        }
        return;
    }
    if (dropRows) {
        ResizeRows(image, raster, width, rows / 2, scratch1, rows, bits);
        uint32_t kept = 0;
        // For rows = 8, rows 1 and 5 go and six stay, matching the 3 * rows / 4 stretched next.
        for (uint32_t r = 0; r < rows; ++r)
            if (r % 4 != 1) std::memcpy(scratch2 + size_t{kept++} * R, scratch1 + r * R, R);
        ResizeRows(image, scratch2, width, 3 * rows / 4, raster, rows, bits);
        return;
    }
    // raster is the destination, so its data moves out first; no resize here has one buffer as
    // both source and target.
    std::memcpy(scratch1, raster, R * (rows / 2));
    ResizeRows(image, scratch1, width, rows / 2, raster, rows, bits);
}
