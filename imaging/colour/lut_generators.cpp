// Lookup-table generators, the compander and the 4 x 4 inverse.
//
// Names: M the largest input code, i an entry, s and d the exponential and
// logarithmic strengths, g a gamma, r the compander's range; in the inverse, c
// the cofactor of an element, adj the adjugate, det the determinant.
//
// Legend: n a table's entries and M its largest input (n - 1); s, d, g the
// exponential, logarithmic and gamma curves' strengths in their own units; v a
// value held to a limit; m a 4 x 4 matrix, r, c a row and column of it and k
// the 3 x 3 minor left without them.
#include "imaging/colour/lut_generators.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kExpStrengthUnit = 0.001;
constexpr double kLogStrengthUnit = 0.01;
constexpr double kGammaHundredths = 0.01;
constexpr double kGammaTenths = 0.1;
constexpr int kOrder = 4;

int Down(int inBits, int outBits) { return inBits > outBits ? inBits - outBits : 0; }

int64_t Entries(int inBits) { return inBits < 0 ? 0 : int64_t{1} << inBits; }

// v limited to 0 .. limit and truncated.
uint16_t LimitAndTruncate(double v, double limit) {
    if (v < 0.0) return 0;
    if (v > limit) return static_cast<uint16_t>(static_cast<int64_t>(limit));
    return static_cast<uint16_t>(static_cast<int64_t>(v));
}

void ShiftDown(uint16_t* table, int64_t n, int by) {
    if (by <= 0) return;
    for (int64_t i = 0; i < n; ++i) table[i] = static_cast<uint16_t>(table[i] >> by);
}

// The determinant of the 3 x 3 minor of m without row r and column c.
double Minor(const double* m, int r, int c) {
    double k[9];
    int n = 0;
    for (int i = 0; i < kOrder; ++i)
        for (int j = 0; j < kOrder; ++j)
            if (i != r && j != c) k[n++] = m[i * kOrder + j];
    return k[0] * (k[4] * k[8] - k[5] * k[7]) - k[1] * (k[3] * k[8] - k[5] * k[6]) + k[2] * (k[3] * k[7] - k[4] * k[6]);
}

}  // namespace

void UnityLut(int inBits, int outBits, uint16_t* table) {
    const int64_t n = Entries(inBits);
    const int down = Down(inBits, outBits);
    for (int64_t i = 0; i < n; ++i) table[i] = static_cast<uint16_t>(i >> down);
}

void ResetLut(uint16_t* table, int count) {
    for (int i = 0; i < count; ++i) table[i] = 0;
}

void GenerateExpLut(int strength, int inBits, int outBits, uint16_t* table) {
    const int64_t n = Entries(inBits);
    const double M = static_cast<double>(n - 1);
    const double s = strength * kExpStrengthUnit;
    const double full = std::exp(M * s) - 1.0;
    for (int64_t i = 0; i < n; ++i) table[i] = LimitAndTruncate(M * (std::exp(i * s) - 1.0) / full, M);
    ShiftDown(table, n, Down(inBits, outBits));
}

void GenerateLogLut(int strength, int inBits, int outBits, uint16_t* table) {
    const int64_t n = Entries(inBits);
    const double M = static_cast<double>(n - 1);
    const double d = strength * kLogStrengthUnit;
    const double full = std::log((M + 1.0 / d) * d);
    for (int64_t i = 0; i < n; ++i) table[i] = LimitAndTruncate(M * std::log((i + 1.0 / d) * d) / full, M);
    ShiftDown(table, n, Down(inBits, outBits));
}

void GenerateGammaLut(int gamma, int count, uint16_t* table) {
    const double g = gamma * kGammaHundredths;
    const double n = static_cast<double>(count);
    for (int i = 0; i < count; ++i) {
        if (i == 0 || g == 1.0)
            table[i] = static_cast<uint16_t>(i);
        else
            table[i] = LimitAndTruncate(n * std::pow(i / n, 1.0 / g), n);
    }
}

void GenerateGammaLut(int gammaLow, int gammaHigh, int rampStart, int rampEnd, int inBits, int outBits,
                      uint16_t* table) {
    const int64_t n = Entries(inBits);
    if (n - 1 < 1) return;
    const double M = static_cast<double>(n - 1);
    const double g1 = gammaLow * kGammaTenths, g2 = gammaHigh * kGammaTenths;
    for (int64_t i = 0; i < n; ++i) {
        double g = g2;
        if (i < rampStart)
            g = g1;
        else if (i < rampEnd)
            g = g1 + (g2 - g1) * static_cast<double>(i - rampStart) / static_cast<double>(rampEnd - rampStart);
        if (i == 0 || g == 1.0)
            table[i] = static_cast<uint16_t>(i);
        else
            table[i] = LimitAndTruncate(M * std::pow(static_cast<double>(i) / M, 1.0 / g), M);
    }
    ShiftDown(table, n, Down(inBits, outBits));
}

int LinearToLog(int value, int low, int high) {
    const int r = high - low;
    if (value < r / 2) return value / 2;
    if (value < 3 * r / 4) return value - r / 4;
    return 2 * value - r;
}

int LogToLinear(int value, int low, int high) {
    const int r = high - low;
    if (value < r / 4) return 2 * value;
    if (value < r / 2) return value + r / 4;
    return (value + r) >> 1;
}

int Invert4x4Matrix(const double* m, double* inverse) {
    double adj[kOrder * kOrder];
    for (int r = 0; r < kOrder; ++r)
        for (int c = 0; c < kOrder; ++c) {
            const double cofactor = ((r + c) % 2 == 0 ? 1.0 : -1.0) * Minor(m, r, c);
            adj[c * kOrder + r] = cofactor;  // the adjugate is the cofactors transposed
        }
    const double det = m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
    if (det == 0.0) return 0;
    const double scale = 1.0 / det;
    for (int i = 0; i < kOrder * kOrder; ++i) inverse[i] = adj[i] * scale;
    return 1;
}
