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

uint32_t ComputeCRC32(uint32_t crc, const uint32_t* words, uint32_t count) {
    std::call_once(g_crc32TableBuilt, [] { g_pdwCrc32Table = CreateCrc32Table(); });
    for (uint32_t w = 0; w < count; ++w) {
        uint32_t word = words[w];
        for (uint32_t b = 0; b < kBytesPerWord; ++b) {
            crc = (crc << kBitsPerByte) ^ g_pdwCrc32Table[((crc ^ word) >> kTopByteShift) & 0xFF];
            word <<= kBitsPerByte;
        }
    }
    return crc;
}
