// A camera's MAC address given as text, for setting its IPv4 address before it
// is enumerated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvDriver.h"

inline constexpr size_t kMacTextChars = 127;  // the enumeration record's MAC text field

// Reads six pairs of hexadecimal digits at the character positions 0, 3, 6, 9,
// 12 and 15 of an upper-case text, the first pair the most significant; the
// characters between the pairs are not read, so "00-11-22-AA-BB-CC" and
// "00:11:22:AA:BB:CC" give the same address. A character other than '0'-'9'
// counts its code minus 55 ('A'-'F' give 10-15). The text must hold at least
// 17 readable bytes (the record's 128-byte field does). The 48-bit address.
uint64_t ParseMacText(const char* upperText);

// The record that names a camera by its MAC text when its address is set: the
// text, cut to kMacTextChars and upper-cased, as the camera MAC text, the
// address it reads as the camera MAC (low 32 bits, high 16 bits), the Ethernet
// interface, every other field 0.
_QV_ENUMITEMEX MacTargetRecord(const char* macText);
