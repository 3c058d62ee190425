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

// A run of eight samples of Bits bits in Bits bytes (one 9-bit group, two
// 10-bit or four 12-bit groups; the Pelinor group), read with loads of exactly
// its bytes: samples 0-3 and 4-7 as two words of four 16-bit samples each.
struct EightWords {
    uint64_t first, second;
};

template <int Bits>
inline EightWords UnpackRun(const uint8_t* in) {
    static_assert(Bits == 9 || Bits == 10 || Bits == 12);
    const uint64_t low = LoadLE64(in);
    // Sample 4 starts at bit 4 x Bits; the bits above 63 come from the bytes after the first eight.
    uint64_t above;
    if constexpr (Bits == 9)
        above = uint64_t{in[8]};
    else if constexpr (Bits == 10)
        above = LoadLE16(in + 8);
    else
        above = LoadLE32(in + 8);
    constexpr int kSecond = 4 * Bits;
    return {FourWords<Bits>(low), FourWords<Bits>((low >> kSecond) | (above << (64 - kSecond)))};
}

}  // namespace packed

// Unpacks `groups` groups from src into dst (16-bit samples, written as bytes):
// dst receives groups x 8, x 4 or x 2 samples.
void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst);
