// Colour correction of the BN cameras and the PCI-X cameras' paint: the
// correction tables, the choice among them by the white-balance diagonal, paint
// gains and offsets folded into a colour matrix, and 3 x 3 products.
//
// Legend: w the white-balance matrix as numbers (word / 65536, signed), w11,
// w22, w33 its diagonal; a, b, c the factors and product of c = a x b; r a row,
// k a column.
#include <algorithm>
#include <cstdint>

#include "imaging/colour/colour_correction.h"
#include "imaging/colour/fixed_point.h"

namespace {

constexpr int kSide = 3;
constexpr int kElements = kSide * kSide;
static_assert(kElements == kWhiteBalanceWords);

constexpr uint32_t kFixedOneWord = 0x10000;
constexpr uint32_t kFixedIdentity[kElements] = {kFixedOneWord, 0, 0, 0, kFixedOneWord, 0, 0, 0, kFixedOneWord};

}  // namespace

// Each row sums to 1, so grey stays grey.
const double g_KF_CCM_Default[kElements] = {
    1.125, 0.375,  -0.5,     //
    -0.25, 1.4375, -0.1875,  //
    -0.25, -0.5,   1.75,
};
const double g_KF_CCM_ARRI[kElements] = {
    1.7734375,  -0.703125,   -0.0703125,   //
    -0.1015625, 1.359375,    -0.26171875,  //
    -0.1875,    -0.36328125, 1.55078125,
};
const double g_KF_CCM_MoleCool[kElements] = {
    1.7578125,   -0.703125,  -0.05078125,  //
    -0.06640625, 1.36328125, -0.296875,    //
    -0.13671875, -0.3359375, 1.46875,
};
// Offered to applications; the driver itself never picks it.
const double g_KF_CCM_Xenon[kElements] = {
    1.8515625,   -0.67578125, -0.17578125,  //
    -0.08203125, 1.22265625,  -0.140625,    //
    -0.0625,     -0.3203125,  1.3828125,
};
const double g_KF_UNIT[kElements] = {
    1, 0, 0,  //
    0, 1, 0,  //
    0, 0, 1,
};

namespace {

// A white balance whose diagonal lies in a window (bounds included) is the one
// a light source's correction was measured for: its table replaces it whole.
struct CorrectionWindow {
    double w11Low, w11High, w22Low, w22High, w33Low, w33High;
    const double* table;
};
const CorrectionWindow kCorrectionWindows[] = {
    {1.45, 1.55, 1.15, 1.25, 0.95, 1.05, g_KF_CCM_Default},
    {0.95, 1.05, 1.05, 1.15, 1.25, 1.35, g_KF_CCM_ARRI},
    {1.65, 1.75, 0.95, 1.05, 1.05, 1.15, g_KF_CCM_MoleCool},
};

bool Within(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

void CorrectWhiteBalanceMatrix(uint32_t* matrix) {
    double w[kElements];
    for (int i = 0; i < kElements; ++i) w[i] = static_cast<int32_t>(matrix[i]) / kFixed16One;
    const double w11 = w[0], w22 = w[4], w33 = w[8];

    double corrected[kElements];
    const double* result = nullptr;
    for (const CorrectionWindow& c : kCorrectionWindows) {
        if (Within(w11, c.w11Low, c.w11High) && Within(w22, c.w22Low, c.w22High) && Within(w33, c.w33Low, c.w33High)) {
            result = c.table;
            break;
        }
    }
    if (result == nullptr) {
        MultiplyMatrices(g_KF_CCM_Default, w, corrected);
        result = corrected;
    }
    for (int i = 0; i < kElements; ++i) matrix[i] = static_cast<uint32_t>(ToFixed16(result[i]));
}

void ApplyPaintGain(double* matrix, const uint16_t* paint) { ScaleByPaintGains(matrix, paint); }

bool ScaleByPaintGains(double* matrix, const uint16_t* paint) {
    constexpr double kPercent = 100.0;
    // Paint words 0, 1, 2 hold the gains of components 2, 1, 0.
    const double gains[kSide] = {paint[2] / kPercent, paint[1] / kPercent, paint[0] / kPercent};
    double sums[kSide] = {};
    for (int r = 0; r < kSide; ++r) {
        for (int k = 0; k < kSide; ++k) {
            matrix[kSide * r + k] *= gains[r];
            sums[r] += matrix[kSide * r + k];
        }
    }
    // The smallest row sum becomes 1, so no component is pushed past full scale
    // by the gains alone.
    const double smallest = *std::min_element(sums, sums + kSide);
    if (smallest == 0) return false;
    for (int i = 0; i < kElements; ++i) matrix[i] /= smallest;
    return true;
}

void PreparePaintOffsets(double* matrix, const uint16_t* paint) {
    constexpr int32_t kNoOffset = 250;  // the bias of an offset word
    constexpr double kThousandths = 1000.0;
    constexpr int kOffsets = 9;  // the offsets follow the 3 x 3 matrix
    // Paint words 3, 4, 5 hold the offsets of components 2, 1, 0.
    matrix[kOffsets + 0] = (static_cast<int32_t>(paint[5]) - kNoOffset) / kThousandths;
    matrix[kOffsets + 1] = (static_cast<int32_t>(paint[4]) - kNoOffset) / kThousandths;
    matrix[kOffsets + 2] = (static_cast<int32_t>(paint[3]) - kNoOffset) / kThousandths;
}

void MultiplyMatrices(const double* a, const double* b, double* c) {
    for (int r = 0; r < kSide; ++r) {
        for (int k = 0; k < kSide; ++k) {
            double sum = 0;
            for (int j = 0; j < kSide; ++j) sum += a[kSide * r + j] * b[kSide * j + k];
            c[kSide * r + k] = sum;
        }
    }
}

bool WhiteBalanceNeutral(const uint32_t* matrix) {
    const bool identity = std::equal(matrix, matrix + kElements, kFixedIdentity);
    const bool zero = std::all_of(matrix, matrix + kElements, [](uint32_t w) { return w == 0; });
    return identity || zero;
}
