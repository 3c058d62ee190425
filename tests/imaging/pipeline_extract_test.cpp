// Cutting the picture out of a pipeline image, and the J6 post-filters. The
// pipeline images are filled so that every sample tells where it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Pixform.h"
#include "imaging/filters/j6_post_filters.h"
#include "imaging/readout/pipeline_extract.h"
#include "platform/byte_order.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A pipeline image of 16-bit samples whose value is row x 4096 / 16 + column
// (both below 4096 / 16 and 16 here), so row and column can be read back.
constexpr int kColumnsPerRow = 2048;
uint16_t Tag(int row, int column) { return static_cast<uint16_t>(row * kColumnsPerRow + column); }
int RowOf(uint16_t v) { return v / kColumnsPerRow; }
int ColumnOf(uint16_t v) { return v % kColumnsPerRow; }

Bytes TaggedImage16(int stride, int rows) {
    Bytes b(static_cast<size_t>(stride) * rows * 2);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < stride; ++x) StoreLE16(&b[(static_cast<size_t>(y) * stride + x) * 2], Tag(y, x));
    return b;
}

uint16_t Sample(const Bytes& b, int width, int y, int x) {
    return LoadLE16(&b[(static_cast<size_t>(y) * width + x) * 2]);
}

TEST(PipelineExtract, J4ReadsItsFixedLayout) {
    struct Case {
        int width, removed, stride, firstColumn;
    };
    const Case cases[] = {
        {1016, 1, 1024, 2},  // the 1016-wide picture in rows of 1024, 2 columns in
        {640, 0, 704, 34},   // 32 margin and 32 dark columns; 34 columns in
        {640, 1, 672, 2},
        {1016, 0, 1056, 34},
    };
    constexpr int kHeight = 4;
    for (const Case& c : cases) {
        const Bytes src = TaggedImage16(c.stride, 8 + kHeight);
        Bytes dst(static_cast<size_t>(c.width) * kHeight * 2 + 16, 0xEE);
        ExtractPipelineImageJ4(src.data(), dst.data(), c.width, kHeight, IMG_FMT_MONO16, c.removed);
        for (int y = 0; y < kHeight; ++y) {
            // Rows start 8 rows down; the inner pixels are the source's.
            for (int x = 1; x < c.width - 1; ++x) {
                const uint16_t v = Sample(dst, c.width, y, x);
                ASSERT_EQ(RowOf(v), 8 + y) << c.width << " removed " << c.removed;
                ASSERT_EQ(ColumnOf(v), c.firstColumn + x) << c.width << " removed " << c.removed;
            }
            // Edge repair: the outer pixels repeat those two columns in.
            EXPECT_EQ(Sample(dst, c.width, y, 0), Sample(dst, c.width, y, 2));
            EXPECT_EQ(Sample(dst, c.width, y, c.width - 1), Sample(dst, c.width, y, c.width - 3));
        }
        for (size_t i = static_cast<size_t>(c.width) * kHeight * 2; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE);
    }
}

