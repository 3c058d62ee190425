// The predefined tone curves and the solver behind them.
//
// Names: n a matrix's order (in GeneratePredefinedLut the table's entries), a
// the matrix, b the right-hand side, i, j, k a row, a column and a running
// index, p a pivot row; x and y the knots, h the knots' spacing, m the spline's
// system, s a segment's four coefficients, t the position in a segment, v an
// entry, k also a curve's knots.
#include "imagelib/tone_curve.h"

#include <cmath>
#include <iterator>
#include <utility>

namespace {

// A curve: six knots, five segments of a cubic (four coefficients each), the
// knots given in percent of full scale.
constexpr int kKnots = 6;
constexpr int kSegments = kKnots - 1;
constexpr int kCoefficients = 4;
constexpr int kFullScale = 100;

struct CurveKnots {
    int x[kKnots];
    int y[kKnots];
};

// Curves 2 to 6, in percent of full scale.
constexpr CurveKnots kCurveKnots[] = {
    {.x = {0, 16, 32, 56, 74, 100}, .y = {0, 16, 38, 70, 88, 100}},
    {.x = {0, 22, 34, 48, 62, 100}, .y = {0, 34, 50, 66, 80, 100}},
    {.x = {0, 10, 26, 50, 76, 100}, .y = {0, 24, 54, 76, 90, 100}},
    {.x = {0, 20, 44, 64, 84, 100}, .y = {0, 12, 31, 50, 75, 100}},
    {.x = {0, 8, 40, 64, 86, 100}, .y = {0, 4, 40, 84, 98, 100}},
};
constexpr CurveKnots kLinearKnots = {.x = {0, 20, 40, 60, 80, 100}, .y = {0, 20, 40, 60, 80, 100}};
constexpr int kFirstCurve = 2;
constexpr int kCurveCount = static_cast<int>(std::size(kCurveKnots));

const CurveKnots* KnotsOf(int curve) {
    if (curve < kFirstCurve || curve >= kFirstCurve + kCurveCount) return nullptr;
    return &kCurveKnots[curve - kFirstCurve];
}

constexpr double kTinyPivot = 0.00001;
constexpr int kMaxOrder = 20;

}  // namespace

int LUDecomp(double* a, int n, int* index, int* tinyPivot) {
    *tinyPivot = 0;
    if (n < 1) return 1;
    if (n > kMaxOrder) return 0;
    double scale[kMaxOrder];
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i * n + j]));
        if (big == 0.0) return 0;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < i; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < j; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            const double weight = scale[i] * std::fabs(sum);
            if (weight >= big) {  // on equal weights the later row wins
                big = weight;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k) std::swap(a[pivot * n + k], a[j * n + k]);
            scale[pivot] = scale[j];
        }
        index[j] = pivot;
        if (std::fabs(a[j * n + j]) <= kTinyPivot) {
            a[j * n + j] = kTinyPivot;
            *tinyPivot = 1;
        }
        if (j < n - 1) {
            const double inv = 1.0 / a[j * n + j];
            for (int i = j + 1; i < n; ++i) a[i * n + j] *= inv;
        }
    }
    return 1;
}

void LUSolve(const double* a, int n, const int* index, double* b) {
    int first = -1;  // first row whose value was non-zero
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= a[i * n + j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i * n + j] * b[j];
        b[i] = sum / a[i * n + i];
    }
}

