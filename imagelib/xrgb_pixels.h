// The XRGB32 pixel (IMG_FMT_XRGB32, IMG_FMT_XRGB32B; bpp 32): four bytes, byte
// 0 the caller's own, then R, G, B. What a step computes of such pixels it
// computes on their R, G, B as the B, G, R image of 24 bits, and only bytes 1
// to 3 of a pixel it writes change; a step that moves whole pixels moves all
// four bytes. The image library and the read-outs share these conversions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixform.h"

namespace pixform {

inline constexpr int kXrgbBpp = 32;
inline constexpr size_t kXrgbPixelBytes = 4;
inline constexpr uint32_t kXrgbChannelBits = 8;  // R, G and B are bytes

// The image formats of the 32-bit pixel.
constexpr bool IsXrgbFormat(uint32_t format) { return format == IMG_FMT_XRGB32 || format == IMG_FMT_XRGB32B; }

// The R, G, B of `pixels` XRGB pixels as B, G, R bytes.
void XrgbToBgr(const uint8_t* xrgb, uint8_t* bgr, size_t pixels);

// B, G, R bytes into bytes 3, 2 and 1 of `pixels` XRGB pixels; byte 0 of each
// keeps its value. The two images do not overlap.
void BgrToXrgb(const uint8_t* bgr, uint8_t* xrgb, size_t pixels);

}  // namespace pixform
