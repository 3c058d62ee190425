// The BN cameras' colour correction chosen by the white-balance diagonal, paint
// gains and offsets, and the 3 x 3 product, against the tables' own numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "QvImageFilters.h"

namespace {

using Words = std::array<uint32_t, 9>;

constexpr uint32_t kOne = 0x10000;

uint32_t Fixed(double v) { return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(v * 65536.0))); }

Words Diagonal(uint32_t w11, uint32_t w22, uint32_t w33) { return {w11, 0, 0, 0, w22, 0, 0, 0, w33}; }

Words FixedOf(const double* table) {
    Words w{};
    for (int i = 0; i < 9; ++i) w[i] = Fixed(table[i]);
    return w;
}

// The tables' rows each sum to 1 within 1/256, so grey stays grey.
TEST(ColourCorrection, TableRowsSumToOne) {
    for (const double* table : {g_KF_CCM_Default, g_KF_CCM_ARRI, g_KF_CCM_MoleCool, g_KF_CCM_Xenon, g_KF_UNIT})
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(table[3 * r] + table[3 * r + 1] + table[3 * r + 2], 1.0, 1.0 / 256) << r;
    EXPECT_EQ(g_KF_CCM_Default[4], 1.4375);
    EXPECT_EQ(g_KF_CCM_ARRI[8], 1.55078125);
    EXPECT_EQ(g_KF_CCM_MoleCool[3], -0.06640625);
    EXPECT_EQ(g_KF_CCM_Xenon[1], -0.67578125);
}

// A diagonal inside a window (bounds included) selects that table whole; the
// word one step outside a bound gives the product with the default table.
struct WindowCase {
    const char* what;
    Words in;
    const double* table;  // the table itself, or null for the product case
};
const WindowCase kWindowCases[] = {
    {"default, w22 at its upper bound 1.25", Diagonal(0x18000, 0x14000, kOne), g_KF_CCM_Default},
    {"default, w11 just above 1.45", Diagonal(95028, 0x13000, kOne), g_KF_CCM_Default},
    {"ARRI, w33 at its lower bound 1.25", Diagonal(kOne, Fixed(1.1), 0x14000), g_KF_CCM_ARRI},
    {"MoleCool, w11 at its upper bound 1.75", Diagonal(0x1C000, kOne, Fixed(1.1)), g_KF_CCM_MoleCool},
    {"MoleCool, w11 in the middle", Diagonal(Fixed(1.7), Fixed(1.0), Fixed(1.1)), g_KF_CCM_MoleCool},
    // Off-diagonal words do not enter the choice.
    {"ARRI with off-diagonal words", {kOne, 0x8000, 0x1234, 0, Fixed(1.1), 0, 7, 0, 0x14000}, g_KF_CCM_ARRI},
};

TEST(ColourCorrection, DiagonalWindowsSelectTheirTableBoundsIncluded) {
    for (const WindowCase& c : kWindowCases) {
        Words m = c.in;
        CorrectWhiteBalanceMatrix(m.data());
        EXPECT_EQ(m, FixedOf(c.table)) << c.what;
    }
}

// One step above a bound: the default table times W, each element
// trunc(value x 65536), toward zero for negative values too.
TEST(ColourCorrection, OutsideTheWindowsTheDefaultTableTimesTheMatrix) {
    // Diagonal 1.5, 1.25 + 1/65536, 1.0: column k of the default table times w_kk.
    Words m = Diagonal(0x18000, 0x14001, kOne);
    CorrectWhiteBalanceMatrix(m.data());
    const double w22 = 0x14001 / 65536.0;
    EXPECT_EQ(static_cast<int32_t>(m[0]), 73728 + 73728 / 2);  // 1.125 x 1.5
    EXPECT_EQ(static_cast<int32_t>(m[1]), 30720);              // 0.375 x w22 = 30720.375 x 1/65536
    EXPECT_EQ(static_cast<int32_t>(m[1]), static_cast<int32_t>(0.375 * w22 * 65536));
    EXPECT_EQ(static_cast<int32_t>(m[2]), -32768);  // -0.5 x 1.0
    EXPECT_EQ(static_cast<int32_t>(m[7]), -40960);  // -0.5 x w22 = -40960.5: toward zero
    EXPECT_EQ(static_cast<int32_t>(m[3]), -24576);  // -0.25 x 1.5
    EXPECT_EQ(static_cast<int32_t>(m[8]), 114688);  // 1.75

    // The identity is in no window: it becomes the default table.
    Words identity = Diagonal(kOne, kOne, kOne);
    CorrectWhiteBalanceMatrix(identity.data());
    EXPECT_EQ(identity, FixedOf(g_KF_CCM_Default));

    // An off-diagonal word: the identity with w12 = 0.5 adds half of column 0
    // to column 1: 0.9375, 1.3125, -0.625.
    Words mixed = Diagonal(kOne, kOne, kOne);
    mixed[1] = 0x8000;
    CorrectWhiteBalanceMatrix(mixed.data());
    EXPECT_EQ(static_cast<int32_t>(mixed[1]), 61440);
    EXPECT_EQ(static_cast<int32_t>(mixed[4]), 86016);
    EXPECT_EQ(static_cast<int32_t>(mixed[7]), -40960);
    EXPECT_EQ(static_cast<int32_t>(mixed[0]), 73728);
}

