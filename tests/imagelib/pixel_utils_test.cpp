// The driver's small pixel utilities: Bayer codes of windows and mosaics of
// colour images, the 10- and 12-bit packers of a count of samples, histograms
// and their searches, sums, value checks, image sizes, leap years, the
// millisecond clock and the test raster file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Pixform.h"
#include "imagelib/bayer_mosaic.h"
#include "imagelib/image_bytes.h"
#include "imagelib/packed_samples.h"
#include "imagelib/pixel_statistics.h"
#include "imagelib/raw_test_file.h"
#include "imaging/pixels/mosaic_resize.h"
#include "platform/byte_order.h"
#include "platform/calendar.h"
#include "platform/os_clock.h"
#include "platform/value_checks.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BayerCode, OddRowStepsSwapRowsAndOddColumnsSwapColumns) {
    struct Case {
        uint32_t bayer, rowStep, x0, y0, code;
    };
    constexpr Case kCases[] = {
        {BAYER_GRBG, 0, 1, 1, BAYER_GBRG},  // both swap
        {BAYER_GRBG, 1, 0, 2, BAYER_BGGR},  // 2 / 2 = 1 is odd: the rows swap
        {BAYER_GRBG, 1, 0, 1, BAYER_GRBG},  // 1 / 2 = 0: they do not
        {BAYER_RGGB, 0, 2, 4, BAYER_RGGB},  //
        {BAYER_RGGB, 0, 3, 0, BAYER_GRBG},  // columns alone: R G / G B becomes G R / B G
        // A step whose count would wrap to 0: rows below it keep their code.
        {BAYER_GRBG, 0xFFFFFFFF, 0, 0xFFFFFFFF, BAYER_GRBG},
    };
    for (const Case& c : kCases) EXPECT_EQ(BayerCodeAt(c.bayer, c.rowStep, c.x0, c.y0), c.code) << c.x0 << "," << c.y0;
}

TEST(BayerCode, MosaicTakesTheChannelOfEachPosition) {
    // One 2 x 2 colour image, every pixel B = 1, G = 2, R = 3.
    struct Case {
        int32_t bayer;
        uint8_t mosaic[4];  // (even, even), (even, odd), (odd, even), (odd, odd)
    };
    constexpr Case kCases[] = {
        {BAYER_GRBG, {2, 3, 1, 2}}, {BAYER_BGGR, {1, 2, 2, 3}}, {BAYER_RGGB, {3, 2, 2, 1}},
        {BAYER_GBRG, {2, 1, 3, 2}}, {7, {1, 1, 1, 1}},
    };
    const uint8_t bgr[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    const uint16_t bgr16[12] = {100, 200, 300, 100, 200, 300, 100, 200, 300, 100, 200, 300};
    for (const Case& c : kCases) {
        uint8_t mosaic[4] = {};
        RGBToBayer(2, 2, 24, c.bayer, bgr, mosaic);
        uint16_t mosaic16[4] = {};
        RGBToBayer(2, 2, 30, c.bayer, reinterpret_cast<const uint8_t*>(bgr16), reinterpret_cast<uint8_t*>(mosaic16));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(mosaic[i], c.mosaic[i]) << "code " << c.bayer << " position " << i;
            EXPECT_EQ(mosaic16[i], 100 * c.mosaic[i]) << "code " << c.bayer << " position " << i;
        }
    }
}

TEST(SamplePackers, TenAndTwelveBitGroupsLeastSignificantBitFirst) {
    const uint16_t first[] = {0x3FF, 0, 0, 0}, last[] = {0, 0, 0, 0x3FF}, pair[] = {0xABC, 0x123};
    uint8_t out[5] = {};
    Pack10BitData(out, first, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0xFF, 0x03, 0, 0, 0}));
    Pack10BitData(out, last, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0, 0, 0, 0xC0, 0xFF}));
    Pack12BitData(out, pair, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xBC, 0x3A, 0x12}));
}

