/*
 * Builds a disk image by storing little-endian fields at fixed offsets in a byte vector.
 * PutRecording lays a file header and its chunk side by side through PutFile and PutChunk, which
 * check that the whole structure fits and then store its fields with the Put16, Put32 and Put64
 * helpers. Bytes that no call stores keep their earlier value, zero in a new image.
 */
#include "tests/support/disk_fs_builder.h"

#include <stdexcept>

namespace diskfs {

// Each data bit is compared with the bit about to leave the top of the register, and the
// polynomial is folded in when they differ. As nothing is complemented, a result can be passed
// back as crc to continue over more data.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((data[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x80000000u) != 0;
            crc <<= 1;
            if (in != top) crc ^= 0x04C11DB7u;
        }
    }
    return crc;
}

void Image::Put16(uint64_t at, uint16_t value) {
    for (int i = 0; i < 2; ++i) m_bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}
void Image::Put32(uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}
void Image::Put64(uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) m_bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

void Image::PutFile(uint64_t offset, uint64_t fileId, uint64_t chunkOffset, uint64_t nextHeader, bool spoilCrc,
                    uint32_t magic) {
    if (offset + kFileHeaderBytes > m_bytes.size()) throw std::out_of_range("file header outside the image");
    Put32(offset, magic);
    Put64(offset + 8, fileId);
    Put64(offset + 16, chunkOffset);
    Put64(offset + 24, 0);
    Put64(offset + 32, nextHeader);
    Put64(offset + 40, 0);
    // The sum covers the 40 bytes from offset 8 to 47, so those fields must be stored first. The
    // magic and the CRC itself lie outside it.
    const uint32_t crc = BitwiseCrc32(0, &m_bytes[offset + 8], kFileHeaderBytes - 8);
    Put32(offset + 4, spoilCrc ? ~crc : crc);
}

void Image::PutChunk(uint64_t offset, uint32_t fileId, uint64_t dataPointer, const Recording& r) {
    if (offset + kChunkBytes > m_bytes.size()) throw std::out_of_range("chunk outside the image");
    Put32(offset + 4, fileId);
    Put64(offset + 8, dataPointer);
    // Offsets below count from here; the last, a + 71, is byte 119 of the 120-byte chunk.
    const uint64_t a = offset + 48;  // the acquisition record
    Put32(a + 4, r.frames);
    Put32(a + 8, r.preTrigger);
    Put32(a + 12, r.periodNs);
    Put32(a + 16, r.exposureNs);
    Put32(a + 24, r.firstFrame);
    Put16(a + 52, r.width);
    Put16(a + 54, r.height);
    Put16(a + 56, r.roiX);
    Put16(a + 58, r.roiY);
    Put16(a + 68, r.gainX1024);
    m_bytes.at(a + 70) = r.dynamicNr;
    m_bytes.at(a + 71) = r.dynamicNr2;
}

void Image::PutRecording(uint64_t offset, uint64_t fileId, uint64_t nextHeader, uint64_t dataPointer,
                         const Recording& recording) {
    constexpr uint64_t kChunkAfterHeader = 64;
    PutFile(offset, fileId, offset + kChunkAfterHeader, nextHeader);
    PutChunk(offset + kChunkAfterHeader, static_cast<uint32_t>(fileId), dataPointer, recording);
}

}  // namespace diskfs
