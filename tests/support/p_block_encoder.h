// The P-family cameras' block-compressed frame data, made from plain 10-bit
// rasters for the tests and the simulated P camera. Written from the stream
// layout (cells, codes, the three queues, flush points, the two-lane interleave
// with its deferred flat batch, the tail), independently of the driver's
// decoder: it shares no code with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qvtest {

// The 2-bit codes of the stream.
enum class PCode : uint8_t { Raw4x4 = 0, Raw2x2 = 1, Flat2x2 = 2, Flat4x4 = 3 };

struct PEncodeOptions {
    uint32_t W;      // samples per raster row (a multiple of 4; of 32 with two lanes)
    bool bayer;      // colour-phase blocks instead of neighbouring samples
    uint32_t lanes;  // 1 or 2
};

// Encodes the whole raster (raster.size() samples, W a row). The encoder picks
// the codes itself: flat 4 x 4 when the cell holds one value (plain rasters
// only: on a Bayer raster a flat cell sets one colour phase of an 8 x 8 area
// and leaves the cell's other three phases unwritten); else per sub-block flat
// 2 x 2 when uniform, raw 2 x 2 otherwise, or raw 4 x 4 when no sub-block is
// flat. A non-zero `seed` mixes the choices at random (raw 2 x 2 against raw
// 4 x 4, and one to three sub-block codes before a 4 x 4 code that rewrites the
// cell), so that every queue and the two-lane deferral are reached; where such
// a stream's tail could not carry all it queued, its last bands are chosen
// plainly. The stream ends with its tail slots; any padding after it decodes
// the same.
std::vector<uint8_t> EncodePBlocks(std::span<const uint16_t> raster, const PEncodeOptions& options, uint32_t seed = 0);

// A hand-made stream: the given codes in stream order (a 4 x 4 code or the
// fourth 2 x 2 code ends a cell), their values and samples taken from `raster`
// at the places the codes name; then the tail. Blocks that reach beyond the
// raster carry no data, as in the camera's stream. Should the raster need more
// codes than given, the stream goes on with raw 4 x 4 codes (zero bits).
std::vector<uint8_t> EncodePCodes(std::span<const uint16_t> raster, const PEncodeOptions& options,
                                  std::span<const PCode> codes);

}  // namespace qvtest
