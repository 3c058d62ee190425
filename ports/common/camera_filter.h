// What the settings writer's SetFilter sends besides the parameters: the pure
// parts, testable without a port.
#pragma once

#include <array>
#include <cstdint>

#include "QvTypes.h"

namespace qvport {

// Byte counts and offsets of the four table commands (header included).
inline constexpr size_t kTableWords = 8;        // Set CCMC, Set CBGHS Matrix: nine u32 from here
inline constexpr size_t kCcmcTemperature = 44;  // Set CCMC: white-balance table temperature
inline constexpr size_t kCbghsTone = 44;        // Set CBGHS Matrix: the 256-byte tone table
inline constexpr size_t kLutFirstEntry = 8;     // Set Lookup Table: first entry index and channel bits
inline constexpr size_t kLutEntryCount = 12;    // entries carried
inline constexpr size_t kLutEntryData = 16;     // the entries, u16 each
inline constexpr uint32_t kLutQuarter = 1024;   // entries per command
inline constexpr size_t kNoiseSelector = 8;     // Set TNK/DNR: which table
inline constexpr size_t kNoiseWeights = 11;     // byte 11 + i is weight i, i = 1..15
inline constexpr int kNoiseWeightCount = 15;

inline constexpr uint32_t kNoiseTableTnk = 0;  // from the dynamic noise-reduction level
inline constexpr uint32_t kNoiseTableDnr = 1;  // from the second level

// The weight table of the camera's noise filter for level L: weight i (i = 1 to
// 15) is the difference d at which exp(-d x d / L) falls to i / 16, truncated,
// its low eight bits. Element 0 is weight 1.
std::array<uint8_t, kNoiseWeightCount> NoiseWeightTable(float level);

// Set Lookup Table's exclusion bits of a channel mask: a channel whose mask bit
// is clear is left alone by the camera.
uint32_t LutChannelFlags(uint32_t channelMask);

// The settings record's gamma word (offset 448) and gamma-level word (offset 940).
inline uint32_t GammaWord(const _QV_SETTINGS& s) { return s.wGamma | uint32_t{s.wGamma1} << 16; }
inline uint32_t GammaLevelWord(const _QV_SETTINGS& s) { return s.wGammaLevel | uint32_t{s.wGammaLevel1} << 16; }

}  // namespace qvport
