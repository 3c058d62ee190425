// The colour adjustment (GBCHS): neutral settings leave the image alone byte
// for byte; the tone table's brightness, contrast, gammas with their levels and
// gain, worked by hand; samples beyond the sample width; 16-bit samples; and
// on colour images the white balance, held to the sample range, before the
// hue and saturation matrix, with products too large for 32 bits; and the
// tone tables kept between calls: a call never gets the table of other
// settings, from one thread or several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QvImageFilters.h"
#include "tests/support/isa_levels.h"

namespace {

constexpr uint32_t kOne = 0x10000;  // 1.0 in 16.16
constexpr uint32_t kIdentityWb[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
constexpr uint32_t kZeroWb[9] = {};

struct Settings {
    int32_t gamma = 0x000A000A, level = 0, brightness = 25, contrast = 10, hue = 180, saturation = 10, gain = 0;
};

template <class T>
void Adjust(std::vector<T>& img, int width, int height, int depth, const uint32_t* wb, const Settings& s) {
    GBCHS(reinterpret_cast<uint8_t*>(img.data()), width, height, depth, wb, s.gamma, s.level, s.brightness, s.contrast,
          s.hue, s.saturation, s.gain);
}

template <class T>
std::vector<T> Noise(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<T> v(count);
    for (T& x : v) x = static_cast<T>(gen());
    return v;
}

// Neutral settings touch nothing, not even samples beyond the sample width.
TEST(ColourAdjustment, NeutralSettingsLeaveTheImageByteForByte) {
    const int32_t neutralGammas[] = {0, 0x000A000A, 0x000A0000, 0x0000000A};
    const uint32_t* neutralWb[] = {nullptr, kIdentityWb, kZeroWb};
    for (int depth : {8, 12, 16, 24, 36, 48})
        for (int32_t gamma : neutralGammas)
            for (const uint32_t* wb : neutralWb) {
                Settings s;
                s.gamma = gamma;
                s.level = 0x01000300;  // levels matter only with two gammas
                const size_t samples = 16 * 9 * (depth > 16 ? 3 : 1);
                if (depth == 8 || depth == 24) {
                    auto img = Noise<uint8_t>(samples, depth), before = img;
                    Adjust(img, 16, 9, depth, wb, s);
                    EXPECT_EQ(img, before) << "depth " << depth << ", gamma " << gamma;
                } else {
                    auto img = Noise<uint16_t>(samples, depth), before = img;
                    Adjust(img, 16, 9, depth, wb, s);
                    EXPECT_EQ(img, before) << "depth " << depth << ", gamma " << gamma;
                }
            }
}

struct ToneCase {
    const char* what;
    Settings s;
    int in, out;
};

Settings With(int32_t gamma, int32_t level, int32_t brightness, int32_t contrast, int32_t gain) {
    Settings s;
    s.gamma = gamma, s.level = level, s.brightness = brightness, s.contrast = contrast, s.gain = gain;
    return s;
}

// 8-bit grey: N = 256, top = 255.
TEST(ColourAdjustment, GreyToneTableFromTheSettings) {
    const int32_t g = 0x000A000A;
    const ToneCase cases[] = {
        // Brightness 30: offset 256 x 5 x 0.002 = 2.56, rounded, held to 255.
        {"brightness 30", With(g, 0, 30, 10, 0), 0, 3},
        {"brightness 30", With(g, 0, 30, 10, 0), 100, 103},
        {"brightness 30", With(g, 0, 30, 10, 0), 252, 255},
        {"brightness 30", With(g, 0, 30, 10, 0), 253, 255},
        // Brightness 20: -2.56; below 0 is 0.
        {"brightness 20", With(g, 0, 20, 10, 0), 2, 0},
        {"brightness 20", With(g, 0, 20, 10, 0), 3, 0},
        {"brightness 20", With(g, 0, 20, 10, 0), 4, 1},
        {"brightness 20", With(g, 0, 20, 10, 0), 100, 97},
        // Contrast is a slope through 0: 2.0 and 0.5 (50.5 rounds up).
        {"contrast 20", With(g, 0, 25, 20, 0), 100, 200},
        {"contrast 20", With(g, 0, 25, 20, 0), 128, 255},
        {"contrast 5", With(g, 0, 25, 5, 0), 101, 51},
        // The first gamma (low half) 2.0 from level 0 on: 255 x (i / 255)^(1/2).
        {"gamma 2.0", With(0x00000014, 0, 25, 10, 0), 0, 0},
        {"gamma 2.0", With(0x00000014, 0, 25, 10, 0), 64, 128},   // 127.75
        {"gamma 2.0", With(0x00000014, 0, 25, 10, 0), 100, 160},  // 159.69
        {"gamma 2.0", With(0x00000014, 0, 25, 10, 0), 200, 226},  // 225.83
        // The second gamma (high half) only below L1: with L1 = 0 it never
        // applies; with L1 = 1024 x 256 / 1024 = 256 it applies everywhere.
        {"second gamma 2.0, L1 0", With(0x00140000, 0, 25, 10, 0), 64, 64},
        {"second gamma 2.0, L1 256", With(0x00140000, 0x04000000, 25, 10, 0), 64, 128},
        // L1 = 512 x 256 / 1024 = 128 at or above L0 = 64: the second gamma
        // (1.0) below 128, the first (2.0) from 128 on.
        {"L1 >= L0", With(0x000A0014, 0x02000100, 25, 10, 0), 100, 100},
        {"L1 >= L0", With(0x000A0014, 0x02000100, 25, 10, 0), 127, 127},
        {"L1 >= L0", With(0x000A0014, 0x02000100, 25, 10, 0), 128, 181},  // 180.67
        {"L1 >= L0", With(0x000A0014, 0x02000100, 25, 10, 0), 144, 192},  // 191.62
        // L1 = 64 below L0 = 192: a blend, exponent 1.5 at 128: 161.06.
        {"L1 < L0", With(0x000A0014, 0x01000300, 25, 10, 0), 60, 60},
        {"L1 < L0", With(0x000A0014, 0x01000300, 25, 10, 0), 128, 161},
        {"L1 < L0", With(0x000A0014, 0x01000300, 25, 10, 0), 200, 226},
        // Gain index 1, 2, 3: 1.41, 2.0, 2.82; anything else 1.0.
        {"gain 1", With(g, 0, 25, 10, 1), 100, 141},
        {"gain 2", With(g, 0, 25, 10, 2), 100, 200},
        {"gain 3", With(g, 0, 25, 10, 3), 50, 141},
        {"gain 3", With(g, 0, 25, 10, 3), 100, 255},
        {"gain 4", With(g, 0, 25, 10, 4), 100, 100},
        {"gain -1", With(g, 0, 25, 10, -1), 100, 100},
    };
    for (const ToneCase& c : cases) {
        std::vector<uint8_t> img(6, static_cast<uint8_t>(c.in));
        Adjust(img, 3, 2, 8, nullptr, c.s);
        EXPECT_EQ(img, std::vector<uint8_t>(6, static_cast<uint8_t>(c.out))) << c.what << ", sample " << c.in;
    }
}

// Deep grey samples take a table as wide as their width; samples at or above
// 2^bits take its last entry.
TEST(ColourAdjustment, DeepGreyAndSamplesBeyondTheWidth) {
    struct DeepCase {
        const char* what;
        int depth;
        Settings s;
        std::vector<uint16_t> in, out;
    };
    const int32_t g = 0x000A000A;
    const DeepCase cases[] = {
        // 16 bits, brightness 30: offset 65536 x 5 x 0.002 = 655.36.
        {"16-bit brightness 30",
         16,
         With(g, 0, 30, 10, 0),
         {0, 1000, 40000, 64879, 64880, 65535},
         {655, 1655, 40655, 65534, 65535, 65535}},
        // 14 bits, contrast 0.5: 16383 x 0.5 = 8191.5 rounds to 8192.
        {"14-bit contrast 5", 14, With(g, 0, 25, 5, 0), {0, 101, 16383, 16384, 65535, 3}, {0, 51, 8192, 8192, 8192, 2}},
        // 12 bits, contrast 0.5: the last entry 4095 x 0.5 = 2047.5, 2048.
        {"12-bit contrast 5",
         12,
         With(g, 0, 25, 5, 0),
         {10, 4095, 4096, 5000, 65535, 101},
         {5, 2048, 2048, 2048, 2048, 51}},
    };
    for (const DeepCase& c : cases) {
        std::vector<uint16_t> img = c.in;
        Adjust(img, 3, 2, c.depth, nullptr, c.s);
        EXPECT_EQ(img, c.out) << c.what;
    }
    // 6-bit grey in bytes: the last entry 63 x 0.5 = 31.5, 32.
    std::vector<uint8_t> bytes = {10, 63, 64, 200, 255, 101};
    Adjust(bytes, 3, 2, 6, nullptr, With(g, 0, 25, 5, 0));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{5, 32, 32, 32, 32, 32}));
}

