// The point filters and the progress callback: gains limited to the sample
// range, the white-balance matrix in (R, G, B) on pixels stored B, G, R, with
// 16-bit channels whose products pass 32 bits, paint gains and offsets, and the
// green crosstalk correction that leaves red, blue and the last two columns.
#include "QvImageFilters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Pixform.h"

namespace point_filters_test {

struct GainCase {
    int32_t pixelDepth, gain;
    uint16_t sample, expected;
};

constexpr GainCase kGainCases[] = {
    {8, 1024, 200, 200},                             // 1.0 leaves the sample
    {8, 2048, 200, 255},                             // 400 limited to the byte
    {10, 2048, 600, 1023},                           // 1200 limited to 10 bits
    {10, 2048, 500, 1000},     {8, 1448, 100, 141},  // 144800 / 1024
    {24, 2048, 100, 200},                            // colour bytes
    {30, 4096, 300, 1023},                           // colour, 10 bits per sample
    {16, 65536, 40000, 65535},                       // 64 x: the product passes 32 bits
    {16, -1024, 500, 0},                             // a negative gain gives black, not a wrapped sample
};

TEST(Gain, ScalesBy1024thsAndLimitsToTheSampleTop) {
    for (const GainCase& c : kGainCases) {
        const bool bytes = c.pixelDepth == 8 || c.pixelDepth == 24;
        const int samples = c.pixelDepth > 16 ? 3 * 2 : 2;  // two pixels
        std::vector<uint8_t> bytesImage(samples, static_cast<uint8_t>(c.sample));
        std::vector<uint16_t> wordsImage(samples, c.sample);
        void* image = bytes ? static_cast<void*>(bytesImage.data()) : static_cast<void*>(wordsImage.data());
        EXPECT_EQ(Gain(2, 1, c.pixelDepth, c.gain, image), 0);
        for (int i = 0; i < samples; ++i) {
            const uint32_t got = bytes ? bytesImage[i] : wordsImage[i];
            EXPECT_EQ(got, c.expected) << "depth " << c.pixelDepth << " gain " << c.gain << " sample " << i;
        }
    }
}

TEST(Gain, InvalidSizesLeaveTheImage) {
    std::vector<uint8_t> image(4, 100);
    Gain(0, 4, 8, 2048, image.data());
    Gain(4, -1, 8, 2048, image.data());
    Gain(4, 1, 8, 2048, nullptr);
    EXPECT_EQ(image, std::vector<uint8_t>(4, 100));
}

constexpr uint32_t kOne = 0x10000, kHalf = 0x8000;

TEST(ColorBalance, TheIdentityAndTheZeroMatrixLeaveTheImage) {
    const std::vector<uint8_t> original = {10, 20, 30, 200, 100, 50};
    const uint32_t identity[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const uint32_t zero[9] = {};
    for (const uint32_t* matrix : {identity, zero}) {
        std::vector<uint8_t> image = original;
        ColorBalance(image.data(), 2, 1, 24, matrix);
        EXPECT_EQ(image, original);
    }
}

// Rows act on the column (R, G, B); samples are stored B, G, R.
TEST(ColorBalance, RowsGiveRedGreenBlueOfStoredBlueGreenRed) {
    // R' = B, G' = 2 G, B' = R - G
    const uint32_t matrix[9] = {0, 0, kOne, 0, 2 * kOne, 0, kOne, static_cast<uint32_t>(-int32_t{kOne}), 0};
    struct Case {
        uint8_t in[3], out[3];
    };
    const Case cases[] = {
        {{10, 20, 30}, {10, 40, 10}},   // B' = 30 - 20, G' = 40, R' = 10
        {{10, 200, 30}, {0, 255, 10}},  // B' negative gives 0, G' 400 gives 255
        {{7, 0, 255}, {255, 0, 7}},     // B' = 255 is the top
    };
    for (const Case& c : cases) {
        uint8_t image[3] = {c.in[0], c.in[1], c.in[2]};
        ColorBalance(image, 1, 1, 24, matrix);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(image[i], c.out[i]) << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
    }
}

// 16 bits per channel: 60000 x 0x10000 already passes 2^31.
TEST(ColorBalance, SixteenBitChannelsPassThirtyTwoBitProducts) {
    // R' = (R + G) / 2, G' = G / 2, B' = B
    const uint32_t matrix[9] = {kHalf, kHalf, 0, 0, kHalf, 0, 0, 0, kOne};
    uint16_t image[3] = {40000, 50000, 60000};  // B, G, R
    ColorBalance(reinterpret_cast<uint8_t*>(image), 1, 1, 48, matrix);
    EXPECT_EQ(image[0], 40000);
    EXPECT_EQ(image[1], 25000);
    EXPECT_EQ(image[2], 55000);

    // 10 bits per channel (depth 30): limited to 1023.
    const uint32_t gain[9] = {kOne + kHalf, 0, 0, 0, kOne, 0, 0, 0, kOne};
    uint16_t deep[3] = {100, 200, 1000};
    ColorBalance(reinterpret_cast<uint8_t*>(deep), 1, 1, 30, gain);
    EXPECT_EQ(deep[2], 1023);
    EXPECT_EQ(deep[1], 200);
    EXPECT_EQ(deep[0], 100);
}

TEST(UpdateColorMatrix, PaintGainsScaleRowsAndTheSmallestRowSumBecomesOne) {
    // Paint words 0 to 2 = 100, 100, 50: row 0 takes word 2, so it becomes 0.5,
    // and dividing by 0.5 gives rows 1, 2, 2.
    uint32_t matrix[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const uint16_t paint[3] = {100, 100, 50};
    UpdateColorMatrix(matrix, paint);
    const uint32_t expected[9] = {0x10000, 0, 0, 0, 0x20000, 0, 0, 0, 0x20000};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
}

TEST(UpdateColorMatrix, NeutralGainsAndAZeroRowSumLeaveTheWords) {
    const uint32_t original[9] = {kOne, kHalf, 0, 0, kOne, 0, 3, 0, kOne};
    uint32_t matrix[9];
    std::copy(original, original + 9, matrix);
    const uint16_t neutral[3] = {100, 100, 100};
    UpdateColorMatrix(matrix, neutral);
    EXPECT_TRUE(std::equal(matrix, matrix + 9, original));

    uint32_t zero[9] = {};
    const uint16_t paint[3] = {50, 120, 80};
    UpdateColorMatrix(zero, paint);
    for (uint32_t word : zero) EXPECT_EQ(word, 0u);
}

// A coefficient past the 16.16 range is held at the largest word rather than wrapped.
TEST(UpdateColorMatrix, CoefficientsPastTheWordAreHeld) {
    uint32_t matrix[9] = {0x7FFF0000, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const uint16_t paint[3] = {100, 100, 200};  // row 0 doubled to 65534; the smallest row sum is 1
    UpdateColorMatrix(matrix, paint);
    EXPECT_EQ(matrix[0], 0x7FFFFFFFu);
    EXPECT_EQ(matrix[4], kOne);
    EXPECT_EQ(matrix[8], kOne);
}

TEST(PaintOffset, OffsetsInThousandthsOfFullScaleGoToBlueGreenRed) {
    // Words 3 to 5 = 250, 250, 500: +255 x 250 / 1000 = +63 on every B sample.
    const uint16_t offsets[3] = {250, 250, 500};
    uint8_t image[6] = {100, 100, 100, 200, 50, 60};
    PaintOffset(image, 2, 24, offsets);
    const uint8_t expected[6] = {163, 100, 100, 255, 50, 60};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image[i], expected[i]) << i;

    // 10 bits per sample: word 3 = 0 gives -250 x 1023 / 1000 = -255 (toward zero) on R.
    const uint16_t darker[3] = {0, 250, 250};
    uint16_t deep[6] = {10, 20, 100, 10, 20, 1000};
    PaintOffset(reinterpret_cast<uint8_t*>(deep), 2, 30, darker);
    const uint16_t expectedDeep[6] = {10, 20, 0, 10, 20, 745};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(deep[i], expectedDeep[i]) << i;
}

TEST(PaintOffset, NeutralOffsetsAndGreyImagesAreLeft) {
    const uint16_t neutral[3] = {250, 250, 250};
    const uint16_t offsets[3] = {500, 500, 500};
    uint8_t image[3] = {1, 2, 3};
    PaintOffset(image, 1, 24, neutral);
    PaintOffset(image, 1, 16, offsets);
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[1], 2);
    EXPECT_EQ(image[2], 3);
}

// The mosaics of Pixform.h, top-left 2 x 2: row 0, then row 1.
struct BayerLayout {
    int32_t code;
    const char* rows[2];
};
constexpr BayerLayout kBayerLayouts[] = {
    {BAYER_GRBG, {"GR", "BG"}},
    {BAYER_BGGR, {"BG", "GR"}},
    {BAYER_RGGB, {"RG", "GB"}},
    {BAYER_GBRG, {"GB", "RG"}},
};

// Green G with right neighbour N becomes G + N (linear + square N), with the
// coefficients of the colour its row shares with G; nothing else changes, and
// greens in the last two columns are left.
template <class Sample>
void CheckGreenBalance(int32_t bits, int32_t top, Sample base) {
    constexpr int32_t kWidth = 7, kHeight = 4;
    constexpr int32_t kBlueLinear = 1, kBlueSquare = 0, kRedLinear = 2, kRedSquare = 1;
    for (const BayerLayout& layout : kBayerLayouts) {
        std::vector<Sample> source(kWidth * kHeight), destination(source.size(), 0);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<Sample>(base + i);
        BayerGreenBalance(reinterpret_cast<const uint8_t*>(source.data()),
                          reinterpret_cast<uint8_t*>(destination.data()), kWidth, kHeight, bits, layout.code,
                          kBlueLinear, kBlueSquare, kRedLinear, kRedSquare);
        for (int32_t y = 0; y < kHeight; ++y) {
            const std::string row = layout.rows[y % 2];
            const bool redRow = row.find('R') != std::string::npos;
            for (int32_t x = 0; x < kWidth; ++x) {
                const int64_t g = source[y * kWidth + x];
                int64_t expected = g;
                if (row[x % 2] == 'G' && x < kWidth - 2) {
                    const int64_t n = source[y * kWidth + x + 1];
                    expected = redRow ? g + n * (kRedLinear + kRedSquare * n) : g + n * (kBlueLinear + kBlueSquare * n);
                    expected = std::min<int64_t>(expected, top);
                }
                EXPECT_EQ(destination[y * kWidth + x], expected)
                    << "code " << layout.code << " at " << x << "," << y << " (" << row[x % 2] << ")";
            }
        }
    }
}

TEST(BayerGreenBalance, OnlyGreensBeforeTheLastTwoColumnsChange) {
    CheckGreenBalance<uint8_t>(8, 255, 1);      // red rows reach past 255
    CheckGreenBalance<uint16_t>(10, 1023, 20);  // and past 1023
}

TEST(BayerGreenBalance, ZeroCoefficientsCopyTheSource) {
    std::vector<uint16_t> source(6 * 3), destination(source.size(), 9);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(1000 * i);
    BayerGreenBalance(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<uint8_t*>(destination.data()),
                      6, 3, 16, BAYER_RGGB, 0, 0, 0, 0);
    EXPECT_EQ(destination, source);
}

// ---- Progress callback --------------------------------------------------------

struct CallLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

void LogCall(void* context, uint32_t done, uint32_t total) {
    static_cast<CallLog*>(context)->calls.emplace_back(done, total);
}

TEST(DoCallback, WithoutACallbackDoesNothing) {
    CallLog log;
    SetImgProcessingCallback(nullptr, &log);
    DoCallback(1, 2);
    EXPECT_TRUE(log.calls.empty());
}

TEST(DoCallback, HandsTheStoredContextDoneAndTotal) {
    CallLog log;
    SetImgProcessingCallback(LogCall, &log);
    DoCallback(3, 7);
    SetImgProcessingCallback(nullptr, nullptr);
    DoCallback(4, 7);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(3u, 7u));
}

}  // namespace point_filters_test
