// The camera's 128-byte firmware information block: little-endian 32-bit words
// numbered from 0, read by name here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace qvport {

inline constexpr size_t kFwInfoBlockBytes = 128;
inline constexpr uint32_t kMemoryChunkBytes = 2048;

class FwInfoView {
public:
    explicit constexpr FwInfoView(const uint8_t* block) : m_block(block) {}

    constexpr uint32_t Word(int n) const {
        return (n >= 0 && n < static_cast<int>(kFwInfoBlockBytes / 4)) ? LoadLE32(m_block + 4 * n) : 0;
    }
    constexpr bool Bit(int word, int bit) const { return ((Word(word) >> bit) & 1u) != 0; }

    // Word 0 is non-zero when the camera supplied a block.
    constexpr bool Present() const { return Word(0) != 0; }
    // Product code letter 0 to 3; the first letter is the most significant byte of word 1.
    constexpr char ProductLetter(int index) const { return static_cast<char>((Word(1) >> (24 - 8 * index)) & 0xFF); }
    constexpr int8_t ZVariant() const { return static_cast<int8_t>((Word(2) >> 8) & 0xFF); }
    constexpr uint8_t ZSubVariant() const { return static_cast<uint8_t>((Word(3) >> 8) & 0xFF); }
    // The camera merges exposure mode 2 (word 18 bit 19) or mode 3 (word 19 bit 4) itself.
    constexpr bool CamMergesXdr() const { return Bit(18, 19); }
    constexpr bool CamMergesExdr() const { return Bit(19, 4); }
    constexpr uint32_t EnumItemWord() const { return Word(20); }

    // Chunk size of memory writes (word 24) and reads (word 25): 2048 bytes, or
    // the largest multiple of a non-zero word that fits in 2048. A word above
    // 2048 has no such multiple; it would make every chunk empty and the transfer
    // endless, so such a word counts as unset.
    constexpr uint32_t WriteGranule() const { return Granule(Word(24)); }
    constexpr uint32_t ReadGranule() const { return Granule(Word(25)); }

private:
    static constexpr uint32_t Granule(uint32_t word) {
        if (word == 0 || word > kMemoryChunkBytes) return kMemoryChunkBytes;
        return (kMemoryChunkBytes / word) * word;
    }
    const uint8_t* m_block;
};

}  // namespace qvport