// With hue and saturation neutral and no white balance, colour samples go
// through the table one by one, all three alike.
TEST(ColourAdjustment, ColourWithOnlyTheGammaChangedMapsEverySample) {
    const Settings s = With(0x00000014, 0, 25, 10, 0);
    for (const uint32_t* wb : {static_cast<const uint32_t*>(nullptr), kIdentityWb, kZeroWb}) {
        std::vector<uint8_t> img = {64, 100, 200, 200, 64, 100};  // two pixels, B, G, R
        Adjust(img, 2, 1, 24, wb, s);
        EXPECT_EQ(img, (std::vector<uint8_t>{128, 160, 226, 226, 128, 160}));
    }
    // 12-bit samples in words (depth 36), contrast 0.5, one sample beyond 4095.
    std::vector<uint16_t> deep = {101, 4095, 9000};
    Adjust(deep, 1, 1, 36, nullptr, With(0x000A000A, 0, 25, 5, 0));
    EXPECT_EQ(deep, (std::vector<uint16_t>{51, 2048, 2048}));
}

// 16.16 white-balance words, rows acting on (R, G, B).
constexpr uint32_t Fixed(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)); }

struct MatrixCase {
    const char* what;
    uint32_t wb[9];
    int32_t saturation;
    uint16_t in[3];  // B, G, R
    int out[3];      // B, G, R
    int tolerance;   // the fixed-point hue matrix need not be exact
};

