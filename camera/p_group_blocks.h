// The blocks in which the P-group cameras before the new generation send and
// address their frames: 1280 bytes each. Firmware up to 72 fills a block with
// frame data; later firmware carries 1260 bytes of the frame in each block
// (1240 with the J4 sensor), and on the link the block's last 20 bytes hold the
// sums of its columns (ports/pge/column_checksum.h). The camera's memory
// addresses count these blocks.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPGroupBlockBytes = 1280;
inline constexpr uint32_t kPGroupBlockPayload = 1260;
inline constexpr uint32_t kPGroupJ4BlockPayload = 1240;
inline constexpr uint32_t kPGroupAlignedLastFirmware = 72;