TEST(PipelineExtract, ColourEdgeRepairTakesTheTwoPixelsNextToTheEdge) {
    constexpr int kWidth = 8, kExtra = 2, kHeight = 2;
    Bytes src(static_cast<size_t>(kWidth + kExtra) * kHeight * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    Bytes dst(static_cast<size_t>(kWidth) * kHeight * 3);
    ExtractPipelineImageJ4Ex(src.data(), dst.data(), kWidth, kHeight, IMG_FMT_BGR24, kExtra, 1, 0);
    const auto pixel = [&](int y, int x) { return Bytes(&dst[(y * kWidth + x) * 3], &dst[(y * kWidth + x) * 3 + 3]); };
    const auto source = [&](int y, int x) {
        const size_t at = (static_cast<size_t>(y) * (kWidth + kExtra) + 1 + x) * 3;
        return Bytes(&src[at], &src[at + 3]);
    };
    for (int y = 0; y < kHeight; ++y) {
        EXPECT_EQ(pixel(y, 0), source(y, 2));
        EXPECT_EQ(pixel(y, 1), source(y, 3));
        for (int x = 2; x < kWidth - 2; ++x) EXPECT_EQ(pixel(y, x), source(y, x));
        EXPECT_EQ(pixel(y, kWidth - 2), source(y, kWidth - 4));
        EXPECT_EQ(pixel(y, kWidth - 1), source(y, kWidth - 3));
    }
}

// The first column each layout reads, from a 16-bit grey image.
TEST(PipelineExtract, WindowStartOfTheEnlargedJ4J3SAndJ6Layouts) {
    constexpr int kWidth = 64, kHeight = 2;
    struct Case {
        const char* what;
        void (*extract)(const uint8_t*, uint8_t*, int extra);
        int extra, firstColumn, firstRow;
    };
    const Case cases[] = {
        // zoom 100, roiX 0, dark columns in: 32 + min(4, 8)
        {"J4Super extra 40",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ4Super(s, d, 0, kWidth, kHeight, IMG_FMT_MONO16, 100, extra, 0, 0);
         },
         40, 36, 0},
        {"J4Super extra 34",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ4Super(s, d, 0, kWidth, kHeight, IMG_FMT_MONO16, 100, extra, 0, 0);
         },
         34, 34, 0},
        // away from the sensor's left edge: no margin
        {"J4Super roiX 32",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ4Super(s, d, 32, kWidth, kHeight, IMG_FMT_MONO16, 100, extra, 1, 0);
         },
         40, 32, 1},
        // dark columns removed: (14 >> 1) & 0xFFFE
        {"J3S extra 14",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ3S(s, d, 0, kWidth, kHeight, IMG_FMT_MONO16, extra, 0, 1, 42);
         },
         14, 6, 0},
        // with dark columns: (42 + (50 - 42) / 2) & 0xFFFE, and two rows up from row 3
        {"J3S dark columns in",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ3S(s, d, 0, kWidth, kHeight, IMG_FMT_MONO16, extra, 3, 0, 42);
         },
         50, 46, 1},
        {"J3S roiX 8",
         [](const uint8_t* s, uint8_t* d, int extra) {
             ExtractPipelineImageJ3S(s, d, 8, kWidth, kHeight, IMG_FMT_MONO16, extra, 1, 0, 21);
         },
         50, 21, 1},
        {"J6 extra 7",
         [](const uint8_t* s, uint8_t* d, int extra) { ExtractPipelineImageJ6(s, d, kWidth, kHeight, 12, extra); }, 7,
         3, 0},
    };
    for (const Case& c : cases) {
        const Bytes src = TaggedImage16(kWidth + c.extra, 8);
        Bytes dst(static_cast<size_t>(kWidth) * kHeight * 2);
        c.extract(src.data(), dst.data(), c.extra);
        EXPECT_EQ(RowOf(Sample(dst, kWidth, 0, 0)), c.firstRow) << c.what;
        EXPECT_EQ(ColumnOf(Sample(dst, kWidth, 0, 0)), c.firstColumn) << c.what;
        EXPECT_EQ(ColumnOf(Sample(dst, kWidth, 1, 5)), c.firstColumn + 5) << c.what;
    }
}

TEST(PipelineExtract, J6RepeatsThePixelBeforeTheLastOne) {
    constexpr int kWidth = 6, kExtra = 4;
    const Bytes src = TaggedImage16(kWidth + kExtra, 2);
    Bytes dst(kWidth * 2 * 2);
    ExtractPipelineImageJ6(src.data(), dst.data(), kWidth, 2, 16, kExtra);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(ColumnOf(Sample(dst, kWidth, y, kWidth - 2)), 2 + kWidth - 2);
        EXPECT_EQ(Sample(dst, kWidth, y, kWidth - 1), Sample(dst, kWidth, y, kWidth - 2));
    }
}

TEST(PipelineExtract, BytesPerPixelByFormatAndBitsPerPixel) {
    // Generic copy of one pixel from (1, 0) of a 2-pixel-wide image with one
    // extra pixel: the pixel's size decides the bytes copied and their place.
    struct Case {
        int format, pixelBytes;
    };
    const Case cases[] = {{IMG_FMT_MONO8, 1},   {IMG_FMT_MONO16, 2}, {IMG_FMT_BGR24, 3},  {IMG_FMT_XRGB32, 1},
                          {IMG_FMT_XRGB32B, 1}, {IMG_FMT_GREY8, 1},  {IMG_FMT_GREY16, 2}, {IMG_FMT_BGR48, 6}};
    for (const Case& c : cases) {
        Bytes src(3 * 6);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
        Bytes dst(8, 0xEE);
        ExtractPipelineImageGeneric(src.data(), dst.data(), 1, 1, c.format, 2, 1, 0);
        for (int i = 0; i < c.pixelBytes; ++i) EXPECT_EQ(dst[i], c.pixelBytes + i) << "format " << c.format;
        EXPECT_EQ(dst[c.pixelBytes], 0xEE) << "format " << c.format;
    }
    struct Bits {
        int bitsPerPixel, pixelBytes;
    };
    const Bits bits[] = {{8, 1}, {12, 2}, {16, 2}, {24, 3}, {36, 6}};
    for (const Bits& b : bits) {
        Bytes src(4 * 6);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
        Bytes dst(16, 0xEE);
        // Two pixels with two extra: each row starts one pixel in.
        ExtractPipelineImageJ6(src.data(), dst.data(), 2, 1, b.bitsPerPixel, 2);
        for (int i = 0; i < b.pixelBytes; ++i) EXPECT_EQ(dst[i], b.pixelBytes + i) << b.bitsPerPixel << " bits";
        EXPECT_EQ(dst[2 * b.pixelBytes], 0xEE) << b.bitsPerPixel << " bits";
    }
}

