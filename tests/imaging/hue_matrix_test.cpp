// Hue and saturation matrices: the identity at hue 0 and saturation 1, grey
// from the luminance weights at saturation 0, the half turn about the grey
// axis, and coefficients held inside the fixed-point word.
#include "imaging/colour/hue_matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kLuma[3] = {0.3086, 0.6094, 0.0820};  // red, green, blue

TEST(HueMatrix, NoHueChangeAndFullSaturationIsTheIdentity) {
    double m[9];
    InitHueMatrix(m, 0.0f, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[3 * r + c], r == c ? 1.0 : 0.0, 1e-6) << r << c;

    FixedMatrix4 f;
    InitHueMatrix(f, 0.0f, 1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(f[r][c], r == c ? 65536 : 0, 2) << r << c;
}

// Without saturation every output is the luminance: for column vectors each row
// holds the three weights; the fixed-point form, for row vectors, holds weight r
// across row r.
TEST(HueMatrix, ZeroSaturationGivesTheLuminanceWeights) {
    double m[9];
    InitHueMatrix(m, 0.0f, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[3 * r + c], kLuma[c], 1e-6) << r << c;

    FixedMatrix4 f;
    InitHueMatrix(f, 0.0f, 0.0f);
    const int32_t fixedLuma[3] = {20224, 39937, 5373};  // weight x 65536, truncated
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f[r][c], fixedLuma[r], 2) << r << c;
    EXPECT_EQ(f[3][3], 65536);
}

// A half turn about the grey axis: -1/3 on the diagonal, 2/3 elsewhere; grey
// stays grey at any angle.
TEST(HueMatrix, HalfTurnAboutTheGreyAxis) {
    double m[9];
    InitHueMatrix(m, 180.0f, 1.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[3 * r + c], r == c ? -1.0 / 3 : 2.0 / 3, 1e-5) << r << c;
    for (float hue : {-90.0f, 37.0f, 120.0f, 300.0f}) {
        InitHueMatrix(m, hue, 1.0f);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[3 * r] + m[3 * r + 1] + m[3 * r + 2], 1.0, 1e-5) << hue;
    }
}

// A third of a turn carries each primary onto another.
TEST(HueMatrix, ThirdOfATurnPermutesThePrimaries) {
    double m[9];
    InitHueMatrix(m, 120.0f, 1.0f);
    for (int r = 0; r < 3; ++r) {
        int ones = 0;
        for (int c = 0; c < 3; ++c) {
            const double v = m[3 * r + c];
            EXPECT_TRUE(std::abs(v) < 1e-5 || std::abs(v - 1.0) < 1e-5) << r << c << " " << v;
            ones += std::abs(v - 1.0) < 1e-5 ? 1 : 0;
        }
        EXPECT_EQ(ones, 1) << r;
        EXPECT_LT(std::abs(m[3 * r + r]), 1e-5) << r;
    }
}

// A saturation far beyond any picture's still gives the largest coefficients
// the fixed-point word holds, with their signs, never wrapped ones.
TEST(HueMatrix, FixedPointCoefficientsSaturateInsteadOfWrapping) {
    FixedMatrix4 f;
    InitHueMatrix(f, 0.0f, 100000.0f);
    // (1 - s) x 0.3086 + s is about 69140, 0.6094 (1 - s) about -60939.
    EXPECT_EQ(f[0][0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(f[1][0], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(f[3][3], 65536);
}

}  // namespace
