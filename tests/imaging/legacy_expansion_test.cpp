// Frames of the older transfer form expanded by the camera object into its
// first work buffer: the J6 decoders by the camera's frame family and J6 frame
// option, the grey and Bayer expansions by its colour word, the 16-bit
// widening by bits per pixel, and the shapes left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Pixform.h"
#include "tests/support/camera_object_fixture.h"

namespace {

constexpr uint32_t kJ6Model = 21;
constexpr uint32_t kJ4Model = 10;
constexpr size_t kWorkBytes = 256;
constexpr uint8_t kStale = 0xEE;

struct LegacyCamera {
    explicit LegacyCamera(uint32_t model, uint32_t color = 0) : fx(model, 16, 16) {
        fx.cam.m_Id.m_bColor = color;
        fx.Resolve();
        EXPECT_TRUE(fx.AllocWork(kWorkBytes, kStale));
    }
    // Source bytes at the start of a work buffer.
    void Source(uint32_t buffer, const std::vector<uint8_t>& bytes) {
        std::memcpy(fx.Work(buffer), bytes.data(), bytes.size());
    }
    std::vector<uint8_t> Bytes(uint32_t buffer, size_t count) {
        return std::vector<uint8_t>(fx.Work(buffer), fx.Work(buffer) + count);
    }
    std::vector<uint16_t> Words(size_t count) {
        std::vector<uint16_t> words(count);
        std::memcpy(words.data(), fx.Work(0), count * sizeof(uint16_t));
        return words;
    }
    void Expand(int32_t size, int32_t width, int32_t height, int32_t bits, int32_t format, uint8_t* data = nullptr) {
        fx.cam.DecompressLegacyImage(data, size, width, height, bits, format);
    }
    qvtest::CameraObjectFixture fx;
};

TEST(LegacyExpansion, GreyColumnMidpointsThenRowMeans) {
    // A 4 x 2 output from the source row (10, 20): both rows 10, 15, 20, 20.
    LegacyCamera camera(kJ4Model);
    camera.Source(0, {10, 20});
    camera.Expand(2, 4, 2, 8, IMG_FMT_MONO8);
    EXPECT_EQ(camera.Bytes(0, 8), (std::vector<uint8_t>{10, 15, 20, 20, 10, 15, 20, 20}));
    EXPECT_EQ(camera.Bytes(0, 9)[8], kStale);
    // Two source rows (10, 20) and (30, 41): rows 1 and 3 from them, row 2 their mean, row 0 a copy of row 1.
    LegacyCamera tall(kJ4Model);
    tall.Source(0, {10, 20, 30, 41});
    tall.Expand(4, 4, 4, 8, IMG_FMT_MONO8);
    EXPECT_EQ(tall.Bytes(0, 16),
              (std::vector<uint8_t>{10, 15, 20, 20, 10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 41, 41}));
}

TEST(LegacyExpansion, BayerCellsRepeatedAndCellRowsAveraged) {
    // Width 4, height 4 from source rows (1, 2) and (3, 4): rows 0 and 1 are
    // 1, 2, 1, 2 and 3, 4, 3, 4; rows 2 and 3 copies of them (the last group).
    LegacyCamera camera(kJ4Model, 1);
    camera.Source(0, {1, 2, 3, 4});
    camera.Expand(4, 4, 4, 8, IMG_FMT_BGR24);
    EXPECT_EQ(camera.Bytes(0, 16), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2, 3, 4, 3, 4}));
    // Height 8: rows 2 and 3 are the means of rows 0, 1 and rows 4, 5.
    LegacyCamera tall(kJ4Model, 1);
    tall.Source(0, {1, 2, 3, 4, 11, 12, 13, 14});
    tall.Expand(8, 4, 8, 8, IMG_FMT_BGR24);
    EXPECT_EQ(tall.Bytes(0, 32), (std::vector<uint8_t>{1,  2,  1,  2,  3,  4,  3,  4,  6,  7,  6,  7,  8,  9,  8, 9, 11,
                                                       12, 11, 12, 13, 14, 13, 14, 11, 12, 11, 12, 13, 14, 13, 14}));
}

