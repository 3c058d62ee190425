// Whole-image binning and the binning of the conversions: sums, not averages.
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

// Each image is exactly one block, so its single output byte shows how the factor combines the
// sum.
TEST(Binning, EightBitBlocksFromThePartsNumbers) {
    ImageHandle h;
    struct Case {
        int binning;
        std::vector<uint8_t> block;
        uint8_t expected;
    };
    // The sums are 100, 900 and 160: 100 / 2 = 50, 900 / 3 = 300 limited to 255, 160 / 4 = 40.
    // Factor 1 hands the sample through.
    const Case cases[] = {
        {BINNING_2x2, {10, 20, 30, 40}, 50},
        {BINNING_3x3, std::vector<uint8_t>(9, 100), 255},
        {BINNING_4x4, std::vector<uint8_t>(16, 10), 40},
        {BINNING_1x1, {77}, 77},
    };
    for (const auto& c : cases) {
        // The codes count from 0, so the side of the block is the code plus one.
        const int f = c.binning + 1;
        uint8_t out = 0;
        ASSERT_EQ(ImgBinning(h.get(), f, f, 8, c.block.data(), &out, c.binning), 1);
        EXPECT_EQ(out, c.expected) << "binning " << c.binning;
    }
    // Binning codes outside 0 to 3 write nothing.
    uint8_t out = 0x5A;
    // The call still returns 1 for such a code, so only the untouched 0x5A shows that nothing was
    // written.
    EXPECT_EQ(ImgBinning(h.get(), 2, 2, 8, cases[0].block.data(), &out, 4), 1);
    EXPECT_EQ(out, 0x5A);
}

TEST(Binning, DropsTheColumnsAndRowsThatDoNotFillABlock) {
    ImageHandle h;
    // 1025 = 2 x 512 + 1 and 769 = 2 x 384 + 1: one column and one row are left over. They hold
    // 255, so a block that took one of them in, or rows stepped by 1024 instead of 1025, would not
    // give 4 x 10 / 2 = 20.
    const int w = 1025, ht = 769;
    std::vector<uint8_t> src(static_cast<size_t>(w) * ht, 10);
    for (int y = 0; y < ht; ++y) src[static_cast<size_t>(y) * w + w - 1] = 255;  // the last column
    for (int x = 0; x < w; ++x) src[static_cast<size_t>(ht - 1) * w + x] = 255;  // the last row
    // The 16 spare bytes keep their fill; the first of them is checked after the call.
    std::vector<uint8_t> dst(512 * 384 + 16, 0x5A);
    ASSERT_EQ(ImgBinning(h.get(), w, ht, 8, src.data(), dst.data(), BINNING_2x2), 1);
    for (size_t i = 0; i < 512 * 384; ++i) ASSERT_EQ(dst[i], 20) << i;
    EXPECT_EQ(dst[512 * 384], 0x5A);
}

