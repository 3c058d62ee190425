// Packed samples as the J family and its successors send them: 8 samples of 9
// bits in 9 bytes, 4 of 10 bits in 5 bytes, 2 of 12 bits in 3 bytes. Sample i
// of a group holds the bits B x i to B x i + B - 1 of the group read as one
// little-endian number (least significant bit first).
//
// Unpacked samples are 16-bit words in the host's order (this SDK runs on
// little-endian x86-64), written as bytes so that any buffer serves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace packed {

// Bytes and samples of one group of each packing.
constexpr size_t kGroupBytes9 = 9, kGroupSamples9 = 8;
constexpr size_t kGroupBytes10 = 5, kGroupSamples10 = 4;
constexpr size_t kGroupBytes12 = 3, kGroupSamples12 = 2;

constexpr uint64_t Mask(int bits) { return (uint64_t{1} << bits) - 1; }

// Samples are the host's 16-bit words; on this little-endian host four of them
// go out as one 64-bit store.
static_assert(std::endian::native == std::endian::little);
inline void StoreFourWords(uint8_t* out, uint64_t words) { std::memcpy(out, &words, sizeof words); }

// Four samples of `bits` bits starting at bit 0 of v, as four 16-bit words.
template <int Bits>
inline uint64_t FourWords(uint64_t v) {
    constexpr uint64_t m = Mask(Bits);
    return (v & m) | (((v >> Bits) & m) << 16) | (((v >> 2 * Bits) & m) << 32) | (((v >> 3 * Bits) & m) << 48);
}

// Eight samples of `Bits` bits from Bits bytes (the Pelinor group; two 10-bit or
// four 12-bit groups, or one 9-bit group), into out[0..7].
template <int Bits>
inline void UnpackEight(const uint8_t* in, uint16_t* out) {
    static_assert(Bits == 8 || Bits == 9 || Bits == 10 || Bits == 12);
    if constexpr (Bits == 8) {
        for (int i = 0; i < 8; ++i) out[i] = in[i];
    } else {
        // The first 64 bits, and the bits above them.
        const uint64_t low = LoadLE64(in);
        uint64_t high = in[8];
        if constexpr (Bits >= 10) high |= uint64_t{in[9]} << 8;
        if constexpr (Bits == 12) high |= uint64_t{LoadLE16(in + 10)} << 16;
        constexpr uint64_t m = Mask(Bits);
        for (int i = 0; i < 8; ++i) {
            const int bit = i * Bits;
            uint64_t v;
            if (bit + Bits <= 64)
                v = low >> bit;
            else if (bit >= 64)
                v = high >> (bit - 64);
            else
                v = (low >> bit) | (high << (64 - bit));
            out[i] = static_cast<uint16_t>(v & m);
        }
    }
}

}  // namespace packed

// Unpacks `groups` groups from src into dst (16-bit samples, written as bytes):
// dst receives groups x 8, x 4 or x 2 samples.
void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst);
