#include "ports/common/enum_records.h"

namespace qvport {
namespace {

// A reported disk holds this much before the recordings' area begins.
constexpr uint64_t kDiskBlockBytes = 512;
constexpr uint64_t kDiskSystemArea = 0x5000000;
constexpr uint64_t kTrMiniReserve = 0x20400000;
constexpr uint64_t kLargeReserve = 0x40400000;

}  // namespace

uint64_t RecorderDiskBytes(uint32_t blocks, DiskReserve reserve) {
    uint64_t bytes = uint64_t{blocks} * kDiskBlockBytes;
    bytes = bytes >= kDiskSystemArea ? bytes - kDiskSystemArea : 0;
    const uint64_t reserved = reserve == DiskReserve::TrMini  ? kTrMiniReserve
                              : reserve == DiskReserve::Large ? kLargeReserve
                                                              : 0;
    // A disk smaller than its reserve keeps what it has.
    return bytes >= reserved ? bytes - reserved : bytes;
}

}  // namespace qvport
