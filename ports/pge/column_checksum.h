// The column checksums of the older cameras' images. An image is a run of
// 1280-byte blocks from its start (camera/p_group_blocks.h): the first 1260
// bytes of a block are data, seen as 63 rows of 20 bytes, and byte 1260 + c
// holds the sum (modulo 256) of the 63 bytes of column c. A tail shorter than a
// block carries no sums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "camera/p_group_blocks.h"

namespace qvport {

inline constexpr uint32_t kChecksumColumns = 20;  // the payload is 63 rows of 20 bytes

// True when the 20 column sums of a block match its data.
bool ColumnSumsMatch(const uint8_t* block);

// The segments to ask for again for the whole blocks of the first `bytes` bytes
// of `image` whose sums do not match, each once and in ascending order, into
// `out`; their number. For a bad block these are the segment that holds its
// first byte and the next one, and any further segment its bytes reach, of
// `payload` bytes each; segments from `segments` on do not exist and are left
// out. Stops when `out` is full.
size_t BadBlockSegments(const uint8_t* image, uint32_t bytes, uint32_t payload, uint32_t segments,
                        std::span<uint16_t> out);

}  // namespace qvport
