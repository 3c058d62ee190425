// Regions away from the frame's origin: converting a region of a frame gives
// what converting a copy of that region gives, with the Bayer phase the
// region's origin implies, for every algorithm, binning and odd sizes.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

// The Bayer code of a copy of the region: frame phase shifted by the origin.
int CodeOfCopy(int bayer, int ox, int oy) { return (bayer ^ (oy & 1) ^ ((ox & 1) << 1)) & 3; }

// Packs the region into rows of exactly w samples, so the result can be passed as a frame of its
// own. Origin and size are in source samples and must lie inside the frame, since nothing here
// checks them.
template <class T>
std::vector<T> CopyRegion(const std::vector<T>& frame, int frameW, int ox, int oy, int w, int h) {
    std::vector<T> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        std::memcpy(&out[static_cast<size_t>(r) * w], &frame[static_cast<size_t>(oy + r) * frameW + ox], w * sizeof(T));
    return out;
}

// Origin and size count output pixels, so the tests scale them by the binning factor. algorithm
// may carry a second value from bit 8 up, as in 60 << 8.
struct RegionCase {
    int algorithm, binning, format, x0, y0, outW, outH;
};

// Scaled by its factor, each case must fit the 38 x 29 frame: the 3x3 one spans (1 + 5) x 3 = 18
// columns and (2 + 3) x 3 = 15 rows.
constexpr RegionCase kCases[] = {
    {DEMOSAIC_BILINEAR, BINNING_1x1, IMG_FMT_BGR24, 3, 2, 13, 7},
    {DEMOSAIC_EX | (60 << 8), BINNING_1x1, IMG_FMT_BGR24, 5, 3, 11, 9},
    {DEMOSAIC_EX | (60 << 8), BINNING_2x2, IMG_FMT_XRGB32, 3, 1, 6, 5},
    {DEMOSAIC_H, BINNING_1x1, IMG_FMT_BGR24, 7, 1, 9, 13},
    {DEMOSAIC_H, BINNING_3x3, IMG_FMT_GREY8, 1, 2, 5, 3},
    {DEMOSAIC_BILINEAR, BINNING_4x4, IMG_FMT_BGR24, 1, 1, 3, 2},
    {DEMOSAIC_H, BINNING_2x2, IMG_FMT_BGR24, 0, 0, 19, 14},  // the whole frame
};
constexpr int kFrameW = 38, kFrameH = 29;

}  // namespace

TEST(Regions, EightBitRegionEqualsAConvertedCopy) {
    ImageHandle h;
    const auto frame = RandomSamples<uint8_t>(kFrameW * kFrameH, 255, 11);
    for (const auto& c : kCases)
        for (int bayer = 0; bayer < 4; ++bayer) {
            // The binning code is one less than its factor. With 3x3, x0 = 1 and y0 = 2 give ox =
            // 3 and oy = 6; only the column is odd, so bayer 0 becomes code 2 for the copy.
            const int f = c.binning + 1;
            const int ox = c.x0 * f, oy = c.y0 * f, w = c.outW * f, ht = c.outH * f;
            // Four bytes a pixel hold XRGB32, the widest format here. Narrower ones leave 0x11 at
            // the end of both buffers, so comparing them whole also catches a stray write in one.
            const size_t outBytes = static_cast<size_t>(c.outW) * c.outH * 4;
            std::vector<uint8_t> a(outBytes, 0x11), b(outBytes, 0x11);
            // The source pointer already stands at row oy, yet y0 is still passed; the column
            // offset is left to x0 alone.
            ASSERT_EQ(ImgConvert8(h.get(), c.format, c.algorithm, bayer, c.binning, kFrameW, kFrameH, c.x0, c.y0,
                                  c.outW, c.outH, frame.data() + static_cast<size_t>(oy) * kFrameW, a.data(), 8, 0),
                      1);
            const auto copy = CopyRegion(frame, kFrameW, ox, oy, w, ht);
            ASSERT_EQ(ImgConvert8(h.get(), c.format, c.algorithm, CodeOfCopy(bayer, ox, oy), c.binning, w, ht, 0, 0,
                                  c.outW, c.outH, copy.data(), b.data(), 8, 0),
                      1);
            EXPECT_EQ(a, b) << "algorithm " << c.algorithm << " binning " << c.binning << " bayer " << bayer;
        }
}

TEST(Regions, SixteenBitRegionEqualsAConvertedCopy) {
    ImageHandle h;
    const auto frame = RandomSamples<uint16_t>(kFrameW * kFrameH, 1023, 12);
    for (const auto& c : kCases) {
        const int f = c.binning + 1;
        const int ox = c.x0 * f, oy = c.y0 * f, w = c.outW * f, ht = c.outH * f;
        const size_t outWords = static_cast<size_t>(c.outW) * c.outH * 3;
        // BGR24 cases become BGR48, which needs the three words a pixel allotted above; the other
        // formats stay and fit in them.
        const int format = c.format == IMG_FMT_BGR24 ? IMG_FMT_BGR48 : c.format;
        std::vector<uint16_t> a(outWords, 0x1111), b(outWords, 0x1111);
        ASSERT_EQ(
            ImgConvert16(h.get(), format, c.algorithm, BAYER_BGGR, c.binning, 30, IMG_GAIN_1, kFrameW, kFrameH, c.x0,
                         c.y0, c.outW, c.outH, frame.data() + static_cast<size_t>(oy) * kFrameW, a.data(), 10, 0),
            1);
        const auto copy = CopyRegion(frame, kFrameW, ox, oy, w, ht);
        ASSERT_EQ(ImgConvert16(h.get(), format, c.algorithm, CodeOfCopy(BAYER_BGGR, ox, oy), c.binning, 30, IMG_GAIN_1,
                               w, ht, 0, 0, c.outW, c.outH, copy.data(), b.data(), 10, 0),
                  1);
        EXPECT_EQ(a, b) << "algorithm " << c.algorithm << " binning " << c.binning;
    }
}

TEST(Regions, RegionReachingTheFrameEdgeStaysInsideTheSource) {
    ImageHandle h;
    // An exactly sized heap frame: the sanitizer build catches any read past it.
    const int w = 21, ht = 11;
    auto frame = RandomSamples<uint8_t>(w * ht, 255, 3);
    std::vector<uint8_t> out(8 * 5 * 3);
    // 13 + 8 = 21 and 6 + 5 = 11, so the region ends on the last column and row; from row 6 only 5
    // x 21 = 105 samples remain.
    for (int algorithm : {DEMOSAIC_BILINEAR, DEMOSAIC_EX, DEMOSAIC_H})
        EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, algorithm, 0, BINNING_1x1, w, ht, 13, 6, 8, 5,
                              frame.data() + 6 * w, out.data(), 8, 0),
                  1);
}
