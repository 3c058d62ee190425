// The fields of a camera id: the code of the port that found the camera in
// bits 16-23, above a 16-bit index that tells the port's cameras apart. The
// trace log reads the port code for its labels; the driver hands ids out.
#pragma once

#include <cstdint>

inline constexpr int kPortCodeShift = 16;
inline constexpr uint32_t kPortCodeMask = 0xFF;
inline constexpr uint32_t kCameraIndexMask = 0xFFFF;

// The camera id of a trace line that concerns no camera (written as "FFFF DRV
// FN", as are the lines of id 0).
inline constexpr uint32_t kNoCameraId = 0xFFFFFFFFu;
