// The image library's neighbourhood filters on caller-owned buffers: 3 x 3
// Gaussian smoothing, Laplacian sharpening with coring, and the range-weighted
// spatial and temporal denoise. Each reads a source and writes a separate
// destination of the same layout.
//
// Layouts by bits per pixel (bpp): up to 8 one byte; 9 to 16 one 16-bit word;
// 24 (the Gaussian: 17 to 24) B, G, R bytes; 32 the XRGB32 pixel, filtered as
// the B, G, R bytes of its R, G, B, its byte 0 in the destination left as it
// was; other values above 24 three 16-bit words.
#pragma once

#include <cstdint>

namespace pixform {

// Centre weight of the Gaussian for a strength (1 gives 4, 2 and 3 give 3, 4
// and 5 give 2, 6 to 8 give 1; 0 gives 4, negative strengths up to 16); a
// strength above 8 takes the lightest weight, 1.
int GaussianCentreWeight(int strength);

// out = (sum of the 8 neighbours + c x centre) / (c + 8) per channel, limited
// to the channel maximum; the outer rows and columns are not written.
void Gaussian(const void* source, void* destination, int width, int height, int bpp, int strength);

// The source copied whole to the destination, then sharpened with the gain of
// the strength (limited to 0 .. 7) and the coring threshold. Colour goes to
// SharpenColor; bpp below 8 is sharpened as 16-bit grey, like 9 to 16.
void Sharpen(int width, int height, int bpp, const void* source, void* destination, int strength, int threshold);

// Range weights of the denoise filters: entry d + 4095 (d from -4095 to 4095)
// is trunc(exp(-d^2 / sigma) x 10000). Differences beyond the table have weight 0.
constexpr int kRangeReach = 4095;
constexpr int kRangeEntries = 2 * kRangeReach + 1;
void RangeWeights(int sigma, int32_t* table);

// Spatial denoise: every sample at least s (2 on a mosaic, else 1) from every
// edge becomes the range-weighted mean of the 3 x 3 samples s apart; the
// others are copied. Samples are bytes for bits up to 8, else 16-bit words. A
// sigma of 0 or below copies the source.
void DenoiseSpatial(int width, int height, int bits, const void* source, void* destination, bool mosaic, int sigma);

// Temporal denoise: every sample of the current frame (frames[4]) becomes the
// range-weighted mean of the same sample in 2 x radius + 1 frames centred on
// it (radius 1 to 4; 4 and above take all nine; 0 or below only the current
// frame, so the frame is copied). A sigma of 0 or below copies the current frame.
void DenoiseTemporal(int width, int height, int bpp, const void* const frames[9], void* destination, int radius,
                     int sigma);

}  // namespace pixform
