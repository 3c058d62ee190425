// The block-compressed frame data of the P-family cameras.
//
// The camera splits the raster into cells of 4 x 4 samples and describes each
// by 2-bit codes: one 10-bit value for a flat region (a whole cell or one of its
// four 2 x 2 sub-blocks) or every sample of a busy one. The codes travel in
// groups of 80 per lane; the values and samples they call for follow each group
// in batches of 20 bytes per lane, in the order a small queueing rule shared
// with the camera's encoder gives. With two lanes the camera reads the sensor
// in two halves and interleaves their cells within every 32-sample span.
//
// On a Bayer raster a 2 x 2 block is one colour phase of a cell (samples two
// apart) and a flat cell is one phase of an 8 x 8 footprint.
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

// Reserved by the interface for statistics; never read or written (pass null).
typedef struct QvDecompressStats QvDecompressStats;

// Decodes the stream `input` (inputLength bytes) into the row-major raster
// `output` of outputBytes / 2 samples, rowWidth samples a row, in place:
// samples the stream does not describe keep their content. `colour` non-zero
// means a Bayer raster; `lanes` is 1 or 2.
//
// Bounds: never reads at or past input + inputLength (a piece of the stream cut
// off by the end decodes as zeros) and never writes outside the outputBytes / 2
// samples, the two-lane interleave included. A tail slot decodes at most the
// blocks it has room for. Any lane count other than 1 or 2, a null pointer, an
// empty input or output, or a zero row width writes nothing.
QV_EXPORT void DecompressFrame(uint16_t* output, uint32_t outputBytes, const uint8_t* input, uint32_t inputLength,
                               uint32_t rowWidth, QvDecompressStats* stats, int colour, uint32_t lanes);

QV_END_C

#ifdef __cplusplus
namespace pblock {

// Every write of these helpers lands only on sample indices below `samples`;
// `W` is the row width and `bayer` selects the colour-phase layout.

// A pending flat block: its first sample and whether it covers a whole cell.
struct FlatEntry {
    uint32_t target;
    bool cell;  // true: flat 4 x 4 (a cell); false: flat 2 x 2 (a sub-block)
};

// Fills entry i with packed 10-bit value i of `batch` (least significant bit
// first, from bit 0), for `count` entries in order.
void FillFlatBlocks(const FlatEntry* entries, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                    uint32_t W, bool bayer);

// Writes the four 10-bit samples packed in `five` bytes to the 2 x 2 block at
// `target`, first row first, left to right.
void UnpackRawBlock2x2(uint32_t target, const uint8_t* five, uint16_t* out, uint32_t samples, uint32_t W, bool bayer);

// Block i from bytes 5i to 5i + 4 of `batch`.
void UnpackRawBlocks2x2(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                        uint32_t W, bool bayer);

// Block i from bytes 20i to 20i + 19 of `batch`: its four sub-blocks from
// 5-byte pieces in sub-block order.
void UnpackRawBlocks4x4(const uint32_t* targets, uint32_t count, const uint8_t* batch, uint16_t* out, uint32_t samples,
                        uint32_t W, bool bayer);

// The two-lane interleave of a cell origin: bits 4, 3, 2 of `P` become the old
// bits 2, 4, 3; every other bit is kept.
uint32_t RemapTwoLanes(uint32_t P);

}  // namespace pblock
#endif
