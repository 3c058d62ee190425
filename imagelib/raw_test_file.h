// The test raster file "ORV-MRF": a 288-byte header (all words little-endian)
// and the raw pixel data of one image, written for looking at a frame outside
// the driver.
#pragma once

#include <cstdint>

// Bytes of the header ahead of the pixel data.
constexpr uint32_t kRawTestHeaderBytes = 288;

// Creates or truncates the file at path and writes the header and the pixels:
// 3 x width x height 16-bit samples above 24 bits per pixel, 3 x width x
// height bytes above 16, width x height 16-bit samples above 8, else width x
// height bytes. Writes nothing when the file cannot be created.
void SaveRawDataForTest(const char* path, const uint8_t* data, int32_t width, int32_t height, int32_t bitsPerPixel);
