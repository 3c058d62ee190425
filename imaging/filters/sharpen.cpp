// Sharpening offered to applications. The kernel is the image library's own
// (the same strength table, threshold scaling by depth and Laplacian for grey,
// SharpenColor for colour), so an image sharpened through the driver and one
// sharpened through the image library are the same image.
#include <algorithm>
#include <cstdint>

#include "QvImageFilters.h"
#include "imagelib/bpp_layout.h"
#include "imagelib/filters.h"

namespace {

// A threshold this far from 0 already takes every response away (or leaves
// every response whole, when negative) at every depth; held to it, the
// kernel's products stay within 32 bits.
constexpr int32_t kThresholdReach = 1 << 20;

}  // namespace

extern "C" QV_EXPORT int32_t Sharpen(int32_t width, int32_t height, int32_t pixelDepth, int32_t level,
                                     int32_t threshold, const void* source, void* destination) {
    // Depths beyond three 16-bit samples have no layout.
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || pixelDepth <= 0 ||
        pixelDepth > pixform::kBgrWordsMaxBpp)
        return 0;
    pixform::Sharpen(width, height, pixelDepth, source, destination, level,
                     std::clamp(threshold, -kThresholdReach, kThresholdReach));
    return 0;
}
