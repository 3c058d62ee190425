// Sharpening through the driver's export: one brighter sample in a flat
// field, worked by hand through the Laplacian, the strength table, the
// threshold on its 8-bit scale and the clamps, for grey and colour samples of
// several depths.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "QvImageFilters.h"

namespace {

constexpr int kSide = 7;  // the picture is 7 x 7 pixels, the bright one in the middle
constexpr int kMid = kSide / 2;

// A flat picture of `field` with `centre` in the middle, `channels` samples a pixel.
template <class T>
std::vector<T> BrightCentre(int channels, int field, int centre) {
    std::vector<T> px(static_cast<size_t>(kSide) * kSide * channels, static_cast<T>(field));
    for (int k = 0; k < channels; ++k)
        px[(static_cast<size_t>(kMid) * kSide + kMid) * channels + k] = static_cast<T>(centre);
    return px;
}

// What a sharpened picture should hold: `centre` in the middle, `ring` on its
// eight neighbours, `rest` on the other processed pixels and the field on the border.
template <class T>
void ExpectPicture(const std::vector<T>& out, int channels, int field, int centre, int ring, int rest,
                   const std::string& what) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool border = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            const int dx = x - kMid, dy = y - kMid;
            int expected = rest;
            if (border)
                expected = field;
            else if (dx == 0 && dy == 0)
                expected = centre;
            else if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)
                expected = ring;
            for (int k = 0; k < channels; ++k)
                ASSERT_EQ(out[(static_cast<size_t>(y) * kSide + x) * channels + k], expected)
                    << what << ", pixel " << x << ", " << y << ", sample " << k;
        }
}

struct SharpenCase {
    int pixelDepth, level, threshold;
    int field, bright;       // the picture
    int centre, ring, rest;  // the result
};

TEST(Sharpen, BrightSampleInAFlatField) {
    const SharpenCase cases[] = {
        // 8-bit grey, 110 in 100, level 4 (strength 4): L = 80, m = 20, the
        // centre becomes 130; each neighbour sees L = -10, m = -3 and becomes 97.
        {8, 4, 0, 100, 110, 130, 97, 100},
        // Levels: 0 and below copy; 1 gives a quarter (5 up, 3 x 1 / 4 = 0
        // down); 6 gives 30 and 4; 7 gives strength 8 (40 and 6); 9 is 7.
        {8, -1, 0, 100, 110, 110, 100, 100},
        {8, 0, 0, 100, 110, 110, 100, 100},
        {8, 1, 0, 100, 110, 115, 100, 100},
        {8, 6, 0, 100, 110, 140, 96, 100},
        {8, 7, 0, 100, 110, 150, 94, 100},
        {8, 9, 0, 100, 110, 150, 94, 100},
        // Threshold, halved for bytes: 5 leaves 18 and 1; 6 takes the
        // neighbours' 3 whole; 39 leaves the centre 1; 40, twice the centre's
        // response, leaves the copy, and so does anything above.
        {8, 4, 5, 100, 110, 128, 99, 100},
        {8, 4, 6, 100, 110, 127, 100, 100},
        {8, 4, 39, 100, 110, 111, 100, 100},
        {8, 4, 40, 100, 110, 110, 100, 100},
        {8, 4, 255, 100, 110, 110, 100, 100},
        {8, 4, INT_MAX, 100, 110, 110, 100, 100},
        // A threshold far below 0 leaves every response whole: each processed
        // sample moves by half the range, 127, up where m > 0, down elsewhere.
        {8, 4, INT_MIN, 100, 110, 237, 0, 0},
        // 10-bit grey: 440 in 400 gives L = 320, m = 80: 520; the neighbours
        // m = -10: 390. Threshold 40 x 1023 / 512 = 79 leaves the centre 1;
        // 41 (81) leaves the copy.
        {10, 4, 0, 400, 440, 520, 390, 400},
        {10, 4, 40, 400, 440, 441, 400, 400},
        {10, 4, 41, 400, 440, 440, 400, 400},
        {10, 7, 0, 400, 440, 600, 380, 400},
        // 16-bit grey, clamped at the top: 65000 in 60000, m = 10000, a
        // (limited to half, 32767) 10000: 65535; neighbours m = -1250: 58750.
        {16, 4, 0, 60000, 65000, 65535, 58750, 60000},
    };
    for (const SharpenCase& c : cases) {
        const std::string what = "depth " + std::to_string(c.pixelDepth) + ", level " + std::to_string(c.level) +
                                 ", threshold " + std::to_string(c.threshold);
        if (c.pixelDepth == 8) {
            const auto src = BrightCentre<uint8_t>(1, c.field, c.bright);
            std::vector<uint8_t> dst(src.size(), 0xA5);
            Sharpen(kSide, kSide, c.pixelDepth, c.level, c.threshold, src.data(), dst.data());
            ExpectPicture(dst, 1, c.field, c.centre, c.ring, c.rest, what);
            EXPECT_EQ(src, BrightCentre<uint8_t>(1, c.field, c.bright)) << what << ": the source stays";
        } else {
            const auto src = BrightCentre<uint16_t>(1, c.field, c.bright);
            std::vector<uint16_t> dst(src.size(), 0xA5A5);
            Sharpen(kSide, kSide, c.pixelDepth, c.level, c.threshold, src.data(), dst.data());
            ExpectPicture(dst, 1, c.field, c.centre, c.ring, c.rest, what);
        }
    }
}

