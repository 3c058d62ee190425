// The recorder disk's segment table, a member of the camera object. The camera
// object only constructs and destroys it; the recorder-disk operations fill it.
#pragma once

#include <cstdint>

class CSegmentMgr {
public:
    CSegmentMgr() = default;  // an empty table
    // Segments listed.
    uint32_t Count() const;
    // The segment a recording of `frames` frames of frameSize bytes from the
    // user address `address` goes to.
    uint32_t FindAvailableSegmentID(uint64_t address, uint32_t frames, uint32_t frameSize);
};
