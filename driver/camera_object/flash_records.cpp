// Legend: b a header block; r the walk's result as it goes.
#include "driver/camera_object/flash_records.h"

#include <chrono>

#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace flash {

namespace {

constexpr uint32_t kReadPauseMs = 1;

// The block at address, read twice with a pause: the flash settles on the second.
bool ReadTwice(const BlockReader& read, uint32_t address, Block& block) {
    // Only the second read's result counts. The block is cleared in between, so if the second read
    // leaves it untouched the caller sees zeros, not bytes from the first.
    read(address, block);
    OS_Sleep(kReadPauseMs);
    block.fill(0);
    return read(address, block);
}

// The readers' sequence also reads the block in front of address, so address must lie at least one
// block in. Walk keeps this by calling here only after stepping over a record of one block or
// more.
bool ReadNextHeader(const BlockReader& read, uint32_t address, HeaderReads reads, Block& block) {
    if (reads == HeaderReads::Writers) return ReadTwice(read, address, block);
    read(address, block);
    OS_Sleep(kReadPauseMs);
    Block before{};
    read(address - kBlockBytes, before);
    OS_Sleep(kReadPauseMs);
    block.fill(0);
    return read(address, block);
}

}  // namespace

WalkResult Walk(const BlockReader& read, uint32_t capacityBytes, HeaderReads reads,
                const std::function<bool(uint32_t address, const Header&)>& wanted, uint32_t timeLimitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    WalkResult r;
    r.block.fill(0);
    ReadTwice(read, r.address, r.block);
    r.header = Header::Decode(r.block);
    // Every record takes a block at least, so the flash holds no more records than blocks.
    const uint32_t mostRecords = capacityBytes > kFirstRecord ? (capacityBytes - kFirstRecord) / kBlockBytes : 0;
    for (uint32_t records = 0;; ++records) {
        if (!r.header.IsRecord()) {
            r.end = WalkEnd::EndOfChain;
            return r;
        }
        // Summed in 64 bits, so a corrupt block count cannot wrap round to a small address and
        // pass the capacity check.
        const uint64_t next = uint64_t{r.address} + uint64_t{r.header.blocks} * kBlockBytes;
        // These checks come before wanted is asked, so a record reported as Found has a nonzero
        // length and ends within the flash.
        if (r.header.blocks == 0 || next > capacityBytes || records >= mostRecords) {
            r.end = WalkEnd::BadChain;
            return r;
        }
        if (wanted(r.address, r.header)) {
            r.end = WalkEnd::Found;
            return r;
        }
        r.address = static_cast<uint32_t>(next);
        // Less than one block is left, so no header can follow. The last record's header is
        // cleared, as it does not belong to the address now in the result.
        if (r.address + kBlockBytes > capacityBytes) {  // the chain ends with the flash
            r.header = Header{};
            r.block.fill(0);
            r.end = WalkEnd::EndOfChain;
            return r;
        }
        // The clock is looked at only between records, so the first header is judged however short
        // the limit is.
        if (std::chrono::steady_clock::now() >= deadline) {
            r.header = Header{};
            r.block.fill(0);
            r.end = WalkEnd::BadChain;
            return r;
        }
        r.block.fill(0);
        ReadNextHeader(read, r.address, reads, r.block);
        r.header = Header::Decode(r.block);
    }
}

// A record is last when no whole block fits behind it, or when the block there does not decode as
// a record.
bool IsLastRecord(const BlockReader& read, uint32_t capacityBytes, uint32_t address, const Header& header) {
    const uint64_t next = uint64_t{address} + uint64_t{header.blocks} * kBlockBytes;
    if (next + kBlockBytes > capacityBytes) return true;
    Block block{};
    ReadTwice(read, static_cast<uint32_t>(next), block);
    return !Header::Decode(block).IsRecord();
}

}  // namespace flash
