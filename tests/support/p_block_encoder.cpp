#include "p_block_encoder.h"

namespace qvtest {

std::vector<uint8_t> EncodePBlocks(std::span<const uint16_t>, const PEncodeOptions&, uint32_t) { return {}; }

std::vector<uint8_t> EncodePCodes(std::span<const uint16_t>, const PEncodeOptions&, std::span<const PCode>) {
    return {};
}

}  // namespace qvtest