TEST(PipelineExtract, NoRowsNothingCopied) {
    const Bytes src(64, 1);
    Bytes dst(64, 0xEE);
    ExtractPipelineImageGeneric(src.data(), dst.data(), 4, 0, IMG_FMT_MONO8, 0, 0, 0);
    ExtractPipelineImageGeneric(src.data(), dst.data(), 4, -2, IMG_FMT_MONO8, 0, 0, 0);
    for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
}

// ---- The J6 post-filters, on 16-bit samples.

Bytes Frame16(const std::vector<uint16_t>& v) {
    Bytes b(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) StoreLE16(&b[2 * i], v[i]);
    return b;
}
std::vector<uint16_t> Samples16(const Bytes& b) {
    std::vector<uint16_t> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = LoadLE16(&b[2 * i]);
    return v;
}

TEST(J6PostFiltering, AConstantFrameStaysAsItIs) {
    for (int horizontal : {1, 0}) {
        Bytes image = Frame16(std::vector<uint16_t>(8 * 6, 1234));
        const Bytes before = image;
        Bytes scratch(image.size());
        J6PostFiltering(image.data(), scratch.data(), 8, 6, horizontal);
        EXPECT_EQ(image, before) << "horizontal " << horizontal;
    }
}

TEST(J6PostFiltering, SameColourNeighboursAndTheLimit) {
    // Along a row: (left two + 4 x itself + right two) / 6 for x = 2 .. width - 3.
    Bytes row = Frame16({0, 0, 600, 0, 0, 0, 0});
    Bytes scratch(row.size());
    J6PostFiltering(row.data(), scratch.data(), 7, 1, 1);
    EXPECT_EQ(Samples16(row), (std::vector<uint16_t>{0, 0, 400, 0, 100, 0, 0}));
    // Diagonals: (four diagonal neighbours + 2 x itself) / 6 for the inner pixels.
    Bytes square = Frame16({60, 0, 60, 0, 30, 0, 60, 0, 60});
    scratch.resize(square.size());
    J6PostFiltering(square.data(), scratch.data(), 3, 3, 0);
    EXPECT_EQ(Samples16(square), (std::vector<uint16_t>{60, 0, 60, 0, 50, 0, 60, 0, 60}));
    // Results are limited to 4096, one above the 12-bit range.
    Bytes bright = Frame16(std::vector<uint16_t>(5, 5000));
    scratch.resize(bright.size());
    J6PostFiltering(bright.data(), scratch.data(), 5, 1, 1);
    EXPECT_EQ(Samples16(bright), (std::vector<uint16_t>{5000, 5000, 4096, 5000, 5000}));
}

TEST(J6PostFiltering, TooSmallForTheKernelNothingHappens) {
    struct Case {
        uint32_t width, height;
        int horizontal;
    };
    const Case cases[] = {{4, 3, 1}, {2, 5, 0}, {5, 2, 0}};
    for (const Case& c : cases) {
        Bytes image = Frame16(std::vector<uint16_t>(c.width * c.height, 7));
        image[0] = 99;
        const Bytes before = image;
        Bytes scratch(image.size(), 0xEE);
        J6PostFiltering(image.data(), scratch.data(), c.width, c.height, c.horizontal);
        EXPECT_EQ(image, before);
        for (uint8_t b : scratch) EXPECT_EQ(b, 0xEE);
    }
}

constexpr int kTailCoefficients = 40;  // the table's size; entries up to 37 are read

// A 10 x 2 frame: in the top row the left pass corrects column 4 against
// column 0 (slots 0 and 2: top half, even row, even step), the right pass
// column 5 against column 9. The bottom row's slots stay 0.
struct TailCase {
    const char* what;
    uint16_t target, reference;
    uint32_t up, down;
    uint16_t expected;
};

