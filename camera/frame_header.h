// The header at the start of a camera's frame: 128 bytes that carry the frame's
// time stamp and, in word 4, what the camera's auto-exposure chose. The
// read-outs keep the last frame's header for the time-stamp and exposure
// queries. The TR-M cameras store one in front of every recorded frame from
// firmware 197 on, so their frame sizes and strides count it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFrameHeaderBytes = 128;
inline constexpr uint32_t kTrMiniFrameHeaderFirmware = 197;  // the first TR-M firmware with the header