// Each case's pixel fills a picture of 20 x 15 pixels (more than the pixels
// the matrix pass takes at a time); every pixel must come out as the case says.
template <class T, size_t N>
void ExpectMatrixCases(const MatrixCase (&cases)[N], int depth) {
    constexpr int kW = 20, kH = 15;
    for (const MatrixCase& c : cases) {
        std::vector<T> img;
        for (int p = 0; p < kW * kH; ++p) img.insert(img.end(), c.in, c.in + 3);
        Settings s;
        s.saturation = c.saturation;
        Adjust(img, kW, kH, depth, c.wb, s);
        for (size_t i = 0; i < img.size(); ++i)
            ASSERT_NEAR(img[i], c.out[i % 3], c.tolerance) << c.what << ", pixel " << i / 3 << ", sample " << i % 3;
    }
}

// Saturation 0 makes every output the luminance 0.3086 R + 0.6094 G +
// 0.0820 B of the white-balanced pixel, so what the white balance gave is
// seen in all three samples.
TEST(ColourAdjustment, WhiteBalanceIsHeldToTheSampleRangeBeforeTheHueMatrix) {
    const MatrixCase cases[] = {
        // No white balance: the luminance of (200, 100, 50) is 126.76.
        {"neutral white balance", {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}, 0, {50, 100, 200}, {126, 126, 126}, 0},
        // R x 4 = 800 saturates at 255 first: luminance of (255, 100, 50) 143.73
        // (unsaturated, it would reach the top; on B instead of R, 139).
        {"R x 4", {Fixed(4), 0, 0, 0, kOne, 0, 0, 0, kOne}, 0, {50, 100, 200}, {143, 143, 143}, 0},
        // R x -1 becomes 0: luminance of (0, 100, 50) 65.04.
        {"R x -1", {Fixed(-1), 0, 0, 0, kOne, 0, 0, 0, kOne}, 0, {50, 100, 200}, {65, 65, 65}, 0},
        // Rows mix: R' = 0.5 R + 0.5 G = 150, G' = G, B' = B: luminance 111.33.
        {"R from R and G", {Fixed(0.5), Fixed(0.5), 0, 0, kOne, 0, 0, 0, kOne}, 0, {50, 100, 200}, {111, 111, 111}, 0},
        // Saturation 1.0: the hue matrix is about the identity.
        {"B x 0.5", {kOne, 0, 0, 0, kOne, 0, 0, 0, Fixed(0.5)}, 10, {50, 100, 200}, {25, 100, 200}, 1},
    };
    ExpectMatrixCases<uint8_t>(cases, 24);
}