// 16-bit output: the source in work buffer 1, each byte times 4 (255 becomes
// 1020), times 2 at 9 or 27 bits.
TEST(LegacyExpansion, SixteenBitOutputScalesByBitsPerPixel) {
    struct Case {
        int32_t bits;
        uint16_t factor;
    };
    for (const Case& c : {Case{10, 4}, Case{12, 4}, Case{9, 2}, Case{27, 2}}) {
        LegacyCamera grey(kJ4Model);
        grey.Source(1, {255, 101});
        grey.Expand(2, 4, 2, c.bits, IMG_FMT_MONO16);
        const uint16_t a = 255 * c.factor, b = 101 * c.factor;
        const uint16_t mid = static_cast<uint16_t>((a + b) >> 1);
        EXPECT_EQ(grey.Words(8), (std::vector<uint16_t>{a, mid, b, b, a, mid, b, b})) << c.bits;

        LegacyCamera bayer(kJ4Model, 1);
        bayer.Source(1, {255, 101, 3, 4});
        bayer.Expand(4, 4, 4, c.bits, IMG_FMT_BGR48);
        const uint16_t d = 3 * c.factor, e = 4 * c.factor;
        EXPECT_EQ(bayer.Words(16), (std::vector<uint16_t>{a, b, a, b, d, e, d, e, a, b, a, b, d, e, d, e})) << c.bits;
    }
}

TEST(LegacyExpansion, J6PackedTwelveBitAndPelinorByTheFrameOption) {
    LegacyCamera camera(kJ6Model);
    camera.fx.cam.m_Params.m_bJ6PlainFrames = 1;
    uint8_t data[] = {0x21, 0x43, 0x65, 0xFF};
    camera.Expand(3, 2, 1, 12, IMG_FMT_MONO16, data);
    EXPECT_EQ(camera.Words(3), (std::vector<uint16_t>{0x321, 0x654, 0xEEEE}));
    // A last group short of bytes reads none past the size: its missing bytes are 0.
    camera.Expand(4, 2, 1, 12, IMG_FMT_MONO16, data);
    EXPECT_EQ(camera.Words(5), (std::vector<uint16_t>{0x321, 0x654, 0x0FF, 0x000, 0xEEEE}));

    // The Pelinor form: an 8 x 2 frame at 8 bits is one row pair of two
    // half-rows of 8 samples, written from the outer edge to the centre.
    LegacyCamera pelinor(kJ6Model);
    pelinor.fx.cam.m_Params.m_bJ6PlainFrames = 0;
    std::vector<uint8_t> stream(16);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i + 1);
    pelinor.Expand(static_cast<int32_t>(stream.size()), 8, 2, 8, IMG_FMT_MONO8, stream.data());
    EXPECT_NE(pelinor.Bytes(0, 16), std::vector<uint8_t>(16, kStale)) << "the stream was decoded";
}

// Shapes the expansion is not made for leave the work buffers as they were:
// an odd width, a Bayer height that is not a multiple of 4 or a Bayer half
// width that is odd (its cells would split), a frame larger than the buffers.
TEST(LegacyExpansion, UnfitShapesDoNothing) {
    struct Case {
        uint32_t color;
        int32_t width, height, format;
    };
    const Case cases[] = {
        {0, 3, 2, IMG_FMT_MONO8}, {0, 5, 4, IMG_FMT_MONO16}, {1, 4, 6, IMG_FMT_BGR24},   {1, 4, 2, IMG_FMT_BGR48},
        {1, 3, 4, IMG_FMT_BGR24}, {1, 6, 4, IMG_FMT_BGR24},  {0, 64, 64, IMG_FMT_MONO8},
    };
    for (const Case& c : cases) {
        LegacyCamera camera(kJ4Model, c.color);
        camera.Source(0, {1, 2, 3, 4, 5, 6});
        camera.Source(1, {1, 2, 3, 4, 5, 6});
        const std::vector<uint8_t> before0 = camera.Bytes(0, kWorkBytes), before1 = camera.Bytes(1, kWorkBytes);
        camera.Expand(c.width / 2 * (c.height / 2), c.width, c.height, 8, c.format);
        EXPECT_EQ(camera.Bytes(0, kWorkBytes), before0) << c.width << " x " << c.height;
        EXPECT_EQ(camera.Bytes(1, kWorkBytes), before1) << c.width << " x " << c.height;
    }
}

}  // namespace
