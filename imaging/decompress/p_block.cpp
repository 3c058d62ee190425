#include "p_block.h"

void DecompressFrame(uint16_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, QvDecompressStats*, int, uint32_t) {}

namespace pblock {

void FillFlatBlocks(const FlatEntry*, uint32_t, const uint8_t*, uint16_t*, uint32_t, uint32_t, bool) {}
void UnpackRawBlock2x2(uint32_t, const uint8_t*, uint16_t*, uint32_t, uint32_t, bool) {}
void UnpackRawBlocks2x2(const uint32_t*, uint32_t, const uint8_t*, uint16_t*, uint32_t, uint32_t, bool) {}
void UnpackRawBlocks4x4(const uint32_t*, uint32_t, const uint8_t*, uint16_t*, uint32_t, uint32_t, bool) {}
uint32_t RemapTwoLanes(uint32_t P) { return P; }

}  // namespace pblock