// Colour goes through SharpenColor, whose Laplacian is of the brightness
// (s0 + 2 s1 + s2) / 4 and shifted once more: 110 in 100 gives m = 10 and 120;
// the neighbours m = -2 and 98. 12-bit samples (depth 36) in 16-bit words:
// 1080 in 1000, m = 80 and 1160; neighbours m = -10 and 990.
TEST(Sharpen, ColourSamplesMoveTogether) {
    {
        const auto src = BrightCentre<uint8_t>(3, 100, 110);
        std::vector<uint8_t> dst(src.size(), 0);
        Sharpen(kSide, kSide, 24, 4, 0, src.data(), dst.data());
        ExpectPicture(dst, 3, 100, 120, 98, 100, "24-bit");
    }
    {
        const auto src = BrightCentre<uint16_t>(3, 1000, 1080);
        std::vector<uint16_t> dst(src.size(), 0);
        Sharpen(kSide, kSide, 36, 4, 0, src.data(), dst.data());
        ExpectPicture(dst, 3, 1000, 1160, 990, 1000, "36-bit");
    }
}

// SharpenColor takes a gain of the level table, 0 to 8; one beyond it is
// taken as the nearest. Gain 8 on 110 in 100: the centre's Laplacian 10 gives
// (8 x 10) >> 2 = 20, 130; a neighbour's -2 gives (8 x 2) >> 2 = 4, 96.
TEST(Sharpen, AColourStrengthBeyondTheLevelTableIsTheNearestOfIt) {
    struct Case {
        int strength;
        int centre, ring;
    };
    constexpr Case kCases[] = {{8, 130, 96},  {9, 130, 96},   {1000, 130, 96},    {INT_MAX, 130, 96},
                               {0, 110, 100}, {-1, 110, 100}, {INT_MIN, 110, 100}};
    const auto src = BrightCentre<uint8_t>(3, 100, 110);
    for (const Case& c : kCases) {
        std::vector<uint8_t> dst = src;
        SharpenColor(c.strength, 0, src.data(), dst.data(), kSide, kSide, 24);
        ExpectPicture(dst, 3, 100, c.centre, c.ring, 100, "strength " + std::to_string(c.strength));
    }
}

TEST(Sharpen, NullBuffersEmptySizesAndDepthsWithoutALayoutDoNothing) {
    const auto src = BrightCentre<uint16_t>(3, 100, 110);
    std::vector<uint16_t> dst(src.size(), 0xA5A5);
    const std::vector<uint16_t> untouched = dst;
    Sharpen(kSide, kSide, 8, 4, 0, nullptr, dst.data());
    Sharpen(kSide, kSide, 8, 4, 0, src.data(), nullptr);
    Sharpen(0, kSide, 8, 4, 0, src.data(), dst.data());
    Sharpen(kSide, -1, 8, 4, 0, src.data(), dst.data());
    Sharpen(kSide, kSide, 0, 4, 0, src.data(), dst.data());
    Sharpen(kSide, kSide, -8, 4, 0, src.data(), dst.data());
    Sharpen(kSide, kSide, 64, 4, 0, src.data(), dst.data());
    Sharpen(kSide, kSide, 1000, 4, INT_MIN, src.data(), dst.data());
    EXPECT_EQ(dst, untouched);
}

}  // namespace
