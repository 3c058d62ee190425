// The adding up of the frames a calibration procedure reads: each frame's
// samples into 32-bit sums, and the average the sums give.
#pragma once

#include <cstddef>
#include <cstdint>

// How a read frame's samples are added to 32-bit sums: 16-bit words, bytes,
// or bytes times 4 (8-bit frames summed at the scale of 10-bit ones).
enum class FrameSamples : uint8_t { Words, Bytes, BytesTimes4 };

// Adds the first `count` samples of `frame` to `sums`.
void AddFrameSamples(const uint8_t* frame, FrameSamples form, uint32_t* sums, size_t count);

// Writes the first `count` averages (sum >> shift) to `out`: as bytes when
// `bytes`, else as 16-bit words.
void StoreAverages(const uint32_t* sums, size_t count, uint32_t shift, bool bytes, void* out);