TEST(Binning, SixteenBitAndColourDepths) {
    ImageHandle h;
    // Factor 1 is not a plain copy here: samples are still limited to the depth, 4095 at 12 bits.
    uint16_t s12 = 5000, o12 = 0;
    ASSERT_EQ(ImgBinning(h.get(), 1, 1, 12, &s12, &o12, BINNING_1x1), 1);
    EXPECT_EQ(o12, 4095);
    const uint16_t bgr[3] = {2000, 1023, 900};
    uint16_t o[3] = {};
    // Depth 30 takes three 16-bit words a pixel, each limited to 1023; depth 48 uses the full
    // word, so nothing is cut.
    ASSERT_EQ(ImgBinning(h.get(), 1, 1, 30, bgr, o, BINNING_1x1), 1);
    EXPECT_EQ((std::vector<uint16_t>(o, o + 3)), (std::vector<uint16_t>{1023, 1023, 900}));
    const uint16_t deep[3] = {65535, 1, 40000};
    ASSERT_EQ(ImgBinning(h.get(), 1, 1, 48, deep, o, BINNING_1x1), 1);
    EXPECT_EQ((std::vector<uint16_t>(o, o + 3)), (std::vector<uint16_t>(deep, deep + 3)));
    // 24-bit B, G, R bytes 2x2: each channel on its own.
    const uint8_t px[12] = {10, 100, 200, 20, 100, 200, 30, 100, 200, 40, 100, 200};
    uint8_t o8[3] = {};
    // B: 100 / 2 = 50; G: 400 / 2 = 200; R: 800 / 2 = 400, limited to 255.
    ASSERT_EQ(ImgBinning(h.get(), 2, 2, 24, px, o8, BINNING_2x2), 1);
    EXPECT_EQ((std::vector<uint8_t>(o8, o8 + 3)), (std::vector<uint8_t>{50, 200, 255}));
    // 12-bit words 4x4: quarter of the sum, limited to 4095.
    std::vector<uint16_t> block(16, 1000);
    // 16 x 1000 / 4 = 4000 stays under the limit; 16 x 2000 / 4 = 8000 does not.
    ASSERT_EQ(ImgBinning(h.get(), 4, 4, 12, block.data(), &o12, BINNING_4x4), 1);
    EXPECT_EQ(o12, 4000);
    block.assign(16, 2000);
    ASSERT_EQ(ImgBinning(h.get(), 4, 4, 12, block.data(), &o12, BINNING_4x4), 1);
    EXPECT_EQ(o12, 4095);
}

TEST(Binning, ConversionLayoutsBinWhileTheyConvert) {
    ImageHandle h;
    // A B, G, R source of (0, 0, 255) per pixel.
    std::vector<uint8_t> red(16 * 3, 0);
    for (int p = 0; p < 16; ++p) red[3 * p + 2] = 255;
    struct Case {
        int format, binning;
        std::vector<uint8_t> expected;
    };
    // Grey is weighted from the unlimited channel sums and limited last: with red cut to 255
    // first, every grey case would give 76.
    const Case cases[] = {
        {IMG_FMT_GREY8, BINNING_2x2, {152}},  // 510 red, 0.299 x 510 = 152.49
        {IMG_FMT_GREY8, BINNING_3x3, {228}},  // 9 x 255 / 3 = 765, 0.299 x 765 = 228.7
        {IMG_FMT_GREY8, BINNING_4x4, {255}},  // 1020 red, 305, limited
        {IMG_FMT_BGR24, BINNING_3x3, {0, 0, 255}},
        {IMG_FMT_XRGB32, BINNING_2x2, {0xA5, 255, 0, 0}},
        {IMG_FMT_XRGB32, BINNING_3x3, {0xA5, 255, 0, 0}},
        {IMG_FMT_XRGB32B, BINNING_4x4, {0xA5, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 0xA5 fill is what the XRGB cases expect in their first byte, which the conversion
        // leaves alone.
        std::vector<uint8_t> out(c.expected.size(), 0xA5);
        ASSERT_EQ(ImgConvert8(h.get(), c.format, 0, 0, c.binning, 0, 0, 0, 0, 1, 1, red.data(), out.data(), 8, 1), 1);
        EXPECT_EQ(out, c.expected) << "format " << c.format << " binning " << c.binning;
    }
    // 16-bit 4x4 grey from a 12-bit grey frame: each sample >> 4, sum >> 2.
    std::vector<uint16_t> g(16, 800);
    uint8_t o = 0;
    ASSERT_EQ(
        ImgConvert16(h.get(), IMG_FMT_MONO8, 0, 0, BINNING_4x4, 8, IMG_GAIN_1, 4, 4, 0, 0, 1, 1, g.data(), &o, 12, 0),
        1);
    EXPECT_EQ(o, 200);  // 16 x 50 >> 2
    // 16-bit grey output, 3x3: sum / 3 limited to 2^12 - 1.
    std::vector<uint16_t> g3(9, 1000);
    uint16_t o16 = 0;
    // Source and output are both 12 bits, so no shift applies: 9000 / 3 = 3000, below 4095.
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_MONO16, 0, 0, BINNING_3x3, 12, IMG_GAIN_1, 3, 3, 0, 0, 1, 1, g3.data(),
                           &o16, 12, 0),
              1);
    EXPECT_EQ(o16, 3000);
}
