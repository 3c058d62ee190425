// Chroma-subsampled frames (the preview frames of the cameras' own pipeline) to
// luma-chroma and to B, G, R pixels. Internal to the driver: none of these is
// exported.
//
// Source layout, in values (bytes, or u16 for the 16-bit forms), row after row:
// an even row carries one group of four values per pair of pixels, L0 Cb Cr L1
// (order 0) or Cr L0 Cb L1 (order 1), L0 and L1 being the luma of the pair's
// left and right pixel; an odd row carries one luma value per pixel. With an
// odd width the last group holds the last pixel alone (its L1 is unused).
#pragma once

#include <cstddef>
#include <cstdint>

// Values of a width x height chroma-subsampled source.
uint64_t ChromaSubValues(uint32_t width, uint32_t height);

// Expands the source into three values per pixel (luma, Cb, Cr), filling the
// chroma of the pixels that carry none from their neighbours.
void ChromaSubToYUV(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t order);
void ChromaSubToYUV(const uint16_t* src, uint16_t* dst, uint32_t width, uint32_t height, uint32_t order);

// Turns count pixels of (luma, Cb, Cr) into (B, G, R) in place, each limited to
// 0..maximum. The chroma centre is 128 x scale; shift raises the output by that
// many bits (at most 10).
void YUVToRGB(uint8_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale);
void YUVToRGB(uint16_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale);

// The TR-mini read-out's conversion (order 1). depth is the pixel depth (a
// colour depth counts per channel): 8 takes bytes and gives B, G, R bytes; any
// other depth takes u16 values of that many bits and gives u16 pixels of the
// same bits.
void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth);

// The J read-out's preview conversion (order 0): the source is bytes. A depth
// of whole bytes per channel gives B, G, R bytes; any other depth gives u16
// pixels raised by depth mod 8 bits plus shift (the frame's pixel gain).
void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t shift);

// Bytes each form writes into dst.
uint64_t ChromaSubToRGBBytes(uint32_t width, uint32_t height, uint32_t depth);
uint64_t PreviewChromaSubToRGBBytes(uint32_t width, uint32_t height, uint32_t depth);
