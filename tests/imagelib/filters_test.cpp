// The library's filters through ImgGaussian, ImgSharpen, ImgDNR and ImgTNK, on
// small images worked out by hand.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

// A w x h image of `value` with one pixel (row r, column c) set to `spot`.
template <class T>
std::vector<T> Spot(int w, int h, T value, int r, int c, T spot, int samplesPerPixel = 1) {
    std::vector<T> img(static_cast<size_t>(w) * h * samplesPerPixel, value);
    for (int k = 0; k < samplesPerPixel; ++k) img[(static_cast<size_t>(r) * w + c) * samplesPerPixel + k] = spot;
    return img;
}

}  // namespace

TEST(Gaussian, IsolatedBrightPixelSpreadsByTheCentreWeightOfTheStrength) {
    // 255 on 0: the centre becomes 255 c / (c + 8), each neighbour 255 / (c + 8).
    struct Case {
        int strength, centre, neighbour;
    };
    const Case cases[] = {
        {1, 85, 21}, {0, 85, 21}, {2, 69, 23}, {3, 69, 23},   {4, 51, 25},
        {5, 51, 25}, {6, 28, 28}, {8, 28, 28}, {-7, 170, 10}, {9, 28, 28},  // above 8: the lightest weight
    };
    ImageHandle h;
    for (const Case& c : cases) {
        const auto src = Spot<uint8_t>(5, 5, 0, 2, 2, 255);
        std::vector<uint8_t> dst(25, 0x77);
        EXPECT_EQ(ImgGaussian(h.get(), src.data(), dst.data(), 5, 5, 8, c.strength), 1);
        EXPECT_EQ(dst[2 * 5 + 2], c.centre) << "strength " << c.strength;
        for (int r = 1; r <= 3; ++r)
            for (int col = 1; col <= 3; ++col)
                if (r != 2 || col != 2) {
                    EXPECT_EQ(dst[r * 5 + col], c.neighbour) << "strength " << c.strength;
                }
        // The outer rows and columns keep what they held.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(dst[i], 0x77);
            EXPECT_EQ(dst[20 + i], 0x77);
            EXPECT_EQ(dst[i * 5], 0x77);
            EXPECT_EQ(dst[i * 5 + 4], 0x77);
        }
    }
}

// A depth of no layout (none, or beyond three 16-bit samples) writes nothing.
TEST(Filters, DepthsWithoutALayoutWriteNothing) {
    ImageHandle h;
    const auto src = Spot<uint16_t>(5, 5, 100, 2, 2, 300, 3);
    for (const int bpp : {0, -1, -48, INT32_MIN, 49, 64, 189, 1000, INT32_MAX}) {
        std::vector<uint16_t> dst(src.size(), 0xA5A5);
        EXPECT_EQ(ImgGaussian(h.get(), src.data(), dst.data(), 5, 5, bpp, 1), 1);
        EXPECT_EQ(ImgSharpen(h.get(), 5, 5, bpp, src.data(), dst.data(), 7, INT32_MIN), 1);
        EXPECT_EQ(dst, std::vector<uint16_t>(src.size(), 0xA5A5)) << "bpp " << bpp;
    }
}

TEST(Gaussian, DeepAndColourLayouts) {
    ImageHandle h;
    // 12-bit words: 4095 x 4 / 12 and 4095 / 12.
    const auto grey = Spot<uint16_t>(3, 3, 0, 1, 1, 4095);
    std::vector<uint16_t> out(9, 0);
    ImgGaussian(h.get(), grey.data(), out.data(), 3, 3, 12, 1);
    EXPECT_EQ(out[4], 1365);
    // B, G, R bytes: only the blue channel is bright, each channel smooths alone.
    std::vector<uint8_t> bgr(27, 0);
    bgr[3 * 4] = 255;
    std::vector<uint8_t> bgrOut(27, 0);
    ImgGaussian(h.get(), bgr.data(), bgrOut.data(), 3, 3, 24, 1);
    EXPECT_EQ(bgrOut[3 * 4], 85);
    EXPECT_EQ(bgrOut[3 * 4 + 1], 0);
    EXPECT_EQ(bgrOut[3 * 4 + 2], 0);
    // Samples beyond a 10-bit depth are limited to its maximum.
    const std::vector<uint16_t> high(9, 2000);
    ImgGaussian(h.get(), high.data(), out.data(), 3, 3, 10, 1);
    EXPECT_EQ(out[4], 1023);
    // Fewer than three rows: nothing is written.
    std::vector<uint8_t> thin(8, 9), thinOut(8, 0x77);
    ImgGaussian(h.get(), thin.data(), thinOut.data(), 4, 2, 8, 1);
    EXPECT_EQ(thinOut, std::vector<uint8_t>(8, 0x77));
}