TEST(SamplePackers, ReadOnlyTheCountAndPadTheLastGroupWithZeros) {
    // The samples after the count are set: none of their bits may show.
    const std::vector<uint16_t> tens = {0x3FF, 0, 0, 0, 0x3FF, 0x3FF, 0x3FF, 0x3FF};
    std::vector<uint8_t> out(10, 0xEE);
    Pack10BitData(out.data(), tens.data(), 5);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x03, 0, 0, 0, 0xFF, 0x03, 0, 0, 0}));
    const std::vector<uint16_t> twelves = {0xABC, 0x123, 0xABC, 0xFFF};
    std::vector<uint8_t> out12(6, 0xEE);
    Pack12BitData(out12.data(), twelves.data(), 3);
    EXPECT_EQ(out12, (std::vector<uint8_t>{0xBC, 0x3A, 0x12, 0xBC, 0x0A, 0x00}));
    // Exactly the count in the source: the sanitizer tree sees any read past it.
    const std::vector<uint16_t> three = {1, 2, 3};
    std::vector<uint8_t> packed(5, 0xEE);
    Pack10BitData(packed.data(), three.data(), 3);
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x01, 0x08, 0x30, 0x00, 0x00}));
    Pack10BitData(packed.data(), three.data(), 0);  // nothing to pack: nothing written
    EXPECT_EQ(packed[0], 0x01);
}

TEST(Histograms, CountEverySampleAndTopValuesInTheTopBin) {
    const uint8_t bytes[] = {0, 5, 5, 255};
    std::vector<uint32_t> hist(256, 9);
    Histogram(bytes, 4, hist.data(), 256, 1);
    EXPECT_EQ(hist[0], 1u);
    EXPECT_EQ(hist[5], 2u);
    EXPECT_EQ(hist[255], 1u);
    EXPECT_EQ(hist[1], 0u);
    Histogram(bytes, 2, hist.data(), 256, 0);  // not cleared: added to what is there
    EXPECT_EQ(hist[0], 2u);
    EXPECT_EQ(hist[5], 3u);
    // Words into 1024 bins: an average of 1024 or more (and 65535, a negative one) counts in bin 1023.
    const uint16_t words[] = {3, 1023, 1024, 4000, 65535};
    std::vector<uint32_t> bins(1024 + 4, 77);  // the four past the histogram must stay
    Histogram(reinterpret_cast<const uint8_t*>(words), 5, bins.data(), 1024, 1);
    EXPECT_EQ(bins[3], 1u);
    EXPECT_EQ(bins[1023], 4u);
    for (size_t i = 1024; i < bins.size(); ++i) EXPECT_EQ(bins[i], 77u);
}

TEST(Histograms, ColourCountsEachBayerPhaseApart) {
    // 4 x 2 mosaic of words: phase 0 values 1, phase 1 values 2, phase 2 value 3, phase 3 value 2000.
    const uint16_t mosaic[] = {1, 2, 1, 2, 3, 2000, 3, 2000};
    std::vector<uint32_t> h[4];
    for (auto& v : h) v.assign(1024, 5);
    HistogramColor(reinterpret_cast<const uint8_t*>(mosaic), 4, 2, h[0].data(), h[1].data(), h[2].data(), h[3].data(),
                   1024, 1);
    EXPECT_EQ(h[0][1], 2u);
    EXPECT_EQ(h[1][2], 2u);
    EXPECT_EQ(h[2][3], 2u);
    EXPECT_EQ(h[3][1023], 2u);
    EXPECT_EQ(h[0][2], 0u);
    uint32_t sums[4] = {};
    AverageValuesColor(mosaic, 4, 2, sums[0], sums[1], sums[2], sums[3]);
    EXPECT_EQ(sums[0], 2u);
    EXPECT_EQ(sums[1], 4u);
    EXPECT_EQ(sums[2], 6u);
    EXPECT_EQ(sums[3], 4000u);
    EXPECT_EQ(AverageValue(mosaic, 8), 4012u);
}

TEST(Histograms, SearchesWalkDownFromTheTop) {
    const uint32_t hist[] = {5, 5, 5, 100};
    EXPECT_EQ(FindCumulative(hist, 4, 7), 1);    // 5 + 5 exceeds 7; the top bin is not counted
    EXPECT_EQ(FindCumulative(hist, 4, 20), -1);  // 15 never exceeds 20
    EXPECT_EQ(FindCumulative(hist, 4, 4), 2);    // the first bin walked alone exceeds it
    EXPECT_EQ(FindCumulative(hist, 1, 0), -1);   // fewer than 2 bins: bins - 2
    EXPECT_EQ(FindCumulative(hist, 0, 0), -2);
    EXPECT_EQ(FindRealMax(hist, 4, 100), 3);
    EXPECT_EQ(FindRealMax(hist, 4, 101), 2);
    EXPECT_EQ(FindRealMax(hist, 4, 109), 1);
}

