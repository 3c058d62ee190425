// Bilinear demosaic on a 6 x 6 mosaic, worked by hand, borders included.
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

constexpr int kW = 6, kH = 6;

// GRBG: even rows G R G R G R, odd rows B G B G B G; sample (r, c) = 10 r + c.
std::vector<uint8_t> Ramp() {
    std::vector<uint8_t> m(kW * kH);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) m[r * kW + c] = static_cast<uint8_t>(10 * r + c);
    return m;
}

}  // namespace

TEST(BilinearDemosaic, SixBySixRampWithItsBorders) {
    ImageHandle h;
    const auto out = Demosaic8(h.get(), DEMOSAIC_BILINEAR, BAYER_GRBG, kW, kH, Ramp());
    struct Case {
        int r, c;
        Bgr<uint8_t> px;
    };
    const Case cases[] = {
        // Green of a red row at the corner: R from column 1 twice (the margin
        // repeats column 1), B from row 1 twice.
        {0, 0, {10, 0, 1}},
        // Red on the top row: G = (0 + 2 + 11 + 11) >> 2 = 6, B = (10 + 12 + 10 + 12) >> 2 = 11.
        {0, 1, {11, 6, 1}},
        // Blue on the left column: G = (51 + 51 + 40 + 40) >> 2 = 45, R = (41 x 4) >> 2.
        {5, 0, {50, 45, 41}},
        // Green of a blue row at the far corner: B from column 4, R from row 4.
        {5, 5, {54, 55, 45}},
        // Inside, a ramp is reproduced (the diagonal smoothing of a ramp is exact).
        {2, 3, {23, 23, 23}},
        {3, 2, {32, 32, 32}},
        {2, 2, {22, 22, 22}},
    };
    for (const auto& c : cases) EXPECT_EQ(PixelAt(out, kW, c.r, c.c), c.px) << "pixel " << c.r << "," << c.c;
}

TEST(BilinearDemosaic, InnerGreensAreSmoothedWithTheirDiagonals) {
    ImageHandle h;
    std::vector<uint8_t> m(kW * kH, 0);
    m[2 * kW + 2] = 80;  // a green of a red row (GRBG)
    m[0] = 80;           // a green on the border stays as it is
    const auto out = Demosaic8(h.get(), DEMOSAIC_BILINEAR, BAYER_GRBG, kW, kH, m);
    EXPECT_EQ(PixelAt(out, kW, 2, 2).g, 40);  // (4 x 80 + four zero diagonals) >> 3
    EXPECT_EQ(PixelAt(out, kW, 1, 1).g, 20);  // diagonals 80 (corner) and 80 (2, 2): 160 >> 3
    EXPECT_EQ(PixelAt(out, kW, 3, 3).g, 10);  // 80 >> 3
    EXPECT_EQ(PixelAt(out, kW, 2, 3).g, 15);  // red: (40 + 0 + 10 + 10) >> 2
    EXPECT_EQ(PixelAt(out, kW, 2, 1).g, 17);  // red: (0 + 40 + 20 + 10) >> 2
    EXPECT_EQ(PixelAt(out, kW, 0, 0).g, 80);  // a border green keeps its sample
    EXPECT_EQ(PixelAt(out, kW, 0, 1).g, 30);  // (80 + 0 + 20 + 20) >> 2: row -1 repeats row 1
}

TEST(BilinearDemosaic, UniformMosaicGivesGreyEverywhereForEveryPhase) {
    ImageHandle h;
    for (int bayer = 0; bayer < 4; ++bayer) {
        const std::vector<uint8_t> m(7 * 5, 123);
        const auto out = Demosaic8(h.get(), DEMOSAIC_BILINEAR, bayer, 7, 5, m);
        for (uint8_t v : out) ASSERT_EQ(v, 123) << "bayer " << bayer;
    }
}

TEST(BilinearDemosaic, AhdIsComputedAsBilinear) {
    ImageHandle h;
    const auto m = RandomSamples<uint8_t>(13 * 9, 255, 7);
    for (int bayer = 0; bayer < 4; ++bayer)
        EXPECT_EQ(Demosaic8(h.get(), DEMOSAIC_AHD, bayer, 13, 9, m),
                  Demosaic8(h.get(), DEMOSAIC_BILINEAR, bayer, 13, 9, m));
    const auto m16 = RandomSamples<uint16_t>(10 * 8, 4095, 8);
    EXPECT_EQ(Demosaic16(h.get(), DEMOSAIC_AHD, 1, 10, 8, 12, m16),
              Demosaic16(h.get(), DEMOSAIC_BILINEAR, 1, 10, 8, 12, m16));
}

TEST(BilinearDemosaic, OddOriginRowMakesTheFirstRowBlueForGrbg) {
    ImageHandle h;
    // Blue samples 200, red 50, green 100, laid out as GRBG counted from frame row 1.
    const int w = 4, ht = 4;
    std::vector<uint8_t> frame(w * (ht + 1));
    for (int y = 0; y < ht + 1; ++y)
        for (int x = 0; x < w; ++x) {
            const bool blueRow = (y & 1) == 1;
            const bool green = blueRow ? (x & 1) == 1 : (x & 1) == 0;
            frame[y * w + x] = green ? 100 : (blueRow ? 200 : 50);
        }
    std::vector<uint8_t> out(w * ht * 3);
    // The source pointer designates the region's first row (frame row 1).
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, DEMOSAIC_BILINEAR, BAYER_GRBG, BINNING_1x1, w, ht + 1, 0, 1, w, ht,
                          frame.data() + w, out.data(), 8, 0),
              1);
    for (int r = 0; r < ht; ++r)
        for (int c = 0; c < w; ++c) ASSERT_EQ(PixelAt(out, w, r, c), (Bgr<uint8_t>{200, 100, 50})) << r << "," << c;
}
