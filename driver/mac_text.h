// A camera's MAC address given as text, for setting its IPv4 address before it
// is enumerated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvDriver.h"

inline constexpr size_t kMacTextChars = 127;  // the enumeration record's MAC text field

// The record that names a camera by its MAC text when its address is set: the
// text, cut to kMacTextChars and upper-cased, as the camera MAC text, the
// address it reads as the camera MAC (MacTextToAddress of the record's zeroed
// 128-byte field; low 32 bits, high 16 bits), the Ethernet interface, every
// other field 0.
_QV_ENUMITEMEX MacTargetRecord(const char* macText);
