/*
 * Rearranges or patches 8-bit frames in place, except for the time-code reader, which leaves the
 * frame untouched. Bytes that must cross each other are gathered in the caller's scratch first and
 * then copied back; the rotations need none. The functions share no state, so each works on the
 * bytes as the previous step left them.
 */
#include "imaging/readout/qv_quirks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kBlockBytes = 8;
constexpr uint32_t kIrigBytesPerSet = 7;

void ReadIrigSet(const uint8_t* frame, uint32_t first, uint8_t* bits) {
    // The last bit, i = 49, is bit 1 of the byte at first + 12: 2 * (49 / 8) = 12 and 49 % 8 = 1.
    for (uint32_t i = 0; i < kIrigSetBits; ++i) bits[i] = (frame[first + 2 * (i / 8)] >> (i % 8)) & 1;
}

}  // namespace

void DeinterleaveRowPairs(uint8_t* frame, uint32_t W, uint32_t R, uint8_t* scratch) {
    // With R = 5, k stops after 1, so row 4 has no partner and is skipped.
    for (uint32_t k = 0; 2 * k + 1 < R; ++k) {
        uint8_t* span = frame + size_t{2} * k * W;
        for (uint32_t x = 0; x < W; ++x) {
            scratch[x] = span[2 * x];
            scratch[W + x] = span[2 * x + 1];
        }
        std::memcpy(span, scratch, size_t{2} * W);
    }
}

bool ReadIrigBits(const uint8_t* frame, size_t bytes, uint32_t high, uint32_t low, uint8_t (&bits)[kIrigBits]) {
    static_assert(kIrigSetSpan == 2 * (kIrigBytesPerSet - 1) + 1 && kIrigBits == 2 * kIrigSetBits);
    // The later set decides for both; the sum is taken in size_t so that a 64-bit build cannot
    // wrap it.
    if (size_t{std::max(high, low)} + kIrigSetSpan > bytes) {
        std::memset(bits, 0, sizeof bits);
        return false;
    }
    ReadIrigSet(frame, low, bits);
    ReadIrigSet(frame, high, bits + kIrigSetBits);
    return true;
}

void ReorderBlocks8(uint8_t* row, uint32_t W, bool oldFirmware, uint8_t* scratch) {
    const uint32_t blocks = W / kBlockBytes;
    uint8_t* out = scratch;
    for (uint32_t b = 0; b < blocks; b += 2, out += kBlockBytes) std::memcpy(out, row + b * kBlockBytes, kBlockBytes);
    // Five blocks become 0, 2, 4, 1, 3, or 0, 2, 4, 3, zeros with old firmware: the same length
    // either way.
    for (uint32_t b = oldFirmware ? 3 : 1; b < blocks; b += 2, out += kBlockBytes)
        std::memcpy(out, row + b * kBlockBytes, kBlockBytes);
    // The old firmware's row is short of its second block: zeros take its place at the end.
    if (oldFirmware && blocks > 1) {
        std::memset(out, 0, kBlockBytes);
        out += kBlockBytes;
    }
    std::memcpy(row, scratch, static_cast<size_t>(out - scratch));
}

void DitherMidGrey(uint8_t* frame, size_t bytes, DitherRandom& random) {
    // Only a mid-grey byte draws a number, so the generator's advance depends on the frame;
    // results are 123 to 128.
    for (size_t i = 0; i < bytes; ++i)
        if (frame[i] == kMidGrey) frame[i] = static_cast<uint8_t>(kMidGrey - random.Next() % kMidGreySpread);
}

void RotateRowsLeft1(uint8_t* frame, uint32_t W, uint32_t R) {
    if (W < 2) return;
    for (uint32_t r = 0; r < R; ++r) {
        uint8_t* row = frame + size_t{r} * W;
        std::rotate(row, row + 1, row + W);
    }
}

void RotateRowsRight1(uint8_t* frame, uint32_t W, uint32_t R) {
    if (W < 2) return;
    for (uint32_t r = 0; r < R; ++r) {
        uint8_t* row = frame + size_t{r} * W;
        std::rotate(row, row + W - 1, row + W);
    }
}

void RotateFrameRight2(uint8_t* frame, size_t bytes) {
    if (bytes < 2) return;
    std::rotate(frame, frame + bytes - 2, frame + bytes);
}

void CopyRows01From23(uint8_t* frame, uint32_t W, uint32_t R) {
    if (R < 4) return;
    std::memcpy(frame, frame + size_t{2} * W, size_t{2} * W);
}

void AppendRowCopy(uint8_t* frame, size_t rowBytes, uint32_t R, uint32_t from) {
    // `from` must be below R, as memcpy needs separate rows.
    std::memcpy(frame + R * rowBytes, frame + from * rowBytes, rowBytes);
}
