// The kernels of Denoise for byte samples over the 5 x 5 window (radius 2,
// what the read-outs apply): 8-bit grey and 24-bit colour (B, G, R bytes).
// Denoise picks the fastest set this processor runs; the plain set runs
// everywhere. Every set gives the same bytes.
#pragma once

#include <cstdint>

struct DenoiseByteJob {
    const uint8_t* source;
    uint8_t* destination;  // already holds a copy of the source
    int32_t width;
    // The processed area, [first, end) in both directions, at least 2 from every border.
    int32_t firstRow, endRow, firstColumn, endColumn;
    // The 511 weights of differences -255 .. 255, at index difference + 255.
    const int32_t* table;
};

struct DenoiseByteKernels {
    void (*grey)(const DenoiseByteJob& job);
    // Leaves the copy of the source when its row buffers cannot be had.
    void (*colour)(const DenoiseByteJob& job);
};

const DenoiseByteKernels& PlainDenoiseByteKernels();
// Null when the processor lacks AVX-512 F, BW and VBMI.
const DenoiseByteKernels* Avx512DenoiseByteKernels();
