/*
 * Copies colour bytes between the two pixel layouts in reversed order: XRGB bytes 1, 2, 3 are BGR
 * bytes 2, 1, 0.
 */
#include "imagelib/xrgb_pixels.h"

namespace pixform {

namespace {
constexpr size_t kBgrBytes = 3;
constexpr size_t kBlue = 0, kGreen = 1, kRed = 2;
constexpr size_t kXrgbRed = 1, kXrgbGreen = 2, kXrgbBlue = 3;
}  // namespace

void XrgbToBgr(const uint8_t* xrgb, uint8_t* bgr, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, xrgb += kXrgbPixelBytes, bgr += kBgrBytes) {
        bgr[kBlue] = xrgb[kXrgbBlue];
        bgr[kGreen] = xrgb[kXrgbGreen];
        bgr[kRed] = xrgb[kXrgbRed];
    }
}

void BgrToXrgb(const uint8_t* bgr, uint8_t* xrgb, size_t pixels) {
    // Pixel 1 goes from BGR bytes 3 to 5 into XRGB bytes 7 to 5, passing over byte 4.
    for (size_t i = 0; i < pixels; ++i, xrgb += kXrgbPixelBytes, bgr += kBgrBytes) {
        xrgb[kXrgbRed] = bgr[kRed];
        xrgb[kXrgbGreen] = bgr[kGreen];
        xrgb[kXrgbBlue] = bgr[kBlue];
    }
}

}  // namespace pixform
