// The CRC-32 the camera's calibration loader checks: polynomial 0x04C11DB7,
// bytes taken most significant bit first, neither input nor output reflected,
// no final XOR. It runs over 32-bit words, each from its most significant byte
// down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t kCrc32Polynomial = 0x04C11DB7;
constexpr size_t kCrc32TableEntries = 256;

using Crc32Table = std::array<uint32_t, kCrc32TableEntries>;

// A new table: entry i is the CRC of the byte i alone, started from 0.
Crc32Table CreateCrc32Table();

// The CRC so far carried on over count words. The shared table is built on the
// first call of the process, once, whichever threads call at the same time. A
// count of 0 gives crc back unchanged.
uint32_t ComputeCRC32(uint32_t crc, const uint32_t* words, uint32_t count);
// The same CRC carried on over count bytes, each entering at the top of the
// register (bits 24-31). Over the bytes of words taken most significant byte
// first it equals the word form.
uint32_t ComputeCRC32Bytes(uint32_t crc, const uint8_t* bytes, size_t count);
