// Where a recording's frames lie in camera memory once it has ended: the ring
// index of the trigger frame, its address, the frame stride of the families
// whose stride is not their stored frame size, the first QV3's end word, and
// the frame count a recorder-disk recording reports when it is stopped.
// Addresses and strides are 64-bit: frames x stride passes 4 GiB easily.
#pragma once

#include <cstdint>
#include <optional>

namespace recording {

// (first + second) reduced into a ring of `frames` frames. A recording of 0
// frames runs open-ended and has no ring: the sum stands as it is.
uint32_t RingIndex(uint64_t first, uint64_t second, uint32_t frames);

// The index as the application counts frames: double-exposure pairs (exposure
// mode 3) count once, and mode 1 starts a frame on an even index only.
uint32_t ApplicationFrameIndex(uint32_t index, uint32_t exposureMode);

// The address of frame `index` of a recording that starts at `start`.
int64_t FrameAddress(int64_t start, uint32_t index, uint64_t frameBytes);

// Stride of the register-word and text-protocol cameras: maximum width x ROI
// height x (binning + 1) bytes.
uint64_t FullWidthFrameBytes(uint32_t maxWidth, uint32_t roiHeight, uint32_t binning);

// Stride of the old-generation P cameras: 10-bit samples of w x h binned by
// (b + 1) in both directions, in whole bytes.
uint64_t OldPFrameBytes(uint32_t width, uint32_t height, uint32_t binning);

// The first QV3 hardware's end-of-recording word (bytes 12-15 of its status
// block) with bit 0 cleared and its address fields packed together: bits 1-10
// stay, bits 14-26 move to 11-23, bits 28-31 to 24-27.
uint32_t RepackQv3EndWord(uint32_t word);

// Frames the first QV3 recorded past the start address: (repacked x 10 +
// maximum width x 16 - start) / stride, signed; 0 for a stride of 0.
int64_t Qv3FramesPastStart(uint32_t repacked, uint32_t maxWidth, int64_t start, uint64_t frameBytes);

// The frames a recorder-disk recording holds when it is stopped: progress x
// frames to record / write-block total, less 3 when that is at least 3. None
// when the total is 0: the count then stays as the camera gave it.
std::optional<uint32_t> DiskStopFrames(uint32_t progress, uint32_t framesToRecord, uint32_t writeBlockTotal);

}  // namespace recording
