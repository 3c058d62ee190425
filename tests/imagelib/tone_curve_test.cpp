// Tone curves and the solver behind them.
#include <vector>

#include <gtest/gtest.h>

#include "imagelib/tone_curve.h"

TEST(ToneCurve, CurveTwoFromTenToEightBits) {
    std::vector<uint16_t> t(1024);
    GeneratePredefinedLut(2, 10, 8, t.data());
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[100], 23);
    EXPECT_EQ(t[500], 156);
    EXPECT_EQ(t[1023], 255);
}

TEST(ToneCurve, TypesWithoutKnotsAreTheStraightLine) {
    std::vector<uint16_t> t(1024);
    for (int curve : {0, 1, 7, 8, 100}) {
        GeneratePredefinedLut(curve, 10, 8, t.data());
        // Dropping two bits takes 10-bit indices to 8-bit values: 500 gives 125, where curve 2
        // gives 156.
        for (int j = 0; j < 1024; ++j) ASSERT_EQ(t[j], j >> 2) << curve;
    }
}

TEST(ToneCurve, SplineThroughStraightKnots) {
    const double x[6] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    double coef[20];
    ASSERT_EQ(Resolve5thOrderSpline(x, x, coef), 1);
    // Six knots make five segments of four coefficients, cubic term first. The constant equals the
    // knot's own value, so each cubic runs in the distance from its left knot.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(coef[4 * i], 0.0, 1e-12);
        EXPECT_NEAR(coef[4 * i + 1], 0.0, 1e-12);
        EXPECT_NEAR(coef[4 * i + 2], 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(coef[4 * i + 3], x[i]);
    }
}

TEST(ToneCurve, DecompositionFlagsZeroRowsAndTinyPivots) {
    double zeroRow[4] = {1, 2, 0, 0};
    int index[2], tiny = 0;
    EXPECT_EQ(LUDecomp(zeroRow, 2, index, &tiny), 0);
    // Elimination leaves a second pivot of 1.000001 - 1 = 0.000001. It is replaced in place by
    // 0.00001 and flagged through tiny, and the call still returns 1.
    double nearSingular[4] = {1, 1, 1, 1.000001};
    EXPECT_EQ(LUDecomp(nearSingular, 2, index, &tiny), 1);
    EXPECT_EQ(tiny, 1);
    EXPECT_EQ(nearSingular[3], 0.00001);
}
