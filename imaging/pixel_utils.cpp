/*
 * Sizes an image buffer by format code: 100 pixels in format 7 take 600 bytes.
 */
#include "imaging/pixel_utils.h"

uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels) {
    switch (format) {
    case 1:
    case 6: return pixels * 2;
    case 2: return pixels * 3;
    case 3:
    case 4: return pixels * 4;
    case 7: return pixels * 6;
    default: return pixels;
    }
}
