// Chroma-subsampled frames (a luma sample a pixel, Cb and Cr shared by each
// pair of pixels) to full YUV and to BGR pixels, in bytes or 16-bit samples.
// Internal to the driver; nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

void ChromaSubToYUV(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t order);
void ChromaSubToYUV(const uint16_t* src, uint16_t* dst, uint32_t width, uint32_t height, uint32_t order);
void YUVToRGB(uint8_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale);
void YUVToRGB(uint16_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale);
void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth);
void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t shift);
