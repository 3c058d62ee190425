// Recorder-disk addresses: the camera counts from the disk's origin, the
// driver's users from 0x5000000 bytes further on.
#pragma once

#include <cstdint>

constexpr uint64_t kSsdUserOrigin = 0x5000000;

// The address lo | hi << 32 in the device form (toDevice non-zero) or the user
// form; a device address not above the user origin has user address 0.
inline void ConvertSSDAddress(uint32_t& lo, uint32_t& hi, int toDevice) {
    uint64_t a = uint64_t{hi} << 32 | lo;
    if (toDevice != 0)
        a += kSsdUserOrigin;
    else
        a = a > kSsdUserOrigin ? a - kSsdUserOrigin : 0;
    lo = static_cast<uint32_t>(a);
    hi = static_cast<uint32_t>(a >> 32);
}

// The recording-to-disk modes (QVP_PROP) whose start address lies on the recorder disk.
inline bool AddressesRecorderDisk(uint32_t mode) { return mode == 2 || mode == 3 || mode == 5; }