// 16-bit channels (depth 48): white balance 2.0 on 20000 and the hue matrix
// on 60000 make products beyond 32 bits; the results are as the arithmetic
// says, within what the fixed-point hue matrix's few units of 1/65536 move them.
TEST(ColourAdjustment, SixteenBitChannelsDoNotOverflowTheProducts) {
    const MatrixCase cases[] = {
        {"x 2 on 20000",
         {Fixed(2), 0, 0, 0, Fixed(2), 0, 0, 0, Fixed(2)},
         10,
         {20000, 20000, 20000},
         {40000, 40000, 40000},
         5},
        {"B x 0.5 on 60000",
         {kOne, 0, 0, 0, kOne, 0, 0, 0, Fixed(0.5)},
         10,
         {60000, 60000, 60000},
         {30000, 60000, 60000},
         5},
        // Saturation 0 on (R, G, B) = (60000, 40000, 20000): 44532.
        {"grey of 60000, 40000, 20000",
         {kOne, 0, 0, 0, kOne, 0, 0, 0, Fixed(0.5)},
         0,
         {40000, 40000, 60000},
         {44532, 44532, 44532},
         5},
    };
    ExpectMatrixCases<uint16_t>(cases, 48);
    // 12-bit channels (depth 36) with samples beyond the width: 65535 x 2.0
    // also passes 32 bits, and is held to 4095 before the hue matrix.
    const MatrixCase beyond[] = {
        {"x 2 on 65535",
         {Fixed(2), 0, 0, 0, Fixed(2), 0, 0, 0, Fixed(2)},
         10,
         {65535, 65535, 65535},
         {4095, 4095, 4095},
         1},
    };
    ExpectMatrixCases<uint16_t>(beyond, 36);
}

