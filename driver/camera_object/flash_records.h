// The walk of the record directory in the flash of the oldest camera families
// (its format in calibration/flash_directory.h).
//
// The walk is a computation over block reads, so that it runs on any block
// store: the camera's port, or a test's image. Bytes read from the flash are
// decoded by name, and a chain that cannot be (a block count of 0, a record
// leaving the flash, more records than the flash holds) is bad stored data.
// So is a chain the walk cannot finish in its time: it runs under the port
// lock with pauses between reads, and a corrupt chain of records nobody wants
// would otherwise keep the lock for minutes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "calibration/flash_directory.h"
#include "driver/port_lock.h"

namespace flash {

// The longest a walk takes: no caller waits for the port lock longer.
inline constexpr uint32_t kWalkTimeLimitMs = PortLock::kWaitMs;

// Reads the block at a byte address: false when the store could not.
using BlockReader = std::function<bool(uint32_t address, Block& block)>;

// How headers after the first are read: the readers' sequence (the block in
// front of the header between two reads of it) or the writers' (twice).
enum class HeaderReads : uint8_t { Readers, Writers };

enum class WalkEnd : uint8_t {
    Found,       // the record looked for, at `address`
    EndOfChain,  // no such record; `address` is where the chain ends
    BadChain,    // a block count of 0, a record leaving the flash, a chain too long, or out of time
};

struct WalkResult {
    WalkEnd end = WalkEnd::EndOfChain;
    uint32_t address = kFirstRecord;
    Header header{};
    Block block{};  // the header block where the walk stopped
};

// Follows the chain from its first record until `wanted` holds for a header.
// capacityBytes is the flash's size: records must end within it. timeLimitMs:
// tests only, a shorter limit; the product never passes one.
WalkResult Walk(const BlockReader& read, uint32_t capacityBytes, HeaderReads reads,
                const std::function<bool(uint32_t address, const Header&)>& wanted,
                uint32_t timeLimitMs = kWalkTimeLimitMs);

// Whether the record at `address` with `header` is the last of its chain.
bool IsLastRecord(const BlockReader& read, uint32_t capacityBytes, uint32_t address, const Header& header);

}  // namespace flash
