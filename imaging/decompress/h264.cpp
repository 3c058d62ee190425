/*
 * Stubs that report no decoder and touch none of their arguments.
 */
#include "imaging/decompress/h264.h"

bool DecompressH264(uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t) { return false; }

int IsH264DecoderAvailable() { return 0; }

void QuitH264Decoder() {}
