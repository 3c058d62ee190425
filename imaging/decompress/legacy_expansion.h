// Frames of the older transfer form made full size in the first work buffer:
// the J6 frames decoded (a Pelinor stream, or packed 12-bit samples), every
// other family's half-width, half-height 8-bit frame expanded by repetition and
// linear interpolation, as grey or as a Bayer mosaic whose 2 x 2 colour cells
// stay whole.
//
// Legend: w2 and h2 are the half frame's width and height (width / 2,
// height / 2); source row k is its k-th row of w2 samples.
#pragma once

#include <cstdint>
#include <span>

// What the frame is.
enum class LegacyFrame : uint8_t {
    J6Pelinor,   // J6 frame data as a Pelinor stream
    J6Packed12,  // J6 frame data as packed 12-bit samples
    HalfGrey,    // half-size grey frame
    HalfBayer,   // half-size Bayer mosaic
};

// The arguments of one expansion: `data` and `size` are the J6 frame's bytes;
// for the half frames, size is the number of source samples, which lie in
// work[1] for 16-bit output (the bits 9 and 27 double them, any other
// quadruples them) and in work[0] for 8-bit output.
struct LegacyExpansion {
    LegacyFrame frame;
    const uint8_t* data;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    bool sixteenBits;  // output in 16-bit samples (the grey and colour 16-bit formats)
};

// The frame, full size, into work[0]. Nothing is done for a shape the
// expansion is not made for (an odd width, a Bayer height that is not a
// multiple of 4, a Bayer half width that is odd), nor when the work buffers
// cannot hold what it reads and writes.
void DecompressLegacyImage(std::span<uint8_t> work0, std::span<uint8_t> work1, const LegacyExpansion& e);
