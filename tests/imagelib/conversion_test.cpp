// Grey paths, gain and table modes, and the output formats from B, G, R sources.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

std::vector<uint8_t> Mono8From16(HIMG h, int gain, int bits, int binning, int w, int ht,
                                 const std::vector<uint16_t>& src) {
    const int f = binning + 1;
    std::vector<uint8_t> out(static_cast<size_t>(w / f) * (ht / f), 0x5A);
    EXPECT_EQ(ImgConvert16(h, IMG_FMT_MONO8, 0, 0, binning, 8, gain, w, ht, 0, 0, w / f, ht / f, src.data(), out.data(),
                           bits, 0),
              1);
    return out;
}

}  // namespace

TEST(GreyConversion, GainModesShiftAndLimitTwelveBitSamples) {
    ImageHandle h;
    const std::vector<uint16_t> src = {4095, 16, 1020, 1019, 0, 2048};
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_1, 12, BINNING_1x1, 6, 1, src),
              (std::vector<uint8_t>{255, 1, 63, 63, 0, 128}));
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_2, 12, BINNING_1x1, 6, 1, src),
              (std::vector<uint8_t>{255, 2, 127, 127, 0, 255}));
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_4, 12, BINNING_1x1, 6, 1, src),
              (std::vector<uint8_t>{255, 4, 255, 254, 0, 255}));
}

TEST(GreyConversion, BinningSumsAndLimits) {
    ImageHandle h;
    // 8-bit 2x2: four samples of 200 sum to 400, halved and limited: 255, not 200.
    std::vector<uint8_t> s8 = {200, 200, 10, 20, 200, 200, 30, 40};
    std::vector<uint8_t> d8(2, 0);
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_MONO8, 0, 0, BINNING_2x2, 4, 2, 0, 0, 2, 1, s8.data(), d8.data(), 8, 0), 1);
    EXPECT_EQ(d8, (std::vector<uint8_t>{255, 50}));
    // 12-bit to 8-bit 3x3 with gain 1: each sample >> 4 first, then sum / 3.
    std::vector<uint16_t> s16(9, 4095);
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_1, 12, BINNING_3x3, 3, 3, s16), (std::vector<uint8_t>{255}));
    std::vector<uint16_t> small(9, 160);  // 10 each after the shift: 90 / 3 = 30
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_1, 12, BINNING_3x3, 3, 3, small), (std::vector<uint8_t>{30}));
}

TEST(GreyConversion, SixteenBitGreyShiftsOneBitLessAtNineBitsWithAGainCode) {
    ImageHandle h;
    const std::vector<uint16_t> src = {4095, 1000};
    std::vector<uint16_t> out(2);
    ASSERT_EQ(
        ImgConvert16(h.get(), IMG_FMT_MONO16, 0, 0, 0, 9, IMG_GAIN_1, 2, 1, 0, 0, 2, 1, src.data(), out.data(), 12, 0),
        1);
    EXPECT_EQ(out, (std::vector<uint16_t>{511, 125}));
    ASSERT_EQ(
        ImgConvert16(h.get(), IMG_FMT_MONO16, 0, 0, 0, 9, IMG_GAIN_2, 2, 1, 0, 0, 2, 1, src.data(), out.data(), 12, 0),
        1);
    EXPECT_EQ(out, (std::vector<uint16_t>{511, 250}));
    ASSERT_EQ(
        ImgConvert16(h.get(), IMG_FMT_MONO16, 0, 0, 0, 10, IMG_GAIN_2, 2, 1, 0, 0, 2, 1, src.data(), out.data(), 12, 0),
        1);
    EXPECT_EQ(out, (std::vector<uint16_t>{1023, 250}));
}

TEST(GreyConversion, UserTableWithTwelveBitSamplesReadsEveryFourthEntry) {
    ImageHandle h;
    std::vector<uint16_t> lut(4096);
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint16_t>(i % 7);
    ASSERT_EQ(ImgLoadLookupTable(h.get(), lut.data(), 4096), 1);
    // Sample s reads table entry (s >> 2) << 2.
    const std::vector<uint16_t> src = {0, 4, 8, 7, 4095};
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_USER_LUT, 12, BINNING_1x1, 5, 1, src),
              (std::vector<uint8_t>{0, 4, 1, 4, 4092 % 7}));
}

TEST(GreyConversion, CurveModesUseThePredefinedCurves) {
    ImageHandle h;
    // IMG_GAIN_CURVE2 is tone curve 2 from 10 to 8 bits: entries 100 -> 23, 500 -> 156.
    const std::vector<uint16_t> src = {0, 100, 500, 1023};
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_CURVE2, 10, BINNING_1x1, 4, 1, src),
              (std::vector<uint8_t>{0, 23, 156, 255}));
    // Curve 7 and codes above the user table are the straight line.
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_CURVE7, 10, BINNING_1x1, 4, 1, src),
              (std::vector<uint8_t>{0, 25, 125, 255}));
    EXPECT_EQ(Mono8From16(h.get(), 42, 10, BINNING_1x1, 4, 1, src), (std::vector<uint8_t>{0, 25, 125, 255}));
}

TEST(GreyConversion, SamplesBeyondTheirBitsStayInsideTheTable) {
    ImageHandle h;
    const std::vector<uint16_t> src = {65535, 9000};
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_CURVE7, 12, BINNING_1x1, 2, 1, src), (std::vector<uint8_t>{255, 255}));
    // Fewer than 10 source bits: samples are scaled up to the table's 10 bits.
    const std::vector<uint16_t> nine = {511, 256};
    EXPECT_EQ(Mono8From16(h.get(), IMG_GAIN_CURVE7, 9, BINNING_1x1, 2, 1, nine), (std::vector<uint8_t>{255, 128}));
}