// Pairs of settings that differ in one input of the tone curve, each with a
// sample and what it becomes (gamma 2.0 unless the row changes it: 255 x
// (i / 255)^(1/2), or 65535 x ...). The calls go A, B, A, B: a kept table
// must serve only calls whose every input matches.
TEST(ColourAdjustment, AKeptToneTableServesOnlyTheSameSettings) {
    struct Pair {
        const char* what;
        int depthA, depthB;
        Settings a, b;
        uint16_t in;
        uint16_t outA, outB;
    };
    const int32_t g2 = 0x00000014, g3 = 0x0000001E;
    const int32_t secondG2 = 0x00140000, secondEverywhere = 0x04000000;  // L0 at full scale
    const Pair pairs[] = {
        // 8-bit grey, sample 100.
        {"8-bit brightness", 8, 8, With(g2, 0, 25, 10, 0), With(g2, 0, 30, 10, 0), 100, 160, 162},  // 161.72
        {"8-bit contrast", 8, 8, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 5, 0), 100, 160, 113},     // 112.92
        {"8-bit gamma", 8, 8, With(g2, 0, 25, 10, 0), With(g3, 0, 25, 10, 0), 100, 160, 187},       // 186.65
        {"8-bit levels", 8, 8, With(secondG2, 0, 25, 10, 0), With(secondG2, secondEverywhere, 25, 10, 0), 100, 100,
         160},
        {"8-bit gain", 8, 8, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 10, 2), 100, 160, 226},  // 225.83
        // 6 bits: 100 is beyond the width and takes the last entry, 63.
        {"8 and 6 bits", 8, 6, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 10, 0), 100, 160, 63},
        // 16-bit grey, sample 1000: 8095.37 at gamma 2.0.
        {"16-bit brightness", 16, 16, With(g2, 0, 25, 10, 0), With(g2, 0, 30, 10, 0), 1000, 8095, 10416},
        {"16-bit contrast", 16, 16, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 5, 0), 1000, 8095, 5724},
        {"16-bit gamma", 16, 16, With(g2, 0, 25, 10, 0), With(g3, 0, 25, 10, 0), 1000, 8095, 16255},
        {"16-bit levels", 16, 16, With(secondG2, 0, 25, 10, 0), With(secondG2, secondEverywhere, 25, 10, 0), 1000, 1000,
         8095},
        {"16-bit gain", 16, 16, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 10, 2), 1000, 8095, 11449},
        // 12 bits: 4095 x (1000 / 4095)^(1/2) = 2023.61.
        {"16 and 12 bits", 16, 12, With(g2, 0, 25, 10, 0), With(g2, 0, 25, 10, 0), 1000, 8095, 2024},
    };
    for (const Pair& p : pairs)
        for (int round = 0; round < 2; ++round)
            for (bool first : {true, false}) {
                const int depth = first ? p.depthA : p.depthB;
                const Settings& s = first ? p.a : p.b;
                const uint16_t out = first ? p.outA : p.outB;
                if (depth <= 8) {
                    std::vector<uint8_t> img(6, static_cast<uint8_t>(p.in));
                    Adjust(img, 3, 2, depth, nullptr, s);
                    EXPECT_EQ(img, std::vector<uint8_t>(6, static_cast<uint8_t>(out)))
                        << p.what << (first ? ", A" : ", B") << ", round " << round;
                } else {
                    std::vector<uint16_t> img(6, p.in);
                    Adjust(img, 3, 2, depth, nullptr, s);
                    EXPECT_EQ(img, std::vector<uint16_t>(6, out))
                        << p.what << (first ? ", A" : ", B") << ", round " << round;
                }
            }
}

// Two read-outs adjusting at once from two threads, each through three
// brightness settings of its own and, each round, one it has not used
// before, so that tables are reused by one thread while the other's new ones
// push older tables out. Gamma and contrast neutral, 16 bits: a sample moves
// by 65536 x 0.002 = 131.072 per brightness unit, rounded (never a tie for
// these units).
TEST(ColourAdjustment, ThreadsAdjustingAtOnceEachGetTheirOwnSettings) {
    constexpr int kW = 256, kH = 64, kRounds = 200;
    constexpr uint16_t kIn = 30000;
    auto adjustTo = [&](int brightness, int& wrong) {
        const auto out = static_cast<uint16_t>(kIn + 131.072 * (brightness - 25) + 0.5);
        std::vector<uint16_t> img(kW * kH, kIn);
        Adjust(img, kW, kH, 16, nullptr, With(0x000A000A, 0, brightness, 10, 0));
        if (img != std::vector<uint16_t>(kW * kH, out)) ++wrong;
    };
    // Brightness 26 .. 28, then 40 .. 239 once each; 22 .. 24, then 10 .. -189.
    auto run = [&](int firstBrightness, int firstOnce, int onceStep, int& wrong) {
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < 3; ++k) adjustTo(firstBrightness + k, wrong);
            adjustTo(firstOnce + onceStep * round, wrong);
        }
    };
    int wrongUp = 0, wrongDown = 0;
    std::thread up(run, 26, 40, 1, std::ref(wrongUp));
    std::thread down(run, 22, 10, -1, std::ref(wrongDown));
    up.join();
    down.join();
    EXPECT_EQ(wrongUp, 0);
    EXPECT_EQ(wrongDown, 0);
}

