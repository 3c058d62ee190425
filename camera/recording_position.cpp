// Legend: k the binning factor (the binning index + 1).
#include "camera/recording_position.h"

namespace recording {

namespace {

constexpr uint32_t kExposurePairs = 3;     // exposure mode of double-exposure pairs
constexpr uint32_t kExposureEvenOnly = 1;  // exposure mode whose frames start on even indexes
constexpr uint32_t kSampleBits = 10;
constexpr uint32_t kQv3UnitBytes = 10;  // the QV3 counts its end word in units of 10 bytes
constexpr uint32_t kQv3LeadRows = 16;   // and runs 16 rows of the maximum width ahead
constexpr uint32_t kDiskStopLag = 3;    // frames the disk writer is still behind when stopped

}  // namespace

uint32_t RingIndex(uint64_t first, uint64_t second, uint32_t frames) {
    const uint64_t sum = first + second;
    return static_cast<uint32_t>(frames == 0 ? sum : sum % frames);
}

uint32_t ApplicationFrameIndex(uint32_t index, uint32_t exposureMode) {
    if (exposureMode == kExposurePairs) return static_cast<uint32_t>((uint64_t{index} + 1) / 2);
    if (exposureMode == kExposureEvenOnly) return index & ~1u;
    return index;
}

int64_t FrameAddress(int64_t start, uint32_t index, uint64_t frameBytes) {
    return start + static_cast<int64_t>(uint64_t{index} * frameBytes);
}

uint64_t FullWidthFrameBytes(uint32_t maxWidth, uint32_t roiHeight, uint32_t binning) {
    return uint64_t{maxWidth} * roiHeight * (uint64_t{binning} + 1);
}

uint64_t OldPFrameBytes(uint32_t width, uint32_t height, uint32_t binning) {
    const uint64_t k = uint64_t{binning} + 1;
    return (uint64_t{width} * height * kSampleBits * k * k + 7) / 8;
}

uint32_t RepackQv3EndWord(uint32_t word) {
    constexpr uint32_t kLow = 0x000007FE;   // bits 1-10
    constexpr uint32_t kMid = 0x07FFC000;   // bits 14-26
    constexpr uint32_t kHigh = 0xF0000000;  // bits 28-31
    return (word & kLow) | ((word & kMid) >> 3) | ((word & kHigh) >> 4);
}

int64_t Qv3FramesPastStart(uint32_t repacked, uint32_t maxWidth, int64_t start, uint64_t frameBytes) {
    if (frameBytes == 0) return 0;
    const int64_t end = int64_t{repacked} * kQv3UnitBytes + int64_t{maxWidth} * kQv3LeadRows;
    return (end - start) / static_cast<int64_t>(frameBytes);
}

std::optional<uint32_t> DiskStopFrames(uint32_t progress, uint32_t framesToRecord, uint32_t writeBlockTotal) {
    if (writeBlockTotal == 0) return std::nullopt;
    const uint64_t frames = uint64_t{progress} * framesToRecord / writeBlockTotal;
    return static_cast<uint32_t>(frames >= kDiskStopLag ? frames - kDiskStopLag : frames);
}

}  // namespace recording
