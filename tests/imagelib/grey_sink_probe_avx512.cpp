// Built with the AVX-512 kernels' options: runs the grey sink of the rows made
// 64 columns at a time over every 8-bit B, G, R combination. Called only when
// the processor has those instructions; uses no library templates, so nothing
// built here is shared with other code.
#define PIXFORM_ISA avx512_probe
#include "imagelib/row_sinks_avx2.h"

#include "tests/imagelib/grey_sink_probe.h"

namespace pixform::avx512_probe {

uint64_t GreySinkMismatches(uint8_t (*expected)(uint32_t b, uint32_t g, uint32_t r)) {
    const GreySink sink(LumaBelow());
    uint64_t wrong = 0;
    alignas(64) uint16_t lanes[6][32];
    alignas(64) uint8_t out[64];
    simd::Lanes512::Block k;
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t g = 0; g < 256; ++g)
            for (uint32_t b0 = 0; b0 < 256; b0 += 64) {
                // Pixel i of the block has B = b0 + i: even pixels in the low
                // lanes, odd ones in the high lanes.
                for (int i = 0; i < 32; ++i) {
                    lanes[0][i] = static_cast<uint16_t>(b0 + 2 * i);
                    lanes[1][i] = static_cast<uint16_t>(b0 + 2 * i + 1);
                    lanes[2][i] = lanes[3][i] = static_cast<uint16_t>(g);
                    lanes[4][i] = lanes[5][i] = static_cast<uint16_t>(r);
                }
                for (int c = 0; c < 3; ++c) {
                    k.lo[c] = simd::Lanes512::Load(lanes[2 * c]);
                    k.hi[c] = simd::Lanes512::Load(lanes[2 * c + 1]);
                }
                sink.Put(out, k);
                for (uint32_t i = 0; i < 64; ++i) wrong += out[i] != expected(b0 + i, g, r);
            }
    return wrong;
}

}  // namespace pixform::avx512_probe
