// The camera's 128-byte firmware information block: little-endian 32-bit words
// numbered from 0, read by name here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

namespace qvport {

inline constexpr size_t kFwInfoBlockBytes = 128;
inline constexpr int kFwWordBytes = 4;
inline constexpr uint32_t kMemoryChunkBytes = 2048;

// Words of the block the port reads by name, and their fields.
inline constexpr int kFwWordPresent = 0;     // non-zero when the camera supplied a block
inline constexpr int kFwWordProduct = 1;     // four letters, the first in the top byte
inline constexpr int kFwWordVariant = 2;     // Z variant number in bits 8-15
inline constexpr int kFwWordSubVariant = 3;  // Z sub-variant in bits 8-15
inline constexpr int kFwWordMergeXdr = 18;   // bit 19: the camera merges exposure mode 2
inline constexpr int kFwWordMergeExdr = 19;  // bit 4: the camera merges exposure mode 3
inline constexpr int kFwWordEnumItem = 20;   // copied into the enumeration item
inline constexpr int kFwWordWriteGranule = 24;
inline constexpr int kFwWordReadGranule = 25;
inline constexpr int kFwBitMergeXdr = 19;
inline constexpr int kFwBitMergeExdr = 4;
inline constexpr int kFwVariantShift = 8;  // of the variant and sub-variant bytes
inline constexpr int kFwProductLetters = 4;

class FwInfoView {
public:
    explicit constexpr FwInfoView(const uint8_t* block) : m_block(block) {}

    constexpr uint32_t Word(int n) const {
        return (n >= 0 && n < static_cast<int>(kFwInfoBlockBytes / kFwWordBytes)) ? LoadLE32(m_block + kFwWordBytes * n)
                                                                                  : 0;
    }
    constexpr bool Bit(int word, int bit) const { return ((Word(word) >> bit) & 1u) != 0; }

    constexpr bool Present() const { return Word(kFwWordPresent) != 0; }
    // Product code letter 0 to 3; the first letter is the most significant byte.
    constexpr char ProductLetter(int index) const {
        return static_cast<char>((Word(kFwWordProduct) >> (8 * (kFwProductLetters - 1 - index))) & 0xFF);
    }
    constexpr int8_t ZVariant() const { return static_cast<int8_t>((Word(kFwWordVariant) >> kFwVariantShift) & 0xFF); }
    constexpr uint8_t ZSubVariant() const {
        return static_cast<uint8_t>((Word(kFwWordSubVariant) >> kFwVariantShift) & 0xFF);
    }
    // The camera merges exposure mode 2 or mode 3 itself.
    constexpr bool CamMergesXdr() const { return Bit(kFwWordMergeXdr, kFwBitMergeXdr); }
    constexpr bool CamMergesExdr() const { return Bit(kFwWordMergeExdr, kFwBitMergeExdr); }
    constexpr uint32_t EnumItemWord() const { return Word(kFwWordEnumItem); }

    // Chunk size of memory writes (word 24) and reads (word 25): 2048 bytes, or
    // the largest multiple of a non-zero word that fits in 2048. A word above
    // 2048 has no such multiple; it would make every chunk empty and the transfer
    // endless, so such a word counts as unset.
    constexpr uint32_t WriteGranule() const { return Granule(Word(kFwWordWriteGranule)); }
    constexpr uint32_t ReadGranule() const { return Granule(Word(kFwWordReadGranule)); }

private:
    static constexpr uint32_t Granule(uint32_t word) {
        if (word == 0 || word > kMemoryChunkBytes) return kMemoryChunkBytes;
        return (kMemoryChunkBytes / word) * word;
    }
    const uint8_t* m_block;
};

}  // namespace qvport
