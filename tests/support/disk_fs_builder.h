// Images of the recorder disk's file system, written byte by byte at the
// offsets the camera uses, for the listing's tests and the simulated camera.
// Headers and chunks are placed where the test says, so chains, loops and
// offsets outside the image are the test's to build. The header CRC is worked
// out bit by bit here, apart from the driver's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace diskfs {

inline constexpr uint32_t kFileMagic = 0x47564601;
inline constexpr size_t kFileHeaderBytes = 48;
inline constexpr size_t kChunkBytes = 120;
inline constexpr size_t kImageBytes = 512 * 2048;  // the part of the file system a listing maps

// What a chunk's acquisition record holds.
struct Recording {
    uint32_t frames = 0;
    uint32_t preTrigger = 0;
    uint32_t periodNs = 0;
    uint32_t exposureNs = 0;
    uint32_t firstFrame = 0;
    uint16_t width = 0, height = 0, roiX = 0, roiY = 0;
    uint16_t gainX1024 = 1024;
    uint8_t dynamicNr = 0, dynamicNr2 = 0;
};

// CRC-32, polynomial 0x04C11DB7, most significant bit first, from `crc`, no complement.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* data, size_t length);

class Image {
public:
    explicit Image(size_t bytes = kImageBytes) : m_bytes(bytes, 0) {}

    // A file header at `offset`; its CRC is right unless `spoilCrc`.
    void PutFile(uint64_t offset, uint64_t fileId, uint64_t chunkOffset, uint64_t nextHeader, bool spoilCrc = false,
                 uint32_t magic = kFileMagic);
    // A chunk header at `offset`.
    void PutChunk(uint64_t offset, uint32_t fileId, uint64_t dataPointer, const Recording& recording);
    // A file and its chunk: the header at `offset`, the chunk 64 bytes after it.
    void PutRecording(uint64_t offset, uint64_t fileId, uint64_t nextHeader, uint64_t dataPointer,
                      const Recording& recording);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    void Put16(uint64_t at, uint16_t value);
    void Put32(uint64_t at, uint32_t value);
    void Put64(uint64_t at, uint64_t value);

    std::vector<uint8_t> m_bytes;
};

}  // namespace diskfs
