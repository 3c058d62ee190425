// 16-bit calibration samples stored as 8-, 10- and 12-bit little-endian bit
// streams, least significant bit first: sample k occupies stream bits k x w to
// k x w + w - 1, the layout of the packed sensor samples
// (imagelib/packed_samples.h). Only whole groups are converted (10 bits: 4
// samples in 5 bytes; 12 bits: 2 samples in 3 bytes; 8 bits: 1 sample in 1
// byte); a count that is not a multiple of the group is cut down to one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/packed_samples.h"

// Eight bits: a sample a byte.
constexpr packed::SampleGroup kGroup8 = {.bits = 8, .samples = 1, .bytes = 1};

// The group of a width the calibration files pack (8, 10 or 12), else null.
const packed::SampleGroup* SampleGroupOf(uint32_t bits);

// Pack / unpack count samples at width 8, 10 or 12; any other width does
// nothing. The packer keeps the low width bits of each sample, the unpacker
// gives each sample its width's bits alone.
void CompressShortParamBuff(const uint16_t* samples, uint8_t* packed, uint32_t count, uint32_t bits);
void DecompressShortParamBuff(const uint8_t* packed, uint16_t* samples, uint32_t count, uint32_t bits);

// 10-bit groups by byte lengths: unpacks length / 5 groups of a packed buffer,
// or packs length / 8 groups of a buffer of 16-bit samples.
void Cvt_10_to_16_bit(const uint8_t* packed, uint16_t* samples, uint32_t packedBytes);
void Cvt_16_to_10_bit(const uint16_t* samples, uint8_t* packed, uint32_t sampleBytes);
