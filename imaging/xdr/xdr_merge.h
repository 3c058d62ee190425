// The merge of the two exposures of an extended-dynamic-range pair into one
// image that keeps detail in the highlights: below the knee the two are added,
// at full scale the short exposure, scaled up, takes over, and in between the
// two are blended. A camera that merged the pair itself hands over one image,
// which is only rescaled.
//
// Samples: bits above 23 mean B, G, R pixels of bits / 3 per channel. Rasters
// of up to 8 bits per sample hold bytes, wider ones 16-bit words. The output is
// written value by value in its final form (bytes when the output depth is 8
// bits per channel or less and below the merged depth, else 16-bit words): it
// needs room for the output depth only, and it may be the same buffer as the
// long exposure when its values are no wider than the input's samples.
//
// In the merge of two exposures a sample above the depth (2^bits - 1) is a
// saturated one and merges as 2^bits - 1, in either of them.
#pragma once

#include <cstdint>

// Merges longExposure and shortExposure (the shorter one, scaled up by the
// ratio code: 8 by 8, 4 by 4, every other code by 2) of width x height pixels
// of `bits` bits into output at outputBits. The same buffer passed twice is
// an image the camera merged: it is only rescaled by the gain mode (1: x 1474 /
// 1024, 2: x 2, 3: x 2896 / 1024, others: unchanged), after halving below ratio 4.
void MergeXdrImages(void* output, const void* longExposure, const void* shortExposure, uint32_t width, uint32_t height,
                    uint32_t bits, int ratioCode, uint32_t outputBits, int gainMode);

// The same for a pair taken with exposures firstNs and secondNs: the ratio code
// from the two (XdrRatioCode), the second image as the long exposure.
void MergeXdrPair(void* output, const void* first, const void* second, uint32_t width, uint32_t height, uint32_t bits,
                  int firstNs, int secondNs, uint32_t outputBits, int gainMode);