TEST(Sharpen, GreyBytesWithGainAndCoring) {
    // Flat 100 with a centre of 110 (Laplacian 80, t 20; each neighbour sees
    // -10, t -3), or a centre of 250 whose response is limited to 127.
    struct Case {
        int strength, threshold, centreIn, centre, neighbour;
    };
    const Case cases[] = {
        {4, 0, 110, 130, 97},     // gain 4: +20, -3
        {7, 0, 110, 150, 94},     // gain 8: +40, -6
        {9, 0, 110, 150, 94},     // above 7: as 7
        {0, 0, 110, 110, 100},    // gain 0: the copy
        {-1, 0, 110, 110, 100},   // below 0: as 0
        {4, 255, 110, 110, 100},  // coring 127 takes every response
        {4, 40, 110, 110, 100},   // coring 20 takes the centre's 20 and the neighbours' 3
        {4, 10, 110, 125, 100},   // coring 5: 20 - 5 at the centre, nothing at the neighbours
        {4, 0, 250, 255, 62},     // 250 + 127 limited to 255; neighbours see -150, t -38
    };
    ImageHandle h;
    for (const Case& c : cases) {
        const auto src = Spot<uint8_t>(5, 5, 100, 2, 2, static_cast<uint8_t>(c.centreIn));
        std::vector<uint8_t> dst(25, 0);
        EXPECT_EQ(ImgSharpen(h.get(), 5, 5, 8, src.data(), dst.data(), c.strength, c.threshold), 1);
        EXPECT_EQ(dst[12], c.centre) << "strength " << c.strength << " threshold " << c.threshold;
        EXPECT_EQ(dst[7], c.neighbour) << "strength " << c.strength << " threshold " << c.threshold;
        EXPECT_EQ(dst[0], 100);  // the outer pixels keep the copy
    }
}

TEST(Sharpen, DeepGreyAndColour) {
    ImageHandle h;
    // 12-bit grey, flat 1000 with a centre of 1100: t 200, gain 4 adds 200; a
    // threshold of 2 cores (2 x 4095) >> 9 = 15.
    const auto grey = Spot<uint16_t>(3, 3, 1000, 1, 1, 1100);
    std::vector<uint16_t> out(9, 0);
    ImgSharpen(h.get(), 3, 3, 12, grey.data(), out.data(), 4, 0);
    EXPECT_EQ(out[4], 1300);
    ImgSharpen(h.get(), 3, 3, 12, grey.data(), out.data(), 4, 2);
    EXPECT_EQ(out[4], 1285);
    EXPECT_EQ(out[0], 1000);

    // B, G, R bytes, flat 100 with a centre of 110 in all three: brightness 110
    // against 100, Laplacian 80, m = 10, offset +10; a neighbour sees -10, m = -2.
    const auto bgr = Spot<uint8_t>(3, 3, 100, 1, 1, 110, 3);
    std::vector<uint8_t> bgrOut(27, 0);
    ImgSharpen(h.get(), 3, 3, 24, bgr.data(), bgrOut.data(), 4, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bgrOut[12 + k], 120);
    const auto bgr5 = Spot<uint8_t>(5, 5, 100, 2, 2, 110, 3);
    std::vector<uint8_t> bgr5Out(75, 0);
    ImgSharpen(h.get(), 5, 5, 24, bgr5.data(), bgr5Out.data(), 4, 0);
    EXPECT_EQ(bgr5Out[3 * 7], 98);

    // B, G, R words at 16 bits a channel: +100 at the centre; a threshold of 5
    // cores (5 x 65535) >> 9 = 639, more than the response.
    const auto wide = Spot<uint16_t>(3, 3, 1000, 1, 1, 1100, 3);
    std::vector<uint16_t> wideOut(27, 0);
    ImgSharpen(h.get(), 3, 3, 48, wide.data(), wideOut.data(), 4, 0);
    EXPECT_EQ(wideOut[12], 1200);
    ImgSharpen(h.get(), 3, 3, 48, wide.data(), wideOut.data(), 4, 5);
    EXPECT_EQ(wideOut[12], 1100);
}