// The white balance and hue matrix form the same products whatever the
// sample width; only what the results are held to differs. So wherever no
// result reaches 4095, 16-bit channels (depth 48) come out exactly as 12-bit
// channels (depth 36) do, the products' fractions included. White balance
// with fractions in every element, including negative ones, and a turned
// hue with more saturation.
TEST(ColourAdjustment, SixteenBitChannelsGiveWhatTwelveBitChannelsGiveBelowTheirTop) {
    const uint32_t wb[9] = {Fixed(1.1),        Fixed(0.0625) + 3, Fixed(-0.03),  //
                            Fixed(0.02) + 7,   Fixed(0.93),       Fixed(0.041),  //
                            Fixed(-0.05) + 11, Fixed(0.07) + 1,   Fixed(1.2) + 5};
    constexpr int kW = 300, kH = 4;
    std::mt19937 gen(29);
    std::vector<uint16_t> img(3 * kW * kH);
    for (uint16_t& v : img) v = static_cast<uint16_t>(gen() % 1500);
    for (const uint32_t* w : {static_cast<const uint32_t*>(nullptr), wb}) {
        Settings s;
        s.hue = 200, s.saturation = 13;
        std::vector<uint16_t> twelve = img, sixteen = img;
        Adjust(twelve, kW, kH, 36, w, s);
        Adjust(sixteen, kW, kH, 48, w, s);
        ASSERT_LT(*std::max_element(twelve.begin(), twelve.end()), 4095);
        EXPECT_EQ(sixteen, twelve) << (w == nullptr ? "hue matrix only" : "white balance and hue matrix");
    }
}

TEST(ColourAdjustment, NullImagesEmptySizesAndWidthsWithoutASampleDoNothing) {
    std::vector<uint16_t> img(48, 1000);
    const std::vector<uint16_t> before = img;
    const Settings bright = With(0x000A000A, 0, 40, 10, 0);
    GBCHS(nullptr, 4, 4, 16, nullptr, bright.gamma, 0, bright.brightness, 10, 180, 10, 0);
    Adjust(img, 0, 4, 16, nullptr, bright);
    Adjust(img, 4, -4, 16, nullptr, bright);
    Adjust(img, 4, 4, 0, nullptr, bright);
    Adjust(img, 4, 4, -16, nullptr, bright);
    Adjust(img, 4, 4, 51, nullptr, bright);  // 17 bits a channel
    Adjust(img, 4, 4, 100, nullptr, bright);
    EXPECT_EQ(img, before);
}

// The matrix pass of colour images under each build the process may run:
// each gives the plain build's samples, at every sample width the read-outs
// pass (bytes, and words of 10, 12 and 16 bits holding samples beyond their
// width too), over pixel counts up to past 64 (every tail of the vectors) and
// around the chunks of 256 pixels, with each way of forming the products: a
// small matrix in 32 bits, 16-bit samples in two halves, a white balance too
// large for either in 64 bits; hue turned and saturation raised give negative
// and large coefficients.
TEST(ColourAdjustment, EveryBuildGivesThePlainBuildsSamples) {
    struct Matrix {
        const char* what;
        uint32_t wb[9];
        int32_t hue, saturation;
    };
    const Matrix matrices[] = {
        {"hue only", {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}, 120, 10},
        {"white balance and saturation",
         {Fixed(1.5), Fixed(-0.25), 0, 0, Fixed(0.75), 0, 0, Fixed(0.1), Fixed(2)},
         200,
         25},
        {"white balance too large for 32 bits", {0x40000000u, 0, 0, 0, kOne, Fixed(-3), 0, 0, 0x7FFF0000u}, 45, 40},
    };
    std::vector<int> pixelCounts;
    for (int n = 1; n <= 70; ++n) pixelCounts.push_back(n);
    for (const int n : {255, 256, 257, 511, 513, 1000}) pixelCounts.push_back(n);
    unsigned seed = 70;
    for (const int depth : {24, 30, 36, 48})
        for (const Matrix& m : matrices)
            for (const int pixels : pixelCounts) {
                const auto run = [&](auto sample) {
                    using T = decltype(sample);
                    const std::vector<T> image = Noise<T>(3 * static_cast<size_t>(pixels), ++seed);
                    return qvtest::SameAsBaselineAtEveryLevel([&] {
                        std::vector<T> out = image;
                        Settings s;
                        s.hue = m.hue;
                        s.saturation = m.saturation;
                        Adjust(out, pixels, 1, depth, m.wb, s);
                        return out;
                    });
                };
                ASSERT_TRUE(depth == 24 ? run(uint8_t{}) : run(uint16_t{}))
                    << "depth " << depth << ", " << m.what << ", " << pixels << " pixels";
            }
}

}  // namespace
