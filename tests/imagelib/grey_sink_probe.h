// The grey sink of the vector demosaic kernels against an expected luminance,
// over every 8-bit B, G, R combination.
#pragma once

#include <cstdint>

namespace pixform::avx2_probe {

// Pixels whose grey byte differs from expected(b, g, r). AVX2 processors only.
uint64_t GreySinkMismatches(uint8_t (*expected)(uint32_t b, uint32_t g, uint32_t r));

}  // namespace pixform::avx2_probe

namespace pixform::avx512_probe {

// The same for the grey sink of the rows made 64 columns at a time
// (grey_sink_probe_avx512.cpp). AVX-512 (BW, VL, VBMI) processors only.
uint64_t GreySinkMismatches(uint8_t (*expected)(uint32_t b, uint32_t g, uint32_t r));

}  // namespace pixform::avx512_probe