TEST(Sharpen, DepthsBelowEightAreGreyWords) {
    // bpp 4: one 16-bit word a pixel (maximum 15, half 7), not three. Flat 10
    // with a centre of 12: t = (96 - 80) >> 2 = 4, gain 4 adds 4, limited to 15.
    const auto grey = Spot<uint16_t>(3, 3, 10, 1, 1, 12);
    std::vector<uint16_t> out(9, 0);
    ImageHandle h;
    ImgSharpen(h.get(), 3, 3, 4, grey.data(), out.data(), 4, 0);
    EXPECT_EQ(out[4], 15);
    EXPECT_EQ(out[0], 10);
}

TEST(Sharpen, ThresholdsFarOutsideTheRangeSharpenEveryPixelByHalfTheRangeOrNone) {
    // Flat b with a centre c in a 7 x 7 image, strength 7 (gain 8). A coring
    // far below 0 leaves every response above 0 and times 8 above half the
    // range: the centre moves up by half, its neighbours (negative Laplacian)
    // and the flat pixels (Laplacian 0, not above it) down by half, limited.
    // -1074791425 x 1023 >> 9 kept in 32 bits is -2^31: the 10-bit coring.
    struct Case {
        int bpp, threshold;
        uint16_t flat, centreIn, centre, neighbour, far;
    };
    const Case cases[] = {
        {8, INT32_MIN, 100, 200, 255, 0, 0},      // half 127
        {8, INT32_MAX, 100, 200, 200, 100, 100},  // a coring above the range changes nothing
        {24, INT32_MIN, 100, 200, 255, 0, 0},     // B, G, R bytes, the same brightness
        {10, -1074791425, 300, 600, 1023, 0, 0},  // half 511
        {30, -1074791425, 300, 600, 1023, 0, 0},  // B, G, R words of 10 bits
    };
    ImageHandle h;
    for (const Case& c : cases) {
        const int samples = c.bpp > 16 ? 3 : 1;
        const bool bytes = c.bpp == 8 || c.bpp == 24;
        const auto src16 = Spot<uint16_t>(7, 7, c.flat, 3, 3, c.centreIn, samples);
        const std::vector<uint8_t> src8(src16.begin(), src16.end());
        std::vector<uint16_t> out16(src16.size(), 0);
        std::vector<uint8_t> out8(src16.size(), 0);
        EXPECT_EQ(ImgSharpen(h.get(), 7, 7, c.bpp, bytes ? static_cast<const void*>(src8.data()) : src16.data(),
                             bytes ? static_cast<void*>(out8.data()) : out16.data(), 7, c.threshold),
                  1);
        auto at = [&](int r, int col) {
            const size_t i = (static_cast<size_t>(r) * 7 + col) * samples;
            return bytes ? uint16_t{out8[i]} : out16[i];
        };
        const std::string what = "bpp " + std::to_string(c.bpp) + " threshold " + std::to_string(c.threshold);
        EXPECT_EQ(at(3, 3), c.centre) << what;
        EXPECT_EQ(at(2, 3), c.neighbour) << what;
        EXPECT_EQ(at(1, 1), c.far) << what;
        EXPECT_EQ(at(0, 0), c.flat) << what;  // the outer pixels keep the copy
    }
}

