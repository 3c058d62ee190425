// Rotation, flip and mirror through ImgRotate and ImgFlip, and the resizer
// through ImgResize.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

TEST(Rotate, QuarterAndHalfTurnsOfAThreeByTwoImage) {
    // 1 2 3
    // 4 5 6
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6};
    struct Case {
        int angle;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {90, {4, 1, 5, 2, 6, 3}},   // 2 wide, 3 high: the first column read from the bottom up
        {180, {6, 5, 4, 3, 2, 1}},  // 3 wide, 2 high
        {270, {3, 6, 2, 5, 1, 4}},  // 2 wide, 3 high: the last column read from the top down
        {-90, {3, 6, 2, 5, 1, 4}}, {360, {9, 9, 9, 9, 9, 9}},  // other angles write nothing
        {45, {9, 9, 9, 9, 9, 9}},  {0, {9, 9, 9, 9, 9, 9}},
    };
    ImageHandle h;
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(6, 9);
        EXPECT_EQ(ImgRotate(h.get(), 3, 2, 8, src.data(), dst.data(), c.angle), 1);
        EXPECT_EQ(dst, c.out) << "angle " << c.angle;
    }
}

TEST(Rotate, PixelsMoveAsWholeGroupsOfTheirBytes) {
    // bpp 24: three bytes a pixel; 12: two; 32: four (byte 0 too); 48: six.
    // Pixel k holds bytes 10k, 10k + 1, ...
    struct Case {
        int bpp, bytes;
    };
    const Case cases[] = {{8, 1}, {12, 2}, {16, 2}, {24, 3}, {30, 6}, {32, 4}, {48, 6}};
    ImageHandle h;
    for (const Case& c : cases) {
        std::vector<uint8_t> src(6 * c.bytes);
        for (int k = 0; k < 6; ++k)
            for (int b = 0; b < c.bytes; ++b) src[k * c.bytes + b] = static_cast<uint8_t>(10 * k + b);
        std::vector<uint8_t> dst(src.size(), 0xEE);
        ImgRotate(h.get(), 3, 2, c.bpp, src.data(), dst.data(), 90);
        // Destination pixels 0 .. 5 come from source pixels 3, 0, 4, 1, 5, 2.
        const int from[6] = {3, 0, 4, 1, 5, 2};
        for (int k = 0; k < 6; ++k)
            for (int b = 0; b < c.bytes; ++b)
                EXPECT_EQ(dst[k * c.bytes + b], 10 * from[k] + b) << "bpp " << c.bpp << " pixel " << k;
    }
}

TEST(Rotate, CornersOfALargerImage) {
    // 130 x 70, more than one tile each way: the four corners of a quarter turn.
    const int w = 130, ht = 70;
    std::vector<uint16_t> src(static_cast<size_t>(w) * ht, 0);
    src[0] = 1;                                        // (0, 0)
    src[w - 1] = 2;                                    // (0, 129)
    src[static_cast<size_t>(ht - 1) * w] = 3;          // (69, 0)
    src[static_cast<size_t>(ht - 1) * w + w - 1] = 4;  // (69, 129)
    src[static_cast<size_t>(65) * w + 66] = 5;         // (65, 66)
    std::vector<uint16_t> cw(src.size()), ccw(src.size());
    ImageHandle h;
    ImgRotate(h.get(), w, ht, 16, src.data(), cw.data(), 90);
    ImgRotate(h.get(), w, ht, 16, src.data(), ccw.data(), 270);
    // Clockwise: 70 wide; (i, j) to (j, 69 - i).
    EXPECT_EQ(cw[69], 1);
    EXPECT_EQ(cw[static_cast<size_t>(129) * 70 + 69], 2);
    EXPECT_EQ(cw[0], 3);
    EXPECT_EQ(cw[static_cast<size_t>(129) * 70], 4);
    EXPECT_EQ(cw[static_cast<size_t>(66) * 70 + 4], 5);
    // Counter-clockwise: (i, j) to (129 - j, i).
    EXPECT_EQ(ccw[static_cast<size_t>(129) * 70], 1);
    EXPECT_EQ(ccw[0], 2);
    EXPECT_EQ(ccw[static_cast<size_t>(129) * 70 + 69], 3);
    EXPECT_EQ(ccw[69], 4);
    EXPECT_EQ(ccw[static_cast<size_t>(63) * 70 + 65], 5);
}

