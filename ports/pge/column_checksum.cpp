#include "ports/pge/column_checksum.h"

#include <algorithm>

namespace qvport {

bool ColumnSumsMatch(const uint8_t* block) {
    uint8_t sums[kChecksumColumns] = {};
    for (uint32_t at = 0; at < kPGroupBlockPayload; at += kChecksumColumns)
        for (uint32_t c = 0; c < kChecksumColumns; ++c) sums[c] = static_cast<uint8_t>(sums[c] + block[at + c]);
    return std::equal(std::begin(sums), std::end(sums), block + kPGroupBlockPayload);
}

size_t BadBlockSegments(const uint8_t* image, uint32_t bytes, uint32_t payload, uint32_t segments,
                        std::span<uint16_t> out) {
    if (image == nullptr || payload == 0) return 0;
    size_t found = 0;
    // Blocks come in ascending order and so do their segments: a segment is
    // listed when it lies beyond the last one listed.
    uint64_t next = 0;
    const uint32_t blocks = bytes / kPGroupBlockBytes;
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint64_t first = uint64_t{b} * kPGroupBlockBytes;
        if (ColumnSumsMatch(image + first)) continue;
        // The segment of the block's first byte and the next one; on a link whose
        // segments are shorter than a block, every segment the block reaches.
        const uint64_t from = first / payload;
        const uint64_t to = std::max(from + 1, (first + kPGroupBlockBytes - 1) / payload);
        for (uint64_t s = std::max(from, next); s <= to && s < segments; ++s) {
            if (found == out.size()) return found;
            out[found++] = static_cast<uint16_t>(s);
        }
        next = std::max(next, to + 1);
    }
    return found;
}

}  // namespace qvport
