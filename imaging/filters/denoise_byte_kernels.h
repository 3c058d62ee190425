// The kernels of Denoise for byte samples over the 5 x 5 window (radius 2,
// what the read-outs apply): 8-bit grey and 24-bit colour (B, G, R bytes).
// Denoise picks, per call, the fastest set the process's instruction-set
// level allows; the plain set runs everywhere. Every set gives the same
// bytes. (AVX2 has no byte permute over a 256-entry table; with gathered
// weights it ran no faster than the plain set, so it has none of its own.)
#pragma once

#include <cstdint>

// The weight table spans differences -255 .. 255.
constexpr int32_t kDenoiseReach = 255;
// Colour pixels weigh by the differences of L = 77 R + 154 G + 25 B.
constexpr int32_t kDenoiseLumaRed = 77, kDenoiseLumaGreen = 154, kDenoiseLumaBlue = 25;

struct DenoiseByteJob {
    const uint8_t* source;
    uint8_t* destination;  // already holds a copy of the source
    int32_t width;
    // The processed area, [first, end) in both directions, at least 2 from every border.
    int32_t firstRow, endRow, firstColumn, endColumn;
    // The weights of differences -255 .. 255, at index difference + kDenoiseReach.
    const int32_t* table;
};

struct DenoiseByteKernels {
    void (*grey)(const DenoiseByteJob& job);
    // Leaves the copy of the source when its row buffers cannot be had.
    void (*colour)(const DenoiseByteJob& job);
};

const DenoiseByteKernels& PlainDenoiseByteKernels();
// Null when the process's instruction-set level does not reach AVX-512 with
// the byte permutes (VBMI), or the processor lacks them.
const DenoiseByteKernels* Avx512DenoiseByteKernels();