// A white balance far beyond any picture's gives the largest words with their
// signs, not wrapped ones.
TEST(ColourCorrection, HugeProductsSaturate) {
    Words large = Diagonal(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);  // about 32768
    CorrectWhiteBalanceMatrix(large.data());
    EXPECT_EQ(static_cast<int32_t>(large[0]), std::numeric_limits<int32_t>::max());  // 1.125 x 32768
    EXPECT_EQ(static_cast<int32_t>(large[2]), -(1 << 30) + 1);                       // -0.5 x 0x7FFFFFFF, toward zero
    Words negative = Diagonal(0x80000000, 0x80000000, 0x80000000);                   // -32768
    CorrectWhiteBalanceMatrix(negative.data());
    EXPECT_EQ(static_cast<int32_t>(negative[0]), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(static_cast<int32_t>(negative[2]), 1 << 30);
}

// Rows 0, 1, 2 take paint words 2, 1, 0; the smallest row sum becomes 1.
TEST(PaintGain, RowsScaledByWordsTwoOneZeroAndNormalised) {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t paint[6] = {200, 100, 50, 250, 250, 250};
    ApplyPaintGain(m, paint);
    // Row sums 0.5, 1, 2: divided by 0.5.
    const double expected[9] = {1, 0, 0, 0, 2, 0, 0, 0, 4};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;
}

TEST(PaintGain, SmallestRowSumZeroLeavesTheMatrixUnnormalised) {
    // A row that sums to 0 by itself.
    double m[9] = {1, -1, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t paint[6] = {150, 100, 100, 250, 250, 250};
    ApplyPaintGain(m, paint);
    const double expected[9] = {1, -1, 0, 0, 1, 0, 0, 0, 1.5};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;

    // A gain of 0 empties its row.
    double n[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t zeroGain[6] = {100, 300, 0, 250, 250, 250};
    ApplyPaintGain(n, zeroGain);
    const double scaledOnly[9] = {0, 0, 0, 0, 3, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(n[i], scaledOnly[i]) << i;
}

// Offsets 9, 10, 11 from words 5, 4, 3, in thousandths around 250; the matrix
// itself is not touched.
TEST(PaintOffsets, WordsFiveFourThreeAroundTheBias) {
    double m[12];
    for (int i = 0; i < 12; ++i) m[i] = 7;
    const uint16_t paint[6] = {100, 100, 100, 300, 250, 0};
    PreparePaintOffsets(m, paint);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], 7) << i;
    EXPECT_DOUBLE_EQ(m[9], -0.25);
    EXPECT_DOUBLE_EQ(m[10], 0.0);
    EXPECT_DOUBLE_EQ(m[11], 0.05);
}

// c = a x b, in that order.
TEST(MultiplyMatrices, ProductInOrder) {
    const double a[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
    const double b[9] = {1, 0, 0, 3, 1, 0, 0, 0, 2};
    double c[9];
    MultiplyMatrices(a, b, c);
    const double ab[9] = {7, 2, 0, 3, 1, 0, 0, 0, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i], ab[i]) << i;
    MultiplyMatrices(b, a, c);
    const double ba[9] = {1, 2, 0, 3, 7, 0, 0, 0, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c[i], ba[i]) << i;
}

}  // namespace
