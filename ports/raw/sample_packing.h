// Packed sensor samples of stored frames and the 16-bit samples they unpack to:
// 12-bit samples two to three bytes, 10-bit samples four to five bytes, least
// significant bit first. The last group is always processed whole, so the
// buffers must hold the count rounded up to whole groups (see *Bytes and
// *Samples below); nothing is done for a count of 0 or less.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int k12BitGroupSamples = 2;
inline constexpr int k12BitGroupBytes = 3;
inline constexpr int k10BitGroupSamples = 4;
inline constexpr int k10BitGroupBytes = 5;

// Bytes of count packed 12-bit samples, and the samples unpacking writes.
constexpr size_t Packed12BitBytes(size_t count) {
    return (count + k12BitGroupSamples - 1) / k12BitGroupSamples * k12BitGroupBytes;
}
constexpr size_t Unpacked12BitSamples(size_t count) {
    return (count + k12BitGroupSamples - 1) / k12BitGroupSamples * k12BitGroupSamples;
}

void Unpack12BitData(uint16_t* samples, const uint8_t* bytes, int count);
void Pack12BitData(const uint16_t* samples, uint8_t* bytes, int count);
void Unpack10BitData(uint16_t* samples, const uint8_t* bytes, int count);
