#include "calibration/crc32.h"

#include <mutex>

namespace {

constexpr uint32_t kTopBit = 0x80000000u;
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kBytesPerWord = 4;
// A byte enters at the top of the register.
constexpr uint32_t kTopByteShift = 24;

// Built on first use and kept for the life of the process; two cameras may
// calibrate at the same time, so the first use is guarded.
std::once_flag g_crc32TableBuilt;
Crc32Table g_pdwCrc32Table;

}  // namespace

Crc32Table CreateCrc32Table() {
    Crc32Table table;
    for (uint32_t i = 0; i < kCrc32TableEntries; ++i) {
        uint32_t entry = i << kTopByteShift;
        for (uint32_t bit = 0; bit < kBitsPerByte; ++bit)
            entry = (entry & kTopBit) != 0 ? (entry << 1) ^ kCrc32Polynomial : entry << 1;
        table[i] = entry;
    }
    return table;
}

namespace {

const Crc32Table& SharedTable() {
    std::call_once(g_crc32TableBuilt, [] { g_pdwCrc32Table = CreateCrc32Table(); });
    return g_pdwCrc32Table;
}

// One byte into the register.
uint32_t CarryByte(const Crc32Table& table, uint32_t crc, uint8_t byte) {
    return (crc << kBitsPerByte) ^ table[((crc >> kTopByteShift) ^ byte) & 0xFF];
}

}  // namespace

uint32_t ComputeCRC32(uint32_t crc, const uint32_t* words, uint32_t count) {
    const Crc32Table& table = SharedTable();
    for (uint32_t w = 0; w < count; ++w)
        for (uint32_t b = 0; b < kBytesPerWord; ++b)
            crc = CarryByte(table, crc, static_cast<uint8_t>(words[w] >> (kTopByteShift - b * kBitsPerByte)));
    return crc;
}

uint32_t ComputeCRC32Bytes(uint32_t crc, const uint8_t* bytes, size_t count) {
    const Crc32Table& table = SharedTable();
    for (size_t i = 0; i < count; ++i) crc = CarryByte(table, crc, bytes[i]);
    return crc;
}