namespace {

// The natural cubic spline through n knots (n - 1 segments): 0 when the knots
// do not rise strictly or the system cannot be solved.
template <int n>
int NaturalSpline(const double* x, const double* y, double* coef) {
    constexpr int segments = n - 1;
    double h[segments];
    for (int i = 0; i < segments; ++i) {
        h[i] = x[i + 1] - x[i];
        if (!(h[i] > 0.0)) return 0;  // equal, falling or undefined knots: no spline
    }
    double m[n * n] = {};
    double rhs[n] = {};
    m[0] = 1.0;
    for (int i = 1; i < n - 1; ++i) {
        m[i * n + i - 1] = h[i - 1];
        m[i * n + i] = 2.0 * (h[i - 1] + h[i]);
        m[i * n + i + 1] = h[i];
        rhs[i] = 6.0 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    m[n * n - 1] = 1.0;
    int index[n];
    int tiny = 0;
    if (!LUDecomp(m, n, index, &tiny) || tiny) return 0;
    LUSolve(m, n, index, rhs);  // rhs now holds the second derivatives
    for (int i = 0; i < segments; ++i) {
        double* s = coef + kCoefficients * i;
        s[0] = (rhs[i + 1] - rhs[i]) / (6.0 * h[i]);
        s[1] = rhs[i] / 2.0;
        s[2] = (y[i + 1] - y[i]) / h[i] - h[i] * (2.0 * rhs[i] + rhs[i + 1]) / 6.0;
        s[3] = y[i];
    }
    return 1;
}

constexpr int kPolynomialPoints = 5;

}  // namespace

int Resolve5thOrderSpline(const double* x, const double* y, double* coef) { return NaturalSpline<kKnots>(x, y, coef); }

int Resolve4thOrderSpline(const double* x, const double* y, double* coef) {
    return NaturalSpline<kKnots - 1>(x, y, coef);
}

int Resolve4thOrderPolynomium(const double* x, const double* y, double* coef) {
    constexpr int n = kPolynomialPoints;
    double m[n * n];
    double b[n];
    for (int i = 0; i < n; ++i) {
        double power = 1.0;
        for (int j = n - 1; j >= 0; --j) {  // x^4, x^3, x^2, x, 1
            m[i * n + j] = power;
            power *= x[i];
        }
        b[i] = y[i];
    }
    int index[n];
    int tiny = 0;
    if (!LUDecomp(m, n, index, &tiny) || tiny) return 0;
    LUSolve(m, n, index, b);
    for (int i = 0; i < n; ++i) coef[i] = b[i];
    return 1;
}

void NormalizePredefinedLutPoints(int curve, int* x, int* y) {
    const CurveKnots* k = KnotsOf(curve);
    if (!k) k = &kLinearKnots;
    for (int i = 0; i < kKnots; ++i) {
        x[i] = k->x[i];
        y[i] = k->y[i];
    }
}

void GeneratePredefinedLut(int curve, int inBits, int outBits, uint16_t* table) {
    const int64_t n = int64_t{1} << inBits;
    const int down = inBits - outBits;
    const CurveKnots* k = KnotsOf(curve);
    double coef[kSegments * kCoefficients];
    if (k) {
        double x[kKnots], y[kKnots];
        for (int i = 0; i < kKnots; ++i) {
            x[i] = k->x[i] / static_cast<double>(kFullScale);
            y[i] = k->y[i] / static_cast<double>(kFullScale);
        }
        if (!Resolve5thOrderSpline(x, y, coef)) k = nullptr;
    }
    if (!k) {  // the straight line
        for (int64_t j = 0; j < n; ++j) table[j] = static_cast<uint16_t>(j >> down);
        return;
    }
    for (int i = 0; i < kSegments; ++i) {
        const int64_t from = i == 0 ? 0 : k->x[i] * n / kFullScale;
        const int64_t to = i == kSegments - 1 ? n : k->x[i + 1] * n / kFullScale;
        const double* s = coef + kCoefficients * i;
        for (int64_t j = from; j < to; ++j) {
            const double t = static_cast<double>(j - from) / static_cast<double>(n);
            int64_t v = static_cast<int64_t>(static_cast<double>(n) * (((s[0] * t + s[1]) * t + s[2]) * t + s[3]));
            v >>= down;
            table[j] = static_cast<uint16_t>(v < 0 ? 0 : (v > n - 1 ? n - 1 : v));
        }
    }
}