TEST(ColourConversion, XrgbLeavesTheFirstByteOfEveryPixelUntouched) {
    ImageHandle h;
    const std::vector<uint8_t> bgr = {10, 20, 30, 40, 50, 60};
    for (int fmt : {IMG_FMT_XRGB32, IMG_FMT_XRGB32B}) {
        std::vector<uint8_t> out(8, 0xA5);
        ASSERT_EQ(ImgConvert8(h.get(), fmt, 0, 0, 0, 0, 0, 0, 0, 2, 1, bgr.data(), out.data(), 8, 1), 1);
        EXPECT_EQ(out, (std::vector<uint8_t>{0xA5, 30, 20, 10, 0xA5, 60, 50, 40}));
    }
    // 16-bit source, 8-bit channels, 2x2: channel sums halved and limited.
    std::vector<uint16_t> bgr16(4 * 3);
    for (int p = 0; p < 4; ++p) {
        bgr16[3 * p] = 1600;      // B: 100 after >> 4, 4 x 100 >> 1 = 200
        bgr16[3 * p + 1] = 4000;  // G: 250, limited to 255
        bgr16[3 * p + 2] = 16;    // R: 1, 4 >> 1 = 2
    }
    std::vector<uint8_t> out(4, 0xA5);
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_XRGB32, 0, 0, BINNING_2x2, 24, IMG_GAIN_1, 0, 0, 0, 0, 1, 1, bgr16.data(),
                           out.data(), 12, 1),
              1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xA5, 2, 255, 200}));
}

TEST(ColourConversion, Bgr48WithTenBitSamplesAndThirtyOutputBitsCopies) {
    ImageHandle h;
    const std::vector<uint16_t> src = {0, 1, 1023, 512, 77, 1000};
    std::vector<uint16_t> out(6, 0xEEEE);
    ASSERT_EQ(
        ImgConvert16(h.get(), IMG_FMT_BGR48, 0, 0, 0, 30, IMG_GAIN_1, 0, 0, 0, 0, 2, 1, src.data(), out.data(), 10, 1),
        1);
    EXPECT_EQ(out, src);
    // Twelve-bit samples down to 10-bit channels; a table mode keeps the shift (no table).
    const std::vector<uint16_t> twelve = {4095, 4, 2000};
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_BGR48, 0, 0, 0, 30, IMG_GAIN_USER_LUT, 0, 0, 0, 0, 1, 1, twelve.data(),
                           out.data(), 12, 1),
              1);
    EXPECT_EQ((std::vector<uint16_t>(out.begin(), out.begin() + 3)), (std::vector<uint16_t>{1023, 1, 500}));
}

TEST(ColourConversion, GreyIsTruncatedLuminance) {
    ImageHandle h;
    // 0.299 x 255 = 76.245; 0.587 x 255 = 149.685; 0.114 x 255 = 29.07.
    const std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 100, 100, 100, 16, 16, 16};
    std::vector<uint8_t> out(5);
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_GREY8, 0, 0, 0, 0, 0, 0, 0, 5, 1, bgr.data(), out.data(), 8, 1), 1);
    // Equal channels of 16 sum to just below 16 in double precision and truncate to 15.
    EXPECT_EQ(out, (std::vector<uint8_t>{76, 149, 29, 100, 15}));
    // 2x2 from (0, 0, 255): channel sums halved unlimited, 510 red, 0.299 x 510 = 152.49.
    std::vector<uint8_t> red(4 * 3, 0);
    for (int p = 0; p < 4; ++p) red[3 * p + 2] = 255;
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_GREY8, 0, 0, BINNING_2x2, 0, 0, 0, 0, 1, 1, red.data(), out.data(), 8, 1),
              1);
    EXPECT_EQ(out[0], 152);
    // 16-bit grey from 12-bit channels to 12 output bits.
    const std::vector<uint16_t> grey12 = {4095, 4095, 4095, 4094, 4094, 4094};
    std::vector<uint16_t> g16(2);
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_GREY16, 0, 0, 0, 12, IMG_GAIN_1, 0, 0, 0, 0, 2, 1, grey12.data(),
                           g16.data(), 12, 1),
              1);
    EXPECT_EQ(g16, (std::vector<uint16_t>{4095, 4093}));  // 4094 lands just below itself
}

TEST(ColourConversion, OriginMovesOnlyTheMonoRegionOfAColourSource) {
    ImageHandle h;
    std::vector<uint8_t> src(4 * 4 * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> a(3 * 4), b(3 * 4);
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, 0, 0, 0, 4, 4, 0, 0, 2, 2, src.data(), a.data(), 8, 1), 1);
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, 0, 0, 0, 4, 4, 1, 1, 2, 2, src.data(), b.data(), 8, 1), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, (std::vector<uint8_t>(src.begin(), src.begin() + 12)));  // rows of out width pixels
    // IMG_FMT_MONO8 reads the samples as grey, region at (x0, y0) of a frame width pixels wide.
    std::vector<uint8_t> g(2);
    ASSERT_EQ(ImgConvert8(h.get(), IMG_FMT_MONO8, 0, 0, 0, 12, 4, 5, 2, 2, 1, src.data(), g.data(), 8, 1), 1);
    EXPECT_EQ(g, (std::vector<uint8_t>{29, 30}));
}
