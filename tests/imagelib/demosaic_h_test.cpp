// Properties of the gradient-corrected demosaic: flat areas stay flat, stripes
// keep their direction, and each pixel keeps its own sample.
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {
constexpr int kReach = 5;  // pixels whose windows reach the zero frame around the region
}

TEST(HDemosaic, UniformMosaicIsGreyAwayFromTheEdges) {
    ImageHandle h;
    const int w = 17, ht = 14;
    for (int bayer = 0; bayer < 4; ++bayer) {
        const std::vector<uint8_t> m(w * ht, 140);
        const auto out = Demosaic8(h.get(), DEMOSAIC_H, bayer, w, ht, m);
        // This leaves rows 5 to 8 and columns 5 to 11 of the 17 x 14 mosaic.
        for (int r = kReach; r < ht - kReach; ++r)
            for (int c = kReach; c < w - kReach; ++c)
                ASSERT_EQ(PixelAt(out, w, r, c), (Bgr<uint8_t>{140, 140, 140})) << bayer << ": " << r << "," << c;
        // 3000 fits 12 bits but not a byte, so samples narrowed to 8 bits on the way would show.
        const std::vector<uint16_t> m16(w * ht, 3000);
        const auto out16 = Demosaic16(h.get(), DEMOSAIC_H, bayer, w, ht, 12, m16);
        for (int r = kReach; r < ht - kReach; ++r)
            for (int c = kReach; c < w - kReach; ++c)
                ASSERT_EQ(PixelAt(out16, w, r, c), (Bgr<uint16_t>{3000, 3000, 3000}));
    }
}

TEST(HDemosaic, StripesKeepTheirDirection) {
    ImageHandle h;
    const int n = 18;
    for (int bayer = 0; bayer < 4; ++bayer)
        for (bool horizontal : {true, false}) {
            std::vector<uint8_t> m(n * n);
            // Two pixels span both Bayer rows or columns, so each band contains samples of all
            // three colours and the expected pixel is grey.
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    m[r * n + c] = (((horizontal ? r : c) >> 1) & 1) ? 200 : 40;  // bands two pixels wide
            const auto out = Demosaic8(h.get(), DEMOSAIC_H, bayer, n, n, m);
            for (int r = kReach; r < n - kReach; ++r)
                for (int c = kReach; c < n - kReach; ++c) {
                    // Averaging across the bands would mix the two levels: with horizontal bands,
                    // row 6 is 200 between row 5 at 40 and row 7 at 200, so a vertical mean gives
                    // 120 instead of 200.
                    const uint8_t v = m[r * n + c];
                    ASSERT_EQ(PixelAt(out, n, r, c), (Bgr<uint8_t>{v, v, v}))
                        << (horizontal ? "rows" : "columns") << " bayer " << bayer << ": " << r << "," << c;
                }
        }
}

TEST(HDemosaic, EveryPixelKeepsItsOwnSample) {
    ImageHandle h;
    const int w = 15, ht = 12;
    const auto m = RandomSamples<uint16_t>(w * ht, 1023, 5);
    for (int bayer = 0; bayer < 4; ++bayer) {
        const auto out = Demosaic16(h.get(), DEMOSAIC_H, bayer, w, ht, 10, m);
        for (int r = 0; r < ht; ++r)
            for (int c = 0; c < w; ++c) {
                const bool blueRow = (bayer & 1) != (r & 1);
                const bool odd = (((bayer >> 1) + c) & 1) != 0;
                // Index of the pixel's own colour in B, G, R order: 1 on a green, otherwise 0 on a
                // blue row and 2 on a red one. No margin is skipped, so border pixels must keep
                // their samples too.
                const int channel = (blueRow ? odd : !odd) ? 1 : (blueRow ? 0 : 2);
                ASSERT_EQ(out[3 * (r * w + c) + channel], m[r * w + c]);
                // The interpolated channels must stay within 10 bits as well. A result below zero
                // would also fail here, as -1 stored in an unsigned word reads 65535.
                for (int k = 0; k < 3; ++k) ASSERT_LE(out[3 * (r * w + c) + k], 1023);
            }
    }
}