TEST(RemoveTailEffect, TargetsMoveAwayFromTheirReference) {
    const TailCase cases[] = {
        {"rising: 200 next to 100 at gain 1024", 200, 100, 1024, 0, 300},
        {"rising at half gain", 200, 100, 512, 0, 250},
        {"falling: 200 next to 300", 200, 300, 0, 512, 150},
        {"equal", 200, 200, 1024, 1024, 200},
        {"a target of 0 stays", 0, 100, 1024, 1024, 0},
        {"limited to 4095", 4000, 100, 1024, 0, 4095},
        {"not below 0", 100, 4000, 0, 1024, 0},
    };
    for (const TailCase& c : cases) {
        std::vector<uint32_t> coefficients(kTailCoefficients, 0);
        coefficients[0] = c.up;
        coefficients[2] = c.down;
        coefficients[39] = 1;  // keeps the sum non-zero
        const std::vector<uint16_t> row = {c.reference, 7, 7, 7, c.target, 7, 7, 7, 7, 7};
        std::vector<uint16_t> samples = row;
        samples.insert(samples.end(), row.begin(), row.end());
        Bytes image = Frame16(samples);
        Bytes scratch(image.size());
        RemoveTailEffect(image.data(), scratch.data(), 10, 2, 0, coefficients.data(), kTailCoefficients);
        const auto out = Samples16(image);
        EXPECT_EQ(out[4], c.expected) << c.what;
        for (int x : {0, 1, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(out[x], row[x]) << c.what;
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + 10, out.end()), row) << c.what;
    }
}

TEST(RemoveTailEffect, CoefficientSlotsByHalfRowAndColumnParity) {
    // 20 x 4, rows 0-1 the top half: the left pass corrects columns 4-9
    // against the column four to their left, the right pass columns 15 down to
    // 10 against the column four to their right. Only columns 0-3 and 16-19
    // differ from their targets, so only columns 4-7 and 12-15 can move; with
    // one slot set at a time, only that slot's targets do.
    constexpr uint32_t kWidth = 20, kHeight = 4;
    struct Case {
        int slot;
        uint32_t row;
        std::vector<uint32_t> columns;  // targets that move
    };
    const Case cases[] = {
        {0, 0, {4, 6}},     // top, even row, left pass, even step
        {4, 0, {5, 7}},     // odd step
        {1, 1, {4, 6}},     // odd row
        {20, 2, {4, 6}},    // bottom half
        {10, 0, {15, 13}},  // right pass, odd steps 1 and 3
        {14, 0, {14, 12}},  // even steps 2 and 4
        {31, 3, {15, 13}},  // bottom half, odd row, right pass
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> coefficients(kTailCoefficients, 0);
        coefficients[static_cast<size_t>(c.slot)] = 1024;
        // Every target 200, every reference column 100 below it in value.
        std::vector<uint16_t> samples(kWidth * kHeight, 200);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x : {0u, 1u, 2u, 3u, 16u, 17u, 18u, 19u}) samples[y * kWidth + x] = 100;
        Bytes image = Frame16(samples);
        Bytes scratch(image.size());
        RemoveTailEffect(image.data(), scratch.data(), kWidth, kHeight, 0, coefficients.data(), kTailCoefficients);
        const auto out = Samples16(image);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 4; x < kWidth - 4; ++x) {
                const bool moves = y == c.row && std::find(c.columns.begin(), c.columns.end(), x) != c.columns.end();
                EXPECT_EQ(out[y * kWidth + x], moves ? 300 : 200) << "slot " << c.slot << " (" << y << ", " << x << ")";
            }
    }
}

TEST(RemoveTailEffect, WithoutUsableCoefficientsNothingIsTouched) {
    struct Case {
        const char* what;
        int count;
        bool allZero;
    };
    const Case cases[] = {
        {"all coefficients 0", kTailCoefficients, true},
        {"no coefficients", 0, false},
        {"fewer than the 38 it reads", 37, false},
        {"a negative count", -1, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> coefficients(kTailCoefficients, c.allZero ? 0 : 1024);
        Bytes image = Frame16({100, 7, 7, 7, 200, 7, 7, 7, 7, 7});
        const Bytes before = image;
        Bytes scratch(image.size(), 0xEE);
        RemoveTailEffect(image.data(), scratch.data(), 10, 1, 0, coefficients.data(), c.count);
        EXPECT_EQ(image, before) << c.what;
        for (uint8_t b : scratch) EXPECT_EQ(b, 0xEE) << c.what;
    }
}

}  // namespace