TEST(ValueChecks, OutOfRangeValuesAreSetToTheNearestBound) {
    uint32_t v = 5;
    EXPECT_EQ(ValidateRange(v, 10, 20), 0);
    EXPECT_EQ(v, 10u);
    v = 21;
    EXPECT_EQ(ValidateRange(v, 10, 20), 0);
    EXPECT_EQ(v, 20u);
    v = 20;
    EXPECT_EQ(ValidateRange(v, 10, 20), 1);
    EXPECT_EQ(v, 20u);
    EXPECT_EQ(ValidateValue(v, 20), 1);
    EXPECT_EQ(ValidateValue(v, 3), 0);
    EXPECT_EQ(v, 3u);
}

TEST(SmallHelpers, ImageBytesAndLeapYears) {
    EXPECT_EQ(GetImageSizeBytes(5, 100), 100u);
    EXPECT_EQ(GetImageSizeBytes(7, 100), 600u);
    EXPECT_EQ(LeapYearCount(2000), 485);
    EXPECT_EQ(IsLeapYear(1900), 0);
    EXPECT_EQ(IsLeapYear(2000), 1);
}

TEST(SmallHelpers, MillisecondClockDifferencesWrap) {
    const uint32_t start = msTime();
    EXPECT_LT(msTimeDiff(start), 60000u);
    // A start ahead of the clock wraps to a difference near 2^32.
    EXPECT_GT(msTimeDiff(msTime() + 1000), 0xFFFF0000u);
}

TEST(RawTestFile, HeaderThenThePixelsOfTheDepth) {
    qvtest::TempDir dir;
    struct Case {
        int32_t bits;
        size_t pixelBytes;  // of a 3 x 2 image
    };
    constexpr Case kCases[] = {{8, 6}, {10, 12}, {24, 18}, {48, 36}};
    std::vector<uint8_t> pixels(36);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    for (const Case& c : kCases) {
        const std::string path = dir.Path("raster" + std::to_string(c.bits));
        SaveRawDataForTest(path.c_str(), pixels.data(), 3, 2, c.bits);
        const std::string file = qvtest::ReadFile(path);
        ASSERT_EQ(file.size(), 288 + c.pixelBytes) << c.bits;
        const auto* b = reinterpret_cast<const uint8_t*>(file.data());
        EXPECT_EQ(std::string(file.data(), 8), std::string("ORV-MRF\0", 8));
        EXPECT_EQ(LoadLE32(b + 8), 0u);
        EXPECT_EQ(LoadLE32(b + 12), 276u);
        EXPECT_EQ(LoadLE32(b + 16), 1u);
        EXPECT_EQ(LoadLE32(b + 20), 3u);
        EXPECT_EQ(LoadLE32(b + 24), 2u);
        EXPECT_EQ(LoadLE32(b + 28), static_cast<uint32_t>(c.bits));
        for (int i = 32; i < 288; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
        EXPECT_EQ(std::memcmp(b + 288, pixels.data(), c.pixelBytes), 0);
    }
    // A file that cannot be created: nothing happens.
    SaveRawDataForTest(dir.Path("no/such/folder").c_str(), pixels.data(), 3, 2, 8);
}

TEST(MosaicResize, MosaicKeepsEachColourInItsPlace) {
    HIMG image = nullptr;
    ASSERT_EQ(ImgOpen(&image), 1);
    // A flat scene in R G / G B (code 2) at 16 x 16 (R 40, G 120, B 200), shrunk to 8 x 8.
    constexpr int32_t kFrom = 16, kTo = 8;
    const uint8_t kValue[4] = {40, 120, 120, 200};
    std::vector<uint8_t> src(3 * kFrom * kFrom), dst(3 * kFrom * kFrom);
    for (int32_t y = 0; y < kFrom; ++y)
        for (int32_t x = 0; x < kFrom; ++x) src[size_t(y * kFrom + x)] = kValue[(y & 1) * 2 + (x & 1)];
    ResizeMosaic(image, 1, kFrom, kFrom, kTo, kTo, 8, BAYER_RGGB, src.data(), dst.data());
    constexpr int kSlack = 8;  // demosaic and resize round
    for (int32_t y = 2; y < kTo - 2; ++y)
        for (int32_t x = 2; x < kTo - 2; ++x)
            EXPECT_NEAR(dst[size_t(y * kTo + x)], kValue[(y & 1) * 2 + (x & 1)], kSlack) << x << ", " << y;
    ImgClose(image);
}

}  // namespace
