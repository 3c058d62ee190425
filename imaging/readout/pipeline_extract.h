// Cutting the picture out of a pipeline image: a decoded frame whose rows are
// wider than the picture (dark columns, margins of the colour reconstruction,
// alignment columns) and which may carry extra rows on top. One function per
// camera family layout; the J4 forms also repair the outermost columns, which
// the reconstruction leaves unreliable.
//
// Sizes count samples of the image format: 2 bytes for IMG_FMT_MONO16 and
// IMG_FMT_GREY16, three 1-byte samples a pixel for IMG_FMT_BGR24, three 2-byte
// samples for IMG_FMT_BGR48, one byte for every other code. Rows of the
// pipeline image are width + extra pixels. The functions check none of their
// arguments: the buffers hold the pipeline image and the picture; a height of 0
// or less copies nothing.
#pragma once

#include <cstdint>

// Copies height rows of width pixels starting at pixel (x0, y0) of a pipeline
// image of rows width + extra pixels long into dst, rows packed.
void ExtractPipelineImageGeneric(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                                 int32_t extra, int32_t x0, int32_t y0);

// The J4 layout: 8 rows on top; rows of 1024 pixels for a 1016-wide picture,
// else width + 32, and 32 more while the dark columns are still in; the picture
// starts 2 pixels in, or 34 with the dark columns. With edge repair.
void ExtractPipelineImageJ4(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                            int32_t darkColumnsRemoved);
// The J4 layout with topRows rows on top in place of 8.
void ExtractPipelineImageJ4Rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                                int32_t darkColumnsRemoved, int32_t topRows);
// The J4 edge repair on a general window of rows width + extra, from (x0, y0).
void ExtractPipelineImageJ4Ex(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t format,
                              int32_t extra, int32_t x0, int32_t y0);
// The enlarged J4 layout: dark columns scaled by zoom (percent) unless removed,
// then a margin of zoom / 25 columns at the sensor's left edge (roiX 0).
void ExtractPipelineImageJ4Super(const uint8_t* src, uint8_t* dst, int32_t roiX, int32_t width, int32_t height,
                                 int32_t format, int32_t zoom, int32_t extra, int32_t y0, int32_t darkColumnsRemoved);
// The J3S layout: darkColumns is the family's count scaled by the zoom.
void ExtractPipelineImageJ3S(const uint8_t* src, uint8_t* dst, int32_t roiX, int32_t width, int32_t height,
                             int32_t format, int32_t extra, int32_t y0, int32_t darkColumnsRemoved,
                             int32_t darkColumns);
// The J6 window: centred in rows of width + extra pixels, by bits per pixel (up
// to 8: one byte, 16: one 16-bit sample, 24: three bytes, above: three 16-bit
// samples); each row's last pixel repeats the one before it.
void ExtractPipelineImageJ6(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t bitsPerPixel,
                            int32_t extra);
