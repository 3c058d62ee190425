/*
 * Fills the global table first, then checks picked entries and that no entry falls below the one
 * before.
 */
#include "imaging/colour/degamma_table.h"

#include <gtest/gtest.h>

namespace {

TEST(DegammaTable, LinearToeThenGammaOneEightUpToTenBits) {
    InitDegammaTable();
    struct Case {
        int sample;
        uint16_t linear;
    };
    // The toe ends between 45, which maps to itself, and 46, which gives 47.
    const Case cases[] = {{0, 0}, {1, 1}, {45, 45}, {46, 47}, {128, 296}, {254, 1016}, {255, 1023}};
    for (const Case& c : cases) EXPECT_EQ(g_anDeG[c.sample], c.linear) << c.sample;
    for (int i = 1; i < 256; ++i) EXPECT_LE(g_anDeG[i - 1], g_anDeG[i]) << i;
}

}  // namespace
