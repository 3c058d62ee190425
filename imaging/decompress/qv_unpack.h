// The two packings of the QV3's 10-bit samples, 40 samples in a group of 50
// bytes. Bytes 0-47 are four runs of 12 bytes, run k carrying samples
// 10k .. 10k + 9; the little-endian word at bytes 48-49 holds four 4-bit
// extensions, nibble k (bits 4k .. 4k + 3) belonging to run k.
// - QV3 (hardware revisions 0 and 1): the 96 bits of a run, least significant
//   bit first, hold samples 10k .. 10k + 8 whole and the low 6 bits of sample
//   10k + 9; the nibble gives its bits 6-9.
// - QV3C (hardware revision 2 on): the even bytes b0, b2, b4, b6, b8 of a run
//   are one 40-bit stream of the even samples s0, s2, s4, s6, the odd bytes
//   b1 .. b9 one of the odd samples s1 .. s7 (10 bits each, least significant
//   bit first); s8 = b10 + (n & 3) x 256 and s9 = b11 + ((n >> 2) & 3) x 256.
//
// Samples are written as the host's 16-bit words. The camera's frames are
// unpacked in place: the packed groups lie at the upper end of the buffer that
// receives the samples. Each group is read whole before any of its samples is
// written, so a group may overlap its own samples; the samples of the groups
// before it must end before it starts, which holds when the packed data start
// at least QvInPlaceLead(groups) bytes after the samples' start.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kQvGroupBytes = 50;
inline constexpr size_t kQvGroupSamples = 40;

// The gap, in bytes, that the packed data must keep ahead of the samples'
// start for an in-place unpack of `groups` groups: every group but the last
// is read before the samples of the earlier groups reach it.
constexpr size_t QvInPlaceLead(size_t groups) {
    return groups == 0 ? 0 : (groups - 1) * (kQvGroupSamples * 2 - kQvGroupBytes);
}

// Unpacks `groups` groups from src into dst (groups x 40 samples).
void UnpackQv3Groups(const uint8_t* src, size_t groups, uint16_t* dst);
void UnpackQv3CGroups(const uint8_t* src, size_t groups, uint16_t* dst);
