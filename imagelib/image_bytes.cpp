/*
 * Multiplies a pixel count by its format's bytes per pixel, adding no row padding.
 */
#include "imagelib/image_bytes.h"

#include "Pixform.h"

uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels) {
    switch (format) {
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return pixels * 2;
    case IMG_FMT_BGR24: return pixels * 3;
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: return pixels * 4;
    // The product wraps modulo 2^32: 715827883 pixels give 2.
    case IMG_FMT_BGR48: return pixels * 6;
    default: return pixels;
    }
}
