/*
 * Stateless arithmetic: image sizes by format code, a byte sum and Gregorian leap years.
 */
#include "imaging/pixels/pixel_utils.h"

#include "Pixform.h"

uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels) {
    switch (format) {
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return pixels * 2;
    case IMG_FMT_BGR24: return pixels * 3;
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: return pixels * 4;
    case IMG_FMT_BGR48: return pixels * 6;
    default: return pixels;
    }
}

uint32_t Checksum(const uint8_t* data, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

// Year 2023 gives 505 - 20 + 5 = 490. Each division truncates on its own, so the terms cannot be
// merged.
int LeapYearCount(int year) { return year / 4 - year / 100 + year / 400; }

int IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }
