// H.264 frames of the TR-M cameras. The driver carries no H.264 decoder: the
// entry points are here so that the read-out, the information query and the
// camera's close have one place to ask, and a decoder can be put behind them
// without touching their callers.
#pragma once

#include <cstdint>

// Decodes `length` bytes of H.264 data into width x height pixels of three
// bytes in `out`. Without a decoder nothing is written and the answer is
// false: `out` holds no new image.
bool DecompressH264(uint8_t* out, const uint8_t* in, uint32_t length, uint32_t width, uint32_t height);

// 1 when frames can be decoded, 0 when not (always 0: no decoder).
int IsH264DecoderAvailable();

// Releases what the decoder holds; nothing to release without one.
void QuitH264Decoder();
