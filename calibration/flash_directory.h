// The record directory in the flash of the oldest camera families: 512-byte
// blocks, a signature block at 0 and a chain of records from byte 8192, each
// a 16-byte header {type, blocks, length, id} and its data (496 bytes in the
// header block, 512 in each further block). The chain ends at the first
// header whose type is not 1..5. The calibration record (type 1) carries the
// camera's CamCfg file; settings and user data are records of their own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/byte_order.h"

namespace flash {

inline constexpr uint32_t kBlockBytes = 512;
inline constexpr uint32_t kFirstRecord = 8192;
inline constexpr uint32_t kHeaderBytes = 16;
inline constexpr uint32_t kHeaderData = kBlockBytes - kHeaderBytes;  // 496 data bytes in a header block
inline constexpr char kSignature[8] = {'O', 'R', 'V', 'F', 'L', 'S', 'H', '\0'};

// Record types.
inline constexpr uint32_t kTypeCalibration = 1;
inline constexpr uint32_t kTypeSettings = 2;
inline constexpr uint32_t kTypeUserData = 4;
inline constexpr uint32_t kTypeFirst = 1, kTypeLast = 5;
// The listing's entry for the area in front of the first record.
inline constexpr uint32_t kTypeReservedArea = 5;

using Block = std::array<uint8_t, kBlockBytes>;

struct Header {
    static constexpr uint32_t kAtType = 0, kAtBlocks = 4, kAtLength = 8, kAtId = 12;

    uint32_t type = 0, blocks = 0, length = 0, id = 0;
    bool IsRecord() const { return type >= kTypeFirst && type <= kTypeLast; }
    static Header Decode(const Block& b) {
        return {LoadLE32(&b[kAtType]), LoadLE32(&b[kAtBlocks]), LoadLE32(&b[kAtLength]), LoadLE32(&b[kAtId])};
    }
    void Encode(Block& b) const {
        StoreLE32(&b[kAtType], type);
        StoreLE32(&b[kAtBlocks], blocks);
        StoreLE32(&b[kAtLength], length);
        StoreLE32(&b[kAtId], id);
    }
};

// Blocks a record of `length` data bytes takes, header included.
inline uint32_t BlocksFor(uint32_t length) {
    return static_cast<uint32_t>((uint64_t{length} + kHeaderBytes + kBlockBytes - 1) / kBlockBytes);
}

}  // namespace flash
