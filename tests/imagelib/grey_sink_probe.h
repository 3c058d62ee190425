// The grey sink of the AVX2 demosaic kernels against an expected luminance,
// over every 8-bit B, G, R combination (grey_sink_probe_avx2.cpp).
#pragma once

#include <cstdint>

namespace pixform::avx2_probe {

// Pixels whose grey byte differs from expected(b, g, r). AVX2 processors only.
uint64_t GreySinkMismatches(uint8_t (*expected)(uint32_t b, uint32_t g, uint32_t r));

}  // namespace pixform::avx2_probe
