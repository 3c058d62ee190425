/*
 * Builds a zeroed header, fills in its little-endian words and writes it ahead of the raw pixels,
 * whose byte count follows from the size and depth.
 */
#include "imagelib/raw_test_file.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr char kSignature[] = "ORV-MRF";  // with its terminating zero, then four zero bytes
// Five adjoining 32-bit words, bytes 12 to 31; the rest of the header stays zero.
constexpr uint32_t kSizeOffset = 12, kVersionOffset = 16, kWidthOffset = 20, kHeightOffset = 24, kBitsOffset = 28;
// The header block's size as the file states it: the header after its 12-byte signature.
constexpr uint32_t kStatedHeaderBytes = 276;
constexpr uint32_t kVersion = 1;

uint64_t PixelBytes(int32_t width, int32_t height, int32_t bitsPerPixel) {
    // Widened before multiplying: 70000 x 70000 is 4900000000, which 32 bits cannot hold.
    const uint64_t pixels = uint64_t(uint32_t(width)) * uint32_t(height);
    // Depth 30 takes 6 bytes a pixel, 24 takes 3, 12 takes 2 and 8 takes 1.
    if (bitsPerPixel > 24) return 6 * pixels;
    if (bitsPerPixel > 16) return 3 * pixels;
    if (bitsPerPixel > 8) return 2 * pixels;
    return pixels;
}

}  // namespace

void SaveRawDataForTest(const char* path, const uint8_t* data, int32_t width, int32_t height, int32_t bitsPerPixel) {
    // A negative size would become a huge unsigned one in PixelBytes; zero passes and gives a
    // header alone.
    if (width < 0 || height < 0) return;
    uint8_t header[kRawTestHeaderBytes] = {};
    std::memcpy(header, kSignature, sizeof kSignature);
    StoreLE32(header + kSizeOffset, kStatedHeaderBytes);
    StoreLE32(header + kVersionOffset, kVersion);
    StoreLE32(header + kWidthOffset, static_cast<uint32_t>(width));
    StoreLE32(header + kHeightOffset, static_cast<uint32_t>(height));
    StoreLE32(header + kBitsOffset, static_cast<uint32_t>(bitsPerPixel));
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(data, 1, PixelBytes(width, height, bitsPerPixel), file);
    std::fclose(file);
}
