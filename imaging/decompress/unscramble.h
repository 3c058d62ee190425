// The scrambling some firmware versions of the QV cameras lay over a frame's
// bytes, and its removal. The camera XORs each pair of bytes with the low byte
// of a 16-bit shift register that steps once per pair, starting from the same
// value for every frame; the same XOR removes it again, so descrambling twice
// gives the bytes back.
#pragma once

#include <cstdint>

// The register's value at the first byte pair of a frame.
inline constexpr uint16_t kDescramblerStart = 0xACE1;

// One step of the register: shifted left by one within bits 1-14, bit 0 fed
// with bit 0 XOR bit 14, and 2 taken away when bit 15 was set (the register is
// a signed 16-bit word shifted arithmetically), all modulo 65536.
constexpr uint16_t DescramblerStep(uint16_t v) {
    const uint32_t shifted = (uint32_t{v} << 1) & 0x7FFEu;
    const uint32_t feedback = (v ^ (v >> 14)) & 1u;
    const uint32_t sign = uint32_t{v} >> 15;
    return static_cast<uint16_t>(shifted + feedback - 2 * sign);
}

// Removes (or lays) the scrambling of `length` bytes at `data` that lie
// `offset` bytes into the frame: the register starts at kDescramblerStart and
// steps offset / 2 times before the first pair; then both bytes of each pair
// are XORed with its low byte and it steps once. An odd last byte keeps its
// value. Nothing happens for a null pointer or fewer than two bytes.
void UnscrambleData(uint8_t* data, uint32_t length, uint32_t offset);
