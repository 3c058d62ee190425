// The H.264 decoder of compressed TR-mini frames. None is built in: the
// decompression does nothing and the decoder reports itself unavailable.
#pragma once

#include <cstdint>

bool DecompressH264(uint8_t* out, const uint8_t* in, uint32_t length, uint32_t w, uint32_t h);
int IsH264DecoderAvailable();
void QuitH264Decoder();