TEST(Flip, FlipMirrorAndBoth) {
    // 1 2 3
    // 4 5 6
    // 7 8 9
    const std::vector<uint8_t> img = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int mirror, flip;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {0, 1, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {1, 0, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {1, 1, {9, 8, 7, 6, 5, 4, 3, 2, 1}},  // a half turn; the middle row stays, mirrored
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    ImageHandle h;
    for (const Case& c : cases) {
        auto data = img;
        EXPECT_EQ(ImgFlip(h.get(), 3, 3, 8, data.data(), c.mirror, c.flip), 1);
        EXPECT_EQ(data, c.out) << "mirror " << c.mirror << " flip " << c.flip;
    }
    // Three-byte pixels keep their byte order when mirrored.
    std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6};
    ImgFlip(h.get(), 2, 1, 24, bgr.data(), 1, 0);
    EXPECT_EQ(bgr, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(Resize, UniformImageToItsOwnSizeLosesOneCode) {
    // No horizontal pass; the vertical pass weighs 1/6, 2/3, 1/6 (0.8 and 0.2 at
    // the first and last rows) and truncates each product: 42 + 170 + 42, 203 + 51.
    ImageHandle h;
    const std::vector<uint8_t> src(6 * 5, 255);
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_EQ(ImgResize(h.get(), 0, src.data(), 6, 5, dst.data(), 6, 5, 8), 1);
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 254));
}

TEST(Resize, SizesAndDepthsWithoutAccessorsWriteNothing) {
    ImageHandle h;
    const std::vector<uint8_t> src(64 * 6, 100);
    struct Case {
        int dW, dH, bpp;
    };
    const Case cases[] = {{0, 4, 8}, {4, 0, 8}, {-2, 4, 8}, {4, 4, 49}, {4, 4, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(64 * 6, 0x5A);
        EXPECT_EQ(ImgResize(h.get(), 0, src.data(), 8, 8, dst.data(), c.dW, c.dH, c.bpp), 1);
        EXPECT_EQ(dst, std::vector<uint8_t>(64 * 6, 0x5A)) << c.dW << "x" << c.dH << " bpp " << c.bpp;
    }
}

TEST(Rotate, EveryPixelOfOddSizedImagesLandsWhereTheTurnPutsIt) {
    // 8-bit and B, G, R images of 45 x 23 (blocks and leftovers both ways):
    // source (i, j) goes to (j, 22 - i) at 90, (44 - j, i) at 270 and
    // (22 - i, 44 - j) at 180.
    const int w = 45, ht = 23;
    ImageHandle h;
    for (int bytes : {1, 3}) {
        std::vector<uint8_t> src(static_cast<size_t>(w) * ht * bytes);
        for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 7 + k / 251);
        auto at = [&](const std::vector<uint8_t>& img, int width, int r, int c, int b) {
            return img[(static_cast<size_t>(r) * width + c) * bytes + b];
        };
        std::vector<uint8_t> cw(src.size()), ccw(src.size()), half(src.size());
        const int bpp = bytes == 1 ? 8 : 24;
        ImgRotate(h.get(), w, ht, bpp, src.data(), cw.data(), 90);
        ImgRotate(h.get(), w, ht, bpp, src.data(), ccw.data(), 270);
        ImgRotate(h.get(), w, ht, bpp, src.data(), half.data(), 180);
        for (int i = 0; i < ht; ++i)
            for (int j = 0; j < w; ++j)
                for (int b = 0; b < bytes; ++b) {
                    const uint8_t v = at(src, w, i, j, b);
                    ASSERT_EQ(at(cw, ht, j, ht - 1 - i, b), v) << "90: " << i << "," << j << " bpp " << bpp;
                    ASSERT_EQ(at(ccw, ht, w - 1 - j, i, b), v) << "270: " << i << "," << j << " bpp " << bpp;
                    ASSERT_EQ(at(half, w, ht - 1 - i, w - 1 - j, b), v) << "180: " << i << "," << j << " bpp " << bpp;
                }
    }
}

TEST(Flip, MirrorOfWideThreeBytePixelRows) {
    // Rows of 1 to 21 pixels, three bytes each: pixel i and pixel w - 1 - i
    // change places, each keeping its byte order.
    ImageHandle h;
    for (int w = 1; w <= 21; ++w) {
        std::vector<uint8_t> img(static_cast<size_t>(w) * 2 * 3);
        for (size_t k = 0; k < img.size(); ++k) img[k] = static_cast<uint8_t>(k);
        auto mirrored = img;
        ImgFlip(h.get(), w, 2, 24, mirrored.data(), 1, 0);
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < w; ++i)
                for (int b = 0; b < 3; ++b)
                    ASSERT_EQ(mirrored[(static_cast<size_t>(r) * w + i) * 3 + b],
                              img[(static_cast<size_t>(r) * w + (w - 1 - i)) * 3 + b])
                        << "width " << w << " pixel " << i;
    }
}
