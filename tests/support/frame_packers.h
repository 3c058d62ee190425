// Frame data as the cameras send it, made from plain samples for the tests:
// packed samples (9, 10 or 12 bits, least significant bit first, in groups of
// whole bytes) and the Pelinor stream of the J6 cameras. Written from the
// layouts the cameras use, independently of the driver's decoders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qvtest {

// The samples as one bit stream, least significant bit first: sample i takes
// bits i x bits to i x bits + bits - 1. The count makes whole bytes.
std::vector<uint8_t> PackSamples(std::span<const uint16_t> samples, int bits);

// The Pelinor stream of a width x height raster (width a multiple of 8, height
// of 4): per row pair from the centre line outwards, per column step from the
// edges inwards, the groups top-left, top-right, bottom-left, bottom-right;
// each group the lower and the upper row's sample of four columns in turn,
// packed as PackSamples does.
std::vector<uint8_t> PelinorEncode(std::span<const uint16_t> raster, int width, int height, int bits);

// The QV3's 10-bit samples in groups of 40 in 50 bytes (a count of samples
// that is a multiple of 40): four runs of 12 bytes, run k for samples
// 10k .. 10k + 9, and four nibbles at bytes 48-49, nibble k for run k.
// Qv3: a run is the bit stream of samples 0-8 and the low 6 bits of sample 9,
// whose bits 6-9 are the nibble. Qv3C: the run's even bytes 0-8 are the bit
// stream of samples 0, 2, 4, 6, its odd bytes 1-9 that of samples 1, 3, 5, 7;
// bytes 10 and 11 are the low bytes of samples 8 and 9, the nibble their bits
// 8-9 (sample 8's in the low two bits).
enum class QvPacking : uint8_t { Qv3, Qv3C };
std::vector<uint8_t> PackQvGroups(std::span<const uint16_t> samples, QvPacking packing);

// Samples of `bits` bits from a fixed seed.
std::vector<uint16_t> RandomSamples(size_t count, int bits, uint32_t seed = 1);

}  // namespace qvtest
