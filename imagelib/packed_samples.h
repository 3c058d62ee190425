// Packed sensor samples, the one layout the cameras' frames, the recordings on
// disk and the calibration files share: 8 samples of 9 bits in 9 bytes, 4 of 10
// bits in 5 bytes, 2 of 12 bits in 3 bytes. Sample i of a group holds the bits
// B x i to B x i + B - 1 of the group read as one little-endian number (least
// significant bit first).
//
// Unpacked samples are 16-bit words in the host's order (this SDK runs on
// little-endian x86-64); the unpackers write them as bytes so that any buffer
// serves. The packers keep the low B bits of each sample, the unpackers give
// each sample its B bits alone. Both work on whole groups; how a count of
// samples that is not a multiple of the group is treated is the caller's rule
// (LastGroup below).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace packed {

// Bits of a sample, samples and bytes of one group.
struct SampleGroup {
    uint32_t bits;
    uint32_t samples;
    uint32_t bytes;
};
constexpr SampleGroup kGroup9 = {.bits = 9, .samples = 8, .bytes = 9};
constexpr SampleGroup kGroup10 = {.bits = 10, .samples = 4, .bytes = 5};
constexpr SampleGroup kGroup12 = {.bits = 12, .samples = 2, .bytes = 3};

// What becomes of the samples after the last whole group.
enum class LastGroup {
    Dropped,  // left alone: only whole groups are converted (calibration files)
    Whole,    // converted as a whole group (recorded frames): buffers hold the count rounded up
};

// The groups that hold `samples` samples.
constexpr size_t GroupCount(const SampleGroup& group, size_t samples, LastGroup last) {
    return (last == LastGroup::Whole ? samples + group.samples - 1 : samples) / group.samples;
}

// Bytes that `samples` samples occupy once packed.
constexpr size_t PackedBytes(const SampleGroup& group, size_t samples, LastGroup last) {
    return GroupCount(group, samples, last) * group.bytes;
}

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

// Unpacks `groups` groups from src into dst: groups x 8, x 4 or x 2 samples.
void UnpackGroups9(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups10(const uint8_t* src, size_t groups, uint8_t* dst);
void UnpackGroups12(const uint8_t* src, size_t groups, uint8_t* dst);
inline void UnpackGroups10(const uint8_t* src, size_t groups, uint16_t* dst) {
    UnpackGroups10(src, groups, reinterpret_cast<uint8_t*>(dst));
}
inline void UnpackGroups12(const uint8_t* src, size_t groups, uint16_t* dst) {
    UnpackGroups12(src, groups, reinterpret_cast<uint8_t*>(dst));
}

// Packs `groups` groups of samples into dst: groups x 5 or x 3 bytes.
void PackGroups10(const uint16_t* samples, size_t groups, uint8_t* dst);
void PackGroups12(const uint16_t* samples, size_t groups, uint8_t* dst);

}  // namespace packed

// The driver's packers of a count of samples: 10-bit samples, four in five
// bytes, and 12-bit ones, two in three bytes. Only the count samples are read:
// a last group that count does not fill is completed with zero samples.
void Pack10BitData(uint8_t* out, const uint16_t* in, int32_t count);
void Pack12BitData(uint8_t* out, const uint16_t* in, int32_t count);
