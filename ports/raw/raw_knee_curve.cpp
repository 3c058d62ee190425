// Names: x and y the six knee points (fractions of full scale), K(i) the table
// entry of point i, M the largest table value, a, b, c, d the coefficients of
// one spline segment (s the segment's coefficients) and u the position in it as
// a fraction of M (m in the code); k a segment.
#include "ports/raw/raw_knee_curve.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "imagelib/tone_curve.h"

namespace {

constexpr int kPoints = 6;
constexpr int kSegments = kPoints - 1;
constexpr int kCoefficients = 4;
constexpr double kPercent = 100.0;
constexpr uint32_t kLargestEntryValue = 0xFFFF;
// The segment that runs on to M rather than to the next point; the last
// segment, written after it, takes back its entries from K(4) on.
constexpr int kSegmentToLargest = 3;

// Point 2k + i of word k: x in byte 2i, y in byte 2i + 1.
void DecodePoints(const uint32_t words[kKneeWords], double* x, double* y) {
    for (int k = 0; k < kKneeWords; ++k)
        for (int i = 0; i < 2; ++i) {
            x[2 * k + i] = ((words[k] >> (16 * i)) & 0xFF) / kPercent;
            y[2 * k + i] = ((words[k] >> (16 * i + 8)) & 0xFF) / kPercent;
        }
}

bool HasEqualLeadingPositions(const double* x) {
    for (int i = 1; i < kSegments; ++i)
        if (x[i] == x[i - 1]) return true;
    return false;
}

bool Rises(const double* x) {
    for (int i = 1; i < kPoints; ++i)
        if (!(x[i] > x[i - 1])) return false;
    return true;
}

// The table value of one spline result, truncated toward zero into 0..M.
uint16_t EntryValue(double value, uint32_t largest) {
    const double limit = std::min<double>(largest, kLargestEntryValue);
    if (!(value > 0.0)) return 0;  // NaN too
    if (value > limit) return static_cast<uint16_t>(limit);
    return static_cast<uint16_t>(value);
}

}  // namespace

bool BuildKneeCurveTable(uint32_t words[kKneeWords], uint32_t largest, uint16_t* table, size_t entries) {
    double x[kPoints], y[kPoints];
    DecodePoints(words, x, y);
    double coef[kSegments * kCoefficients];
    // Positions that do not rise would divide by a zero or negative interval;
    // such points are treated as an unsolvable curve.
    if (largest == 0 || HasEqualLeadingPositions(x) || !Rises(x) || !Resolve5thOrderSpline(x, y, coef)) {
        std::copy(std::begin(kIdentityKneeWords), std::end(kIdentityKneeWords), words);
        return false;
    }
    const double m = largest;
    int64_t K[kPoints];
    for (int i = 0; i < kPoints; ++i) K[i] = static_cast<int64_t>(x[i] * m);
    const auto limit = static_cast<int64_t>(entries);
    for (int k = 0; k < kSegments; ++k) {
        const double* s = coef + kCoefficients * k;
        const int64_t from = k == 0 ? 0 : K[k];
        const int64_t to = std::min(k == kSegmentToLargest ? static_cast<int64_t>(largest) : K[k + 1], limit);
        for (int64_t l = std::max<int64_t>(from, 0); l < to; ++l) {
            const double u = static_cast<double>(l - K[k]) / m;
            table[l] = EntryValue((((u * s[0] + s[1]) * u + s[2]) * u + s[3]) * m, largest);
        }
    }
    return true;
}
