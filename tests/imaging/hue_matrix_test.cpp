// Hue and saturation matrices: the identity at hue 0 and saturation 1, grey
// from the luminance weights at saturation 0, the half turn about the grey
// axis, and coefficients held inside the fixed-point word.
#include "imaging/colour/hue_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The shear is the identity with [0][2] = dx and [1][2] = dy: on the row
// vector (x, y, z, 1) it adds dx x + dy y to the third component. The fourth
// row translates a point.
TEST(ColourMatrixKit, ShearAndPointTransform) {
    float m[4][4];
    identmat(m);
    zshearmat(m, 0.5f, -2.0f);
    float tx = 0, ty = 0, tz = 0;
    xformpnt(m, 1.0f, 2.0f, 4.0f, &tx, &ty, &tz);
    EXPECT_FLOAT_EQ(tx, 1.0f);
    EXPECT_FLOAT_EQ(ty, 2.0f);
    EXPECT_FLOAT_EQ(tz, 4.0f + 0.5f * 1.0f - 2.0f * 2.0f);

    identmat(m);
    m[3][0] = 10.0f;
    m[3][2] = -1.0f;
    m[0][1] = 3.0f;  // the first component feeds the second output
    xformpnt(m, 1.0f, 2.0f, 4.0f, &tx, &ty, &tz);
    EXPECT_FLOAT_EQ(tx, 11.0f);
    EXPECT_FLOAT_EQ(ty, 5.0f);
    EXPECT_FLOAT_EQ(tz, 3.0f);
}

// lxformRGB: each output is sum(input x column) / 65536, truncated toward
// zero, with no translation row, then held to 0..255.
struct LxformCase {
    const char* what;
    int32_t diagonal[3];  // the rest of the 3 x 3 is 0 unless `feed` is set
    int32_t feed;         // mat[1][0]: green into the first output
    int32_t in[3];
    int32_t out[3];
};
constexpr LxformCase kLxformCases[] = {
    {"identity", {65536, 65536, 65536}, 0, {10, 200, 255}, {10, 200, 255}},
    {"halves truncate", {32768, 32768, 32768}, 0, {3, 5, 255}, {1, 2, 127}},
    {"below 0 gives 0", {-65536, 65536, 65536}, 0, {10, 20, 30}, {0, 20, 30}},
    {"above 255 gives 255", {65536, 2 * 65536, 65536}, 0, {10, 200, 30}, {10, 255, 30}},
    {"mixed input", {65536, 65536, 65536}, -65536, {100, 40, 30}, {60, 40, 30}},
    {"mixed below 0", {65536, 65536, 65536}, -65536, {10, 40, 30}, {0, 40, 30}},
    // 255 x 10000000 does not fit a signed 32-bit sum: still a bright white,
    // never a wrapped negative.
    {"large coefficient", {10000000, 65536, 65536}, 0, {255, 1, 2}, {255, 1, 2}},
};

TEST(ColourMatrixKit, LxformRgbTruncatesAndClamps) {
    for (const LxformCase& c : kLxformCases) {
        int32_t m[4][4] = {};
        for (int i = 0; i < 3; ++i) m[i][i] = c.diagonal[i];
        m[1][0] = c.feed;
        m[3][0] = m[3][1] = m[3][2] = 1000 * 65536;  // a translation row it must not add
        m[3][3] = 65536;
        int32_t r = c.in[0], g = c.in[1], b = c.in[2];
        lxformRGB(m, &r, &g, &b);
        EXPECT_EQ(r, c.out[0]) << c.what;
        EXPECT_EQ(g, c.out[1]) << c.what;
        EXPECT_EQ(b, c.out[2]) << c.what;
    }
}

double Luminance(float x, float y, float z) { return kLuma[0] * x + kLuma[1] * y + kLuma[2] * z; }

// The luminance-keeping hue turn leaves the luminance of every colour as it
// was; the plain turn about the grey axis keeps grey but not the luminance of
// a saturated colour.
TEST(ColourMatrixKit, HueRotationKeepsLuminanceWhereTheSimpleOneNeedNot) {
    constexpr float kPoints[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.7f, 0.4f}};
    float maxSimpleChange = 0;
    for (const float degrees : {30.0f, 90.0f, 120.0f, 200.0f, -75.0f}) {
        float keeping[4][4], simple[4][4];
        identmat(keeping);
        identmat(simple);
        huerotatemat(keeping, degrees);
        simplehuerotatemat(simple, degrees);
        for (const auto& p : kPoints) {
            float tx = 0, ty = 0, tz = 0;
            xformpnt(keeping, p[0], p[1], p[2], &tx, &ty, &tz);
            EXPECT_NEAR(Luminance(tx, ty, tz), Luminance(p[0], p[1], p[2]), 1e-5) << degrees << " " << p[0];
            xformpnt(simple, p[0], p[1], p[2], &tx, &ty, &tz);
            maxSimpleChange = std::max<float>(
                maxSimpleChange, static_cast<float>(std::abs(Luminance(tx, ty, tz) - Luminance(p[0], p[1], p[2]))));
        }
        // Grey stays grey under either turn.
        float gx = 0, gy = 0, gz = 0;
        xformpnt(keeping, 0.5f, 0.5f, 0.5f, &gx, &gy, &gz);
        EXPECT_NEAR(gx, 0.5f, 1e-5) << degrees;
        EXPECT_NEAR(gy, 0.5f, 1e-5) << degrees;
        EXPECT_NEAR(gz, 0.5f, 1e-5) << degrees;
    }
    EXPECT_GT(maxSimpleChange, 0.1f);
}

// Both turns act on the matrix they are given: after a saturation change the
// turn composes with it (mat x turn), as InitHueMatrix composes its steps.
TEST(ColourMatrixKit, HueRotationComposesWithTheGivenMatrix) {
    float scaled[4][4], turn[4][4], expected[4][4];
    identmat(scaled);
    cscalemat(scaled, 0.5f, 1.0f, 2.0f);
    identmat(turn);
    huerotatemat(turn, 45.0f);
    matrixmult(turn, scaled, expected);  // scaled x turn
    huerotatemat(scaled, 45.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(scaled[r][c], expected[r][c], 1e-5) << r << c;
}

}  // namespace
