// Legend: a, b, c the factors and product of a matrix product (c = a x b), m
// its working copy; r a matrix multiplied on the right; s a saturation; t the
// hue angle in radians; (x, y, z) a point and (tx, ty, tz) its image; (r, g, b)
// a colour in lxformRGB, k an output component; (lx, ly, lz) the image of the
// luminance point.
#include "imaging/colour/hue_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "imaging/colour/fixed_point.h"

namespace {

// Sine and cosine of the two rotations that lay the grey axis onto the third
// axis: 45 degrees about the first axis, then the angle whose tangent is
// 1 / sqrt(2) about the second.
constexpr float kSinCos45 = 0.70710677f;
constexpr float kSinGrey = 0.57735026f;
constexpr float kCosGrey = 0.8164966f;

constexpr double kDegreesPerHalfTurn = 180.0;

// mat = mat x r.
void MultiplyRight(ColourMatrix4 mat, ColourMatrix4 r) { matrixmult(r, mat, mat); }

}  // namespace

void identmat(ColourMatrix4 mat) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) mat[y][x] = x == y ? 1.0f : 0.0f;
}

void matrixmult(ColourMatrix4 a, ColourMatrix4 b, ColourMatrix4 c) {
    float temp[4][4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            temp[y][x] = b[y][0] * a[0][x] + b[y][1] * a[1][x] + b[y][2] * a[2][x] + b[y][3] * a[3][x];
    std::memcpy(c, temp, sizeof temp);
}

void cscalemat(ColourMatrix4 mat, float s0, float s1, float s2) {
    float m[4][4];
    identmat(m);
    m[0][0] = s0;
    m[1][1] = s1;
    m[2][2] = s2;
    MultiplyRight(mat, m);
}

void saturatemat(ColourMatrix4 mat, float s) {
    const float a = static_cast<float>(kLumaRed * (1.0 - s));
    const float b = static_cast<float>(kLumaGreen * (1.0 - s));
    const float c = static_cast<float>(kLumaBlue * (1.0 - s));
    float m[4][4] = {
        {a + s, a, a, 0.0f},
        {b, b + s, b, 0.0f},
        {c, c, c + s, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    MultiplyRight(mat, m);
}

namespace {

// mat = mat x the rotation in the plane of axes a and b: rc on both diagonal
// places, rs from a to b and -rs from b to a.
void Rotate(ColourMatrix4 mat, int a, int b, float rs, float rc) {
    float m[4][4];
    identmat(m);
    m[a][a] = rc;
    m[a][b] = rs;
    m[b][a] = -rs;
    m[b][b] = rc;
    MultiplyRight(mat, m);
}

}  // namespace

void xrotatemat(ColourMatrix4 mat, float rs, float rc) { Rotate(mat, 1, 2, rs, rc); }

void yrotatemat(ColourMatrix4 mat, float rs, float rc) { Rotate(mat, 2, 0, rs, rc); }

void zrotatemat(ColourMatrix4 mat, float rs, float rc) { Rotate(mat, 0, 1, rs, rc); }

void zshearmat(ColourMatrix4 mat, float dx, float dy) {
    float m[4][4];
    identmat(m);
    m[0][2] = dx;
    m[1][2] = dy;
    MultiplyRight(mat, m);
}

void xformpnt(ColourMatrix4 mat, float x, float y, float z, float* tx, float* ty, float* tz) {
    *tx = x * mat[0][0] + y * mat[1][0] + z * mat[2][0] + mat[3][0];
    *ty = x * mat[0][1] + y * mat[1][1] + z * mat[2][1] + mat[3][1];
    *tz = x * mat[0][2] + y * mat[1][2] + z * mat[2][2] + mat[3][2];
}

void lxformRGB(FixedMatrix4 mat, int32_t* r, int32_t* g, int32_t* b) {
    constexpr int64_t kFixedOne = 65536;
    constexpr int64_t kTop = 255;
    // Summed wider than the words, so a coefficient far from 1 gives the limit
    // instead of a wrapped sum; within the word's range the sums are the same.
    const int64_t ir = *r, ig = *g, ib = *b;
    int64_t out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = std::clamp<int64_t>((ir * mat[0][k] + ig * mat[1][k] + ib * mat[2][k]) / kFixedOne, 0, kTop);
    *r = static_cast<int32_t>(out[0]);
    *g = static_cast<int32_t>(out[1]);
    *b = static_cast<int32_t>(out[2]);
}

namespace {

// The two turns that lay the grey axis onto the third axis, onto mat.
void GreyAxisOntoThird(ColourMatrix4 mat) {
    xrotatemat(mat, kSinCos45, kSinCos45);
    yrotatemat(mat, -kSinGrey, kCosGrey);
}

// Lays the grey axis onto the third axis, turns about it by `degrees` and lays
// it back. keepLuminance shears the luminance point onto the axis first (and
// back after), so the turn leaves the luminance of every colour as it was.
void HueRotate(ColourMatrix4 mat, float degrees, bool keepLuminance) {
    GreyAxisOntoThird(mat);
    float shearX = 0.0f, shearY = 0.0f;
    if (keepLuminance) {
        // Where the two turns alone carry the luminance point: the turn acts on
        // the colours mat gives, so what mat did before must not move the axis
        // (from the identity this is mat itself).
        float axis[4][4];
        identmat(axis);
        GreyAxisOntoThird(axis);
        float lx = 0.0f, ly = 0.0f, lz = 0.0f;
        xformpnt(axis, kLumaRed, kLumaGreen, kLumaBlue, &lx, &ly, &lz);
        shearX = lx / lz;
        shearY = ly / lz;
        zshearmat(mat, shearX, shearY);
    }
    const double t = degrees * std::numbers::pi / kDegreesPerHalfTurn;
    zrotatemat(mat, static_cast<float>(std::sin(t)), static_cast<float>(std::cos(t)));
    if (keepLuminance) zshearmat(mat, -shearX, -shearY);
    yrotatemat(mat, kSinGrey, kCosGrey);
    xrotatemat(mat, -kSinCos45, kSinCos45);
}

}  // namespace

void simplehuerotatemat(ColourMatrix4 mat, float degrees) { HueRotate(mat, degrees, false); }

void huerotatemat(ColourMatrix4 mat, float degrees) { HueRotate(mat, degrees, true); }

void mat2lmat(ColourMatrix4 mat, FixedMatrix4 out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = ToFixed16(static_cast<double>(mat[i][j]));
}

namespace {

void HueMatrix(ColourMatrix4 m, float hue, float saturation) {
    identmat(m);
    cscalemat(m, 1.0f, 1.0f, 1.0f);
    saturatemat(m, saturation);
    simplehuerotatemat(m, hue);
}

}  // namespace

void InitHueMatrix(double* m, float hue, float saturation) {
    float mat[4][4];
    HueMatrix(mat, hue, saturation);
    // The row-vector matrix transposed, for column vectors.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[3 * r + c] = mat[c][r];
}

void InitHueMatrix(FixedMatrix4 m, float hue, float saturation) {
    float mat[4][4];
    HueMatrix(mat, hue, saturation);
    mat2lmat(mat, m);
}
