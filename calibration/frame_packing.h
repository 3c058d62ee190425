// The per-pixel interleaving of a pixel's calibration components into one bit
// stream, the packed frame the camera reads: for pixel 0, then pixel 1 and so
// on, each present component in the order of CAL_FRM_PTRS at its stream width.
#pragma once

#include <cstddef>
#include <cstdint>

// The components of a calibration frame; a null pointer means absent.
// Single-point gains and polynomial values use the parameter slots.
struct CAL_FRM_PTRS {
    uint8_t* pBkg;
    uint8_t* apRef[2];
    uint8_t* apPar[4];
};
static_assert(sizeof(CAL_FRM_PTRS) == 7 * sizeof(uint8_t*));

// Widths in bits of the components: background, both references, all four
// parameters.
struct CAL_BIT_WIDTH {
    uint32_t nBkg;
    uint32_t nRef;
    uint32_t nPar;
};
static_assert(sizeof(CAL_BIT_WIDTH) == 12);

// Reads each present component of each pixel as a field of its source width at
// bit (source width x pixel) of its buffer and writes it at the stream width
// (its low bits) one after another into the stream. The stream is not cleared
// first: bits of the last byte past the frame keep their values. Returns the
// bytes of the frame, (bits x pixels + 7) / 8.
uint32_t PackFrame(uint8_t* stream, const CAL_FRM_PTRS* sources, uint32_t pixels, const CAL_BIT_WIDTH* streamWidths,
                   const CAL_BIT_WIDTH* sourceWidths);

// The inverse for frame index frame of a series: each component whose base is
// not null receives its fields at its width at bit (width x pixel) of the
// frame's output, which begins pixels x width x frame / 8 bytes into the base
// for the background and the references and pixels x 2 x frame bytes into it
// for the parameters (which are 16 bits wide). outputWidths is the same set as
// widths. Returns the bytes of the frame read.
uint32_t UnpackFrame(const uint8_t* stream, const CAL_FRM_PTRS* outputs, uint32_t pixels, const CAL_BIT_WIDTH* widths,
                     const CAL_BIT_WIDTH* outputWidths, uint32_t frame);
