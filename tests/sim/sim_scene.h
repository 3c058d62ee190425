// What the sensor of a simulated camera sees while it records, for the tests
// of the noise-reduction calibration: a known dark pattern and flat field.
//
// Every frame a recording writes is, sample by sample,
//
//     sample(r, c) = Dark(r, c) + Flat(r, c) x level / 256      (clamped to the sample's bits)
//     level        = light x exposure steps x (gain + 1) / 65536 (integer divisions)
//
// where r and c count the frame's rows and samples (dark columns included),
// Flat is in units of 1/256 (0.75 to 1.24), the exposure steps and the gain
// level are the camera parameters 1 and 0 at the recording's start, and
// `light` is the scene's brightness (0: the lens is capped, every frame is the
// dark pattern). With noise 0 every frame of a recording is the same, so any
// average of them is exact; noise n adds to each sample a value from -n to n
// that changes from frame to frame.
//
// A frame lies in camera memory as its samples packed `bits` bits each, least
// significant bit first, either back to back (the J family, and the new
// generation) or `packetPayload` bytes to each packet of 1280 bytes whose tail
// is left zero (the old P family); frame i of a recording starts i x
// frameStride bytes after the recording's first.
#pragma once

#include <cstdint>
#include <vector>

namespace qvsim {

struct SimScene {
    uint32_t width = 0, height = 0;  // samples per row (dark columns included) and rows of a recorded frame
    uint32_t bits = 10;
    uint32_t packetPayload = 0;  // 0: back to back
    uint64_t frameStride = 0;    // bytes; 0: the frame's own bytes
    uint32_t light = 0;
    uint32_t noise = 0;

    static constexpr uint32_t kFlatUnit = 256;
    static constexpr uint32_t kLevelShift = 16;
    static constexpr uint64_t kPacketBytes = 1280;

    static uint16_t Dark(uint32_t row, uint32_t column) {
        return static_cast<uint16_t>(40 + (7 * row + 3 * column) % 64);
    }
    static uint16_t Flat(uint32_t row, uint32_t column) {
        return static_cast<uint16_t>(192 + (5 * row + 11 * column) % 128);
    }
    uint32_t Level(uint32_t exposureSteps, uint32_t gain) const {
        return static_cast<uint32_t>(uint64_t{light} * exposureSteps * (gain + 1) >> kLevelShift);
    }
    // The sample of frame `frame` of a recording made at `level`.
    uint16_t Sample(uint32_t row, uint32_t column, uint32_t level, uint32_t frame = 0) const;
    // Every sample of such a frame, row after row.
    std::vector<uint16_t> Samples(uint32_t level, uint32_t frame = 0) const;
    // The bytes such a frame takes in camera memory, up to the next frame.
    std::vector<uint8_t> FrameBytes(uint32_t level, uint32_t frame = 0) const;
    // `count` of those bytes from `from` on, made from the samples they hold
    // alone: a camera serving a read makes only what it sends.
    void FrameRange(uint32_t level, uint32_t frame, uint64_t from, size_t count, uint8_t* out) const;
    // Bytes of the packed samples, and from one frame to the next.
    uint64_t PackedBytes() const { return (uint64_t{width} * height * bits + 7) / 8; }
    uint64_t LaidBytes() const;
    uint64_t Stride() const { return frameStride != 0 ? frameStride : LaidBytes(); }
};

}  // namespace qvsim
