// Traits resolved from a camera's identity: rule group, sensor family and the
// binned-size columns.
#include <gtest/gtest.h>

#include <set>

#include "camera/models/model_traits.h"

TEST(ModelTraits, RuleGroupOfEveryModelCode) {
    const std::set<uint32_t> j = {9, 10, 11, 21, 22, 24, 26};
    const std::set<uint32_t> p = {18, 19, 20, 23, 25};
    for (uint32_t model = 0; model < 60; ++model) {
        ModelGroup expected = ModelGroup::Other;
        if (model >= 1 && model <= 8)
            expected = ModelGroup::RegisterWord;
        else if (j.count(model))
            expected = ModelGroup::J;
        else if (p.count(model))
            expected = ModelGroup::P;
        else if (model >= 27 && model <= 45)
            expected = ModelGroup::Z;
        else if (model >= 12 && model <= 14)
            expected = ModelGroup::KF;
        else if (model >= 15 && model <= 17)
            expected = ModelGroup::BN;
        else if (model == 46 || model == 47)
            expected = ModelGroup::PciX;
        EXPECT_EQ(ModelGroupOf(model), expected) << "code " << model;
        const CameraTraits t = ResolveCameraTraits({.model = model});
        EXPECT_EQ(t.group, expected) << "code " << model;
        EXPECT_EQ(t.trMini, model == 37 || (model >= 41 && model <= 45)) << "code " << model;
    }
}

TEST(ModelTraits, SensorFamilyByModelAndSubModel) {
    struct Case {
        uint32_t model, subModel;
        RoiFamily family;
    };
    constexpr Case kCases[] = {
        {21, 0, RoiFamily::J6},   {9, 0, RoiFamily::J3},    {9, 3, RoiFamily::J3},    {9, 1, RoiFamily::J3S},
        {9, 2, RoiFamily::J3S},   {9, 4, RoiFamily::None},  {18, 2, RoiFamily::J3},   {18, 3, RoiFamily::J3S},
        {40, 0, RoiFamily::J3S},  {24, 0, RoiFamily::J8},   {25, 0, RoiFamily::J8},   {32, 0, RoiFamily::J8},
        {22, 0, RoiFamily::J7},   {23, 0, RoiFamily::J7},   {11, 0, RoiFamily::P5},   {20, 0, RoiFamily::P5},
        {29, 0, RoiFamily::P5},   {29, 1, RoiFamily::Z5},   {10, 0, RoiFamily::J4},   {19, 0, RoiFamily::J4},
        {28, 0, RoiFamily::J4},   {33, 0, RoiFamily::J4},   {30, 4, RoiFamily::J10},  {30, 5, RoiFamily::None},
        {31, 0, RoiFamily::Z7},   {34, 0, RoiFamily::TR7},  {35, 0, RoiFamily::TR7},  {37, 0, RoiFamily::TR7M},
        {41, 0, RoiFamily::TR7M}, {44, 0, RoiFamily::TR7M}, {27, 0, RoiFamily::Z9},   {42, 0, RoiFamily::TR9M},
        {45, 0, RoiFamily::TR9M}, {43, 0, RoiFamily::None}, {36, 0, RoiFamily::None}, {38, 0, RoiFamily::None},
        {39, 0, RoiFamily::None}, {26, 0, RoiFamily::None}, {12, 0, RoiFamily::None}, {46, 0, RoiFamily::None},
        {1, 0, RoiFamily::None},  {99, 0, RoiFamily::None},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ResolveCameraTraits({.model = c.model, .subModel = c.subModel}).roiFamily, c.family)
            << "code " << c.model << " sub-model " << c.subModel;
}

TEST(ModelTraits, SensorFrameOfTheLiveBuffer) {
    EXPECT_EQ(SensorFrameOf(28).width, 1024u);
    EXPECT_EQ(SensorFrameOf(30).height, 1608u);
    EXPECT_TRUE(SensorFrameOf(41).ownDarkColumns);
    EXPECT_FALSE(SensorFrameOf(39).ownDarkColumns);
    EXPECT_EQ(SensorFrameOf(21).width, 0u);
    EXPECT_EQ(SensorFrameOf(48).width, 0u);
}
