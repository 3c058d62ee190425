// The packed calibration of model code 21, whose background section (id 1,
// with a size table) holds nine buffers for each of its R region classes:
// buffers 3i, 3i + 1, 3i + 2 of region i are its values A, B and C, buffers
// 3R + 3i.. its D, E and F, buffers 6R + 3i.. its knots G, H and I, all of p_i
// 16-bit values. The camera holds one 160-bit pack a pixel (section 19, with a
// size table of 20 x p_i per region) and the regions' reference levels, the
// first four values of G, H and I (the first only, on a monochrome camera), in
// a reference section (id 18) of R + 1 records of twelve 16-bit values:
// (G, H, I) of reference pixels 0, 1, 3 and 2, and a last record holding the
// first value of region 0's D.
#pragma once

#include <cstdint>

// Turns the background section into the reference and pack sections. Sections
// 12, 13 and 20 are copied, every other one is left out. 1 when the output was
// written (a file without a background section gives the header and the copied
// sections); 0 when a file cannot be opened, the magic differs, or the
// background section is not 9 x R buffers whose nine buffers of each region
// have one even size (at least the reference pixels' values); no output is
// left then. widths and heights give the R regions' sizes.
int Cvt_J6(const char* input, const char* output, uint32_t regions, const uint32_t* widths, const uint32_t* heights);

// The reverse: the background section back from the reference and pack
// sections, A to F exactly and G, H and I as the positions where each pixel's
// curve reaches its reference levels. 0 also for a pack section whose count is
// not R or whose entries are not whole packs, and for a pack section without
// a whole reference section before it.
int Cvt_J6_Rev(const char* input, const char* output, uint32_t regions, const uint32_t* widths,
               const uint32_t* heights);
