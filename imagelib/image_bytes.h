// Bytes of an image in one of the image library's formats (the IMG_FMT_*
// codes of Pixform.h), as camera control sizes the frames of its memory and the
// read-outs size the images they deliver.
#pragma once

#include <cstdint>

// Bytes of an image of that many pixels in an image format (an IMG_FMT_* code):
// 2 per pixel for the 16-bit grey formats, 3 for BGR24, 4 for the 32-bit
// formats, 6 for BGR48, 1 for every other code (a 32-bit product).
uint32_t GetImageSizeBytes(uint32_t format, uint32_t pixels);
