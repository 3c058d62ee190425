// The 10-to-8-bit table of the table modes of the 16-bit conversion.
#pragma once

#include <cstdint>

namespace pixform {

// The table modes reduce every sample to 10 bits and look it up in 1024
// entries of 8 bits.
constexpr int kLutInputBits = 10;
constexpr int kLutOutputBits = 8;
constexpr int kLut10Entries = 1 << kLutInputBits;
constexpr int kHandleLutEntries = 4096;

// Fills dst (1024 bytes) for a table mode: IMG_GAIN_USER_LUT takes the handle's
// table at entry i << shift (shift = source bits - 10; a negative shift moves
// down, and entries past the table's end take its last entry); every other mode
// the predefined curve mode - 1 from 10 to 8 bits. Each entry keeps its low byte.
void Create10To8BitLUT(uint8_t* dst, int mode, const uint16_t* handleLut, int shift);

}  // namespace pixform
