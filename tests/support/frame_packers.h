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

// Samples of `bits` bits from a fixed seed.
std::vector<uint16_t> RandomSamples(size_t count, int bits, uint32_t seed = 1);

}  // namespace qvtest
