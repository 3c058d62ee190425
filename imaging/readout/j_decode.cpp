/*
 * Byte-level steps that keep no state between calls and work in the caller's buffers. A JPEG file
 * is assembled only after its size bound is met, the same bound a caller can ask for beforehand.
 * The 16-bit samples are stored as little-endian byte pairs.
 */
#include "imaging/readout/j_decode.h"

#include <algorithm>
#include <cstring>

#include "imaging/jpeg/jpeg_header.h"
#include "platform/byte_order.h"

namespace {

// Firmware from which the camera encodes with the quality setting's scale.
constexpr uint32_t kLastFixedScaleFirmware = 149;
constexpr int kFixedJpegScale = 20;
constexpr int kJpegComponents = 3;
constexpr uint8_t kEndOfImage[] = {0xFF, 0xD9};

}  // namespace

int JpegFrameScale(uint32_t firmware, uint32_t quality) {
    if (firmware <= kLastFixedScaleFirmware) return kFixedJpegScale;
    return JpegQualityToScaleFactor(static_cast<int>(quality));
}

size_t JpegFrameFileBytes(size_t scanBytes) { return kJfifMaxHeaderBytes + scanBytes + sizeof kEndOfImage; }

size_t BuildJpegFrameFile(std::span<uint8_t> file, int width, int height, int scale,
                          std::span<const uint8_t> scanData) {
    // The bound uses the largest header, because the real length is known only once the header has
    // been written into the file.
    if (file.size() < JpegFrameFileBytes(scanData.size())) return 0;
    int headerBytes = 0;
    JCreateHeader(width, height, kJpegComponents, scale, file.data(), &headerBytes);
    const size_t at = static_cast<size_t>(headerBytes);
    std::memcpy(file.data() + at, scanData.data(), scanData.size());
    std::memcpy(file.data() + at + scanData.size(), kEndOfImage, sizeof kEndOfImage);
    return at + scanData.size() + sizeof kEndOfImage;
}

void KeepFirstOfThree(uint8_t* pixels, size_t count) {
    // Going forwards is safe in place: the read at 3i is never behind the write at i.
    for (size_t i = 0; i < count; ++i) pixels[i] = pixels[3 * i];
}

void WidenBytes(uint8_t* buffer, size_t count, int shift) {
    // Sample i fills bytes 2i and 2i+1, so a forward pass would overwrite byte 1 before reading
    // it.
    for (size_t i = count; i-- > 0;) StoreLE16(buffer + 2 * i, static_cast<uint16_t>(buffer[i] << shift));
}

void ShiftAndLimitSamples(uint8_t* samples, size_t count, int shift, uint16_t max) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* at = samples + 2 * i;
        StoreLE16(at, std::min<uint16_t>(static_cast<uint16_t>(LoadLE16(at) >> shift), max));
    }
}

void FitNineBitSamples(uint8_t* samples, size_t count, bool halve) {
    constexpr uint16_t kNineBitMax = 511;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* at = samples + 2 * i;
        const uint16_t v = LoadLE16(at);
        // A full-scale 1023 becomes 511 either way, but 600 becomes 300 when halved and 511 when
        // limited.
        StoreLE16(at, halve ? static_cast<uint16_t>(v >> 1) : std::min(v, kNineBitMax));
    }
}

void CopyRow(uint8_t* frame, size_t rowBytes, uint32_t from, uint32_t to) {
    std::memmove(frame + rowBytes * to, frame + rowBytes * from, rowBytes);
}

void HideHeaderInFirstRow(uint8_t* frame, size_t rowBytes, size_t bytes) {
    // The ranges overlap when bytes exceeds rowBytes, hence memmove.
    std::memmove(frame, frame + rowBytes, bytes);
}
