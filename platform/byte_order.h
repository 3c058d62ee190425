// Loads and stores of multi-byte values at any byte address, with the byte order
// named. Records from cameras and files are decoded through these, never through
// casts of unaligned pointers.
#pragma once

#include <cstdint>

// The lower address holds the low half: bytes 34 12 load as 0x1234. The caller must have two
// readable bytes there.
constexpr uint16_t LoadLE16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

constexpr void StoreLE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

constexpr uint32_t LoadLE32(const uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

constexpr void StoreLE32(uint8_t* bytes, uint32_t value) {
    // The casts keep only the low eight bits of each shifted value, so 0x12345678 is stored as 78
    // 56 34 12.
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

constexpr uint64_t LoadLE64(const uint8_t* bytes) {
    // The high half must be 64 bits wide before it is shifted by 32, because shifting a 32-bit
    // value by its full width is undefined.
    return static_cast<uint64_t>(LoadLE32(bytes)) | (static_cast<uint64_t>(LoadLE32(bytes + 4)) << 32);
}

constexpr void StoreLE64(uint8_t* bytes, uint64_t value) {
    StoreLE32(bytes, static_cast<uint32_t>(value));
    StoreLE32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

constexpr uint16_t LoadBE16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

constexpr void StoreBE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

constexpr uint32_t LoadBE32(const uint8_t* bytes) {
    // The first byte is the most significant here: 12 34 56 78 loads as 0x12345678.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

constexpr void StoreBE32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}