TEST(Sharpen, FlatImageIsUnchanged) {
    ImageHandle h;
    const std::vector<uint8_t> flat(7 * 6, 77);
    std::vector<uint8_t> out(flat.size(), 0);
    ImgSharpen(h.get(), 7, 6, 8, flat.data(), out.data(), 7, 0);
    EXPECT_EQ(out, flat);
}

TEST(Denoise, WeightsNeighboursByTheirDifference) {
    ImageHandle h;
    // Centre 100 among eight of 110, sigma 1000: weight trunc(e^-0.1 x 10000)
    // = 9048 each, 10000 for the centre: (1000000 + 8 x 110 x 9048) / 82384 = 108.
    const auto src = Spot<uint8_t>(3, 3, 110, 1, 1, 100);
    std::vector<uint8_t> out(9, 0);
    EXPECT_EQ(ImgDNR(h.get(), 3, 3, 8, src.data(), out.data(), 0, 1000), 1);
    EXPECT_EQ(out[4], 108);
    EXPECT_EQ(out[0], 110);
    // 16-bit samples further apart than the table reaches weigh nothing: the
    // centre keeps its value whatever the sigma.
    const auto deep = Spot<uint16_t>(3, 3, 5000, 1, 1, 0);
    std::vector<uint16_t> deepOut(9, 1);
    ImgDNR(h.get(), 3, 3, 16, deep.data(), deepOut.data(), 0, 2000000000);
    EXPECT_EQ(deepOut[4], 0);
}

TEST(Denoise, FlatImagesAndBorders) {
    ImageHandle h;
    const std::vector<uint16_t> flat(9 * 8, 3000);
    std::vector<uint16_t> flatOut(flat.size(), 0);
    ImgDNR(h.get(), 9, 8, 12, flat.data(), flatOut.data(), 1, 50);
    EXPECT_EQ(flatOut, flat);
    // The border a filter cannot reach keeps the source: two pixels on a mosaic,
    // one otherwise.
    const int w = 10, ht = 9;
    const auto src = RandomSamples<uint8_t>(static_cast<size_t>(w) * ht, 255, 5);
    for (int mosaic : {0, 1}) {
        std::vector<uint8_t> out(src.size(), 0);
        ImgDNR(h.get(), w, ht, 8, src.data(), out.data(), mosaic, 100000);
        const int border = mosaic ? 2 : 1;
        int changed = 0;
        for (int r = 0; r < ht; ++r)
            for (int c = 0; c < w; ++c) {
                const size_t i = static_cast<size_t>(r) * w + c;
                const bool edge = r < border || c < border || r >= ht - border || c >= w - border;
                if (edge)
                    EXPECT_EQ(out[i], src[i]) << r << "," << c << " mosaic " << mosaic;
                else
                    changed += out[i] != src[i];
            }
        EXPECT_GT(changed, 0) << "mosaic " << mosaic;
    }
    // A sigma of 0 or below copies the frame.
    std::vector<uint8_t> copy(src.size(), 0);
    ImgDNR(h.get(), w, ht, 8, src.data(), copy.data(), 0, 0);
    EXPECT_EQ(copy, src);
}

TEST(Denoise, TemporalFramesByRadius) {
    // One pixel in nine frames: the current 100, its neighbours 110 (weight
    // 9048 at sigma 1000), the next ones out 120 (e^-0.4: 6703), the rest 0
    // (e^-10: weight 0).
    const uint8_t f[9] = {0, 0, 120, 110, 100, 110, 120, 0, 0};
    struct Case {
        int radius, out;
    };
    const Case cases[] = {
        {0, 100},  // the current frame alone
        {1, 106},  // (100 x 10000 + 2 x 110 x 9048) / 28096
        {2, 110},  // (2990560 + 2 x 120 x 6703) / 41502
        {3, 110},  // the zeros weigh nothing
        {4, 110}, {9, 110},
    };
    ImageHandle h;
    for (const Case& c : cases) {
        uint8_t out = 0;
        EXPECT_EQ(ImgTNK(h.get(), 1, 1, 8, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &out,
                         c.radius, 1000),
                  1);
        EXPECT_EQ(out, c.out) << "radius " << c.radius;
    }
}
