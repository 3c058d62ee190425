// Traits resolved from a camera's identity: rule group, sensor family, the
// binned-size columns, and the columns the driver's rules key on, against the
// lists of codes each rule gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "camera/acquisition_rules.h"
#include "camera/models/model_traits.h"

TEST(ModelTraits, RuleGroupOfEveryModelCode) {
    const std::set<uint32_t> j = {9, 10, 11, 21, 22, 24, 26};
    const std::set<uint32_t> p = {18, 19, 20, 23, 25};
    // Runs past the last camera code on purpose: 48 to 59 must resolve without a row of their own
    // and come out as Other.
    for (uint32_t model = 0; model < 60; ++model) {
        // The ranges and sets below do not overlap and together cover 1 to 47, so the order of the
        // branches does not matter and Other remains for 0 and for codes from 48 up.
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
        // The group is reached in two ways, by the direct lookup above and through the resolved
        // traits, and both must give the same answer.
        EXPECT_EQ(t.group, expected) << "code " << model;
        EXPECT_EQ(t.trMini, model == 37 || (model >= 41 && model <= 45)) << "code " << model;
    }
}

TEST(ModelTraits, SensorFamilyByModelAndSubModel) {
    struct Case {
        uint32_t model, subModel;
        RoiFamily family;
    };
    // For code 9 the sub-model decides: 0 and 3 give J3, 1 and 2 give J3S, and 4 gives None. None
    // does not mean that a camera has no region rules at all, since 36, 38, 39 and 43 are None
    // here yet have a step-program rule. Code 99 stands for codes beyond the table.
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
    // A width of zero says that the camera has no sensor frame, so a caller must test for it
    // before using the size. Code 48, which has no row, answers in the same way.
    EXPECT_EQ(SensorFrameOf(21).width, 0u);
    EXPECT_EQ(SensorFrameOf(48).width, 0u);
}

namespace {

// A linear search is enough for these short lists. The braces at the call create a temporary array
// that lives until the full expression ends, so the list must not be kept.
bool In(std::initializer_list<uint32_t> codes, uint32_t model) {
    return std::find(codes.begin(), codes.end(), model) != codes.end();
}

// The hardware revision defaults to 1, the highest at which code 1 still counts as early; tests of
// later revisions pass their own. The arguments are positional, with the variant before the
// firmware, and a swap of two numbers would compile without complaint.
CameraTraits TraitsOf(uint32_t model, uint32_t subModel = 0, uint32_t variant = 0, uint32_t firmware = 0,
                      bool newGen = false, uint32_t hwRevision = 1) {
    return ResolveCameraTraits({.model = model,
                                .subModel = subModel,
                                .sensorVariant = variant,
                                .hwRevision = hwRevision,
                                .firmware = firmware,
                                .newGen = newGen});
}

}  // namespace

// The DAC check before a recording: 9 with sub-model 0 or 3 J3, 1 or 2 J4, others
// none; 10, 22, 24 J4; 11 J5 with a sensor variant; 18 up to sub-model 2 J3, above
// P4; 19, 23, 25, 28, 32, 33, 40 P4; 20 and 29 P5 with a variant; 30 and 36 the
// D10 check; 1 from hardware revision 2, 2, and 3, 5, 6 their QV checks.
TEST(ModelTraits, DacCheckBeforeARecording) {
    // Walks each combination of 48 codes, 6 sub-models, 2 variants and 4 revisions, 2304 keys in
    // all, so a rule that reacts to a field it should ignore fails as well.
    for (uint32_t model = 0; model < 48; ++model)
        for (uint32_t sub = 0; sub < 6; ++sub)
            for (uint32_t variant = 0; variant < 2; ++variant)
                for (uint32_t revision = 0; revision < 4; ++revision) {
                    // Starts at None and is replaced by at most one rule, because no code appears
                    // in two of the conditions below. Codes that none of them names, such as 4, 7
                    // and 8, keep None.
                    DacCheck expected = DacCheck::None;
                    // Sub-models 4 and 5 of code 9 fall through both tests to None, so an unlisted
                    // sub-model gets no check and not that of a neighbour.
                    if (model == 9)
                        expected = sub == 0 || sub == 3   ? DacCheck::J3
                                   : sub == 1 || sub == 2 ? DacCheck::J4
                                                          : DacCheck::None;
                    if (In({10, 22, 24}, model)) expected = DacCheck::J4;
                    // With variant 0 the condition fails and None stays, as it does for codes 20
                    // and 29 below.
                    if (model == 11 && variant != 0) expected = DacCheck::J5;
                    if (model == 18) expected = sub <= 2 ? DacCheck::J3 : DacCheck::P4;
                    if (In({19, 23, 25, 28, 32, 33, 40}, model)) expected = DacCheck::P4;
                    if (In({20, 29}, model) && variant != 0) expected = DacCheck::P5;
                    if (In({30, 36}, model)) expected = DacCheck::D10;
                    // Revisions 0 and 1 keep None, and 2 and 3 get the check, the same boundary at
                    // which this camera's read-out variant changes.
                    if (model == 1 && revision > 1) expected = DacCheck::Qv3;
                    if (model == 2) expected = DacCheck::Qv4;
                    if (In({3, 5, 6}, model)) expected = DacCheck::Qv57;
                    EXPECT_EQ(acquisition::DacCheckOf(TraitsOf(model, sub, variant, 0, false, revision)), expected)
                        << "code " << model << " sub-model " << sub << " variant " << variant << " revision "
                        << revision;
                }
}

// Where the live buffer's second image lies: the old P family in its address
// list (entry 7 for 19 and 20, 3 for 18, 23, 25); the rule of each sensor layout
// for the others; the region at its depth where no rule applies.
TEST(ModelTraits, SecondLiveImageRuleOfEveryCode) {
    struct Case {
        uint32_t model, subModel, firmware;
        bool newGen;
        LiveSecond rule;
    };
    // The generation is weighed before the sensor layout for the P codes: 19 uses entry 7 when old
    // and NewGenP4 when new. Code 18 when new goes by sub-model, with J3Early at 2 and Resized10
    // at 3. For code 9 with sub-model 0, firmware 67 is the first to give J3Early and 66 still
    // gives ByDepth, while sub-model 3 has its window rule at firmware 0 already.
    constexpr Case kCases[] = {
        {19, 0, 0, false, LiveSecond::AddressListEntry7},
        {20, 0, 0, false, LiveSecond::AddressListEntry7},
        {18, 0, 0, false, LiveSecond::AddressListEntry3},
        {18, 4, 0, false, LiveSecond::AddressListEntry3},
        {23, 0, 0, false, LiveSecond::AddressListEntry3},
        {25, 0, 0, false, LiveSecond::AddressListEntry3},
        {19, 0, 0, true, LiveSecond::NewGenP4},
        {20, 0, 0, true, LiveSecond::P5},
        {18, 2, 0, true, LiveSecond::J3Early},
        {18, 3, 0, true, LiveSecond::Resized10},
        {9, 3, 0, false, LiveSecond::J3Window},
        {9, 0, 67, false, LiveSecond::J3Early},
        {9, 0, 66, false, LiveSecond::ByDepth},
        {9, 1, 0, false, LiveSecond::Resized10},
        {9, 4, 200, false, LiveSecond::ByDepth},
        {10, 0, 0, false, LiveSecond::J4},
        {11, 1, 0, false, LiveSecond::P5},
        {29, 0, 0, true, LiveSecond::P5},
        {29, 1, 0, true, LiveSecond::Z5},
        {30, 5, 0, true, LiveSecond::J10},
        {36, 0, 0, true, LiveSecond::J10},
        {31, 0, 0, true, LiveSecond::Z7},
        {34, 0, 0, true, LiveSecond::Z7},
        {27, 0, 0, true, LiveSecond::Z9},
        {38, 0, 0, true, LiveSecond::Z9},
        {39, 0, 0, true, LiveSecond::Z9},
        {28, 0, 0, true, LiveSecond::NewGenP4},
        {28, 0, 0, false, LiveSecond::ByDepth},
        {33, 0, 0, false, LiveSecond::ByDepth},
        {22, 0, 0, false, LiveSecond::Resized10},
        {32, 0, 0, true, LiveSecond::Resized10},
        {40, 0, 0, true, LiveSecond::Resized10},
        {37, 0, 0, true, LiveSecond::TrMini},
        {43, 0, 0, true, LiveSecond::TrMini},
        {21, 0, 0, true, LiveSecond::ByDepth},
        {26, 0, 0, false, LiveSecond::ByDepth},
        {2, 0, 0, false, LiveSecond::ByDepth},
        {46, 0, 0, false, LiveSecond::ByDepth},
    };
    // The sensor variant is passed as 0 and the hardware revision keeps the helper's 1, so these
    // cases do not show whether either field has an influence.
    for (const Case& c : kCases)
        EXPECT_EQ(TraitsOf(c.model, c.subModel, 0, c.firmware, c.newGen).liveSecond, c.rule)
            << "code " << c.model << " sub-model " << c.subModel << " firmware " << c.firmware;
}

// The highest HD ROI index: 9 sub-model 3 takes 1, sub-model 0 above firmware
// 107 takes 2; 11 and 20 above 107 take 4; 18 up to sub-model 2 takes 2; 21 of
// the new generation 3; 22-25 and 32 take 2; 29 takes 4; 30 up to sub-model 4
// takes 5; the others have none.
TEST(ModelTraits, HdRoiIndexesByCodeSubModelAndFirmware) {
    for (uint32_t model = 0; model < 48; ++model)
        for (uint32_t sub = 0; sub < 7; ++sub)
            for (uint32_t firmware : {107u, 108u})
                for (bool newGen : {false, true}) {
                    uint32_t expected = 0;
                    if (model == 9 && sub == 3) expected = 1;
                    // With sub-model 0, code 9 goes from 0 at firmware 107 to 2 at 108. Sub-model
                    // 3 gets 1 at both versions, so the two conditions never meet.
                    if (model == 9 && sub == 0 && firmware > 107) expected = 2;
                    if (In({11, 20}, model) && firmware > 107) expected = 4;
                    if (model == 18 && sub <= 2) expected = 2;
                    // For code 21 the generation alone decides, so the expected index is 3 at both
                    // firmware versions.
                    if (model == 21 && newGen) expected = 3;
                    if (In({22, 23, 24, 25, 32}, model)) expected = 2;
                    if (model == 29) expected = 4;
                    if (model == 30 && sub <= 4) expected = 5;
                    EXPECT_EQ(TraitsOf(model, sub, 0, firmware, newGen).hdRoiMax, expected)
                        << "code " << model << " sub-model " << sub << " firmware " << firmware;
                }
}

// Columns that single cameras out, against the lists of codes their rules give.
TEST(ModelTraits, HabitsOfSingleCamerasByTheirCodes) {
    for (uint32_t model = 0; model < 48; ++model) {
        // Resolved with sub-model, variant and firmware 0, the old generation and hardware
        // revision 1. Columns that depend on one of these are resolved again further down with
        // another value.
        const CameraTraits t = TraitsOf(model);
        EXPECT_EQ(t.resetAtOpen, In({27, 30, 31, 34, 35, 36, 37, 38, 39, 41, 42, 44, 45}, model)) << model;
        // The codes with the value 3 are a subset of those reset at open: 27, 38, 39, 42 and 45
        // are reset too but keep 0.
        EXPECT_EQ(t.param2002Default, In({30, 31, 34, 35, 36, 37, 41, 44}, model) ? 3u : 0u) << model;
        EXPECT_EQ(t.firstQv, model >= 1 && model <= 5) << model;
        // The range includes code 0, and so by the rule for unknown codes also each code without a
        // row, whereas firstQv above begins at 1.
        EXPECT_EQ(t.flagWordModes, model <= 9) << model;
        EXPECT_EQ(t.pixelGainInFlash, model >= 2 && model <= 5) << model;
        EXPECT_EQ(t.fourGainLevels, In({9, 18}, model)) << model;
        EXPECT_EQ(t.noExposureModes, model == 21) << model;
        EXPECT_EQ(t.uncompressed, model == 19) << model;
        EXPECT_EQ(t.periodRunsAhead, In({7, 8}, model)) << model;
        EXPECT_EQ(t.extraExposureSteps, model == 34) << model;
        EXPECT_EQ(t.revisionFrom0, model == 1) << model;
        // 1700 is the value of the other codes too, including those outside the PciX group, so the
        // number alone does not tell that a camera is of that group.
        EXPECT_EQ(t.pciXSpeedLimit, model == 47 ? 420u : 1700u) << model;
        // A value of 0 stands for no override. The entry for code 18 holds at sub-model 0 and is
        // gone at sub-model 3, as the last check with that sub-model shows.
        EXPECT_EQ(t.syncOutOverrideHwVersion, model == 19 ? 127 : model == 18 ? 90 : model == 10 ? 105 : 0) << model;
        EXPECT_EQ(t.noBinning, In({24, 25}, model)) << model;
        EXPECT_EQ(t.noPlus, In({21, 22, 23, 24, 25, 32}, model)) << model;
        // Sub-model 3 adds code 9 to the list and changes nothing for the others, which is why the
        // expectation repeats the list above. The same holds for noBinning in the next line.
        EXPECT_EQ(TraitsOf(model, 3).noPlus, model == 9 || In({21, 22, 23, 24, 25, 32}, model)) << model;
        EXPECT_EQ(TraitsOf(model, 3).noBinning, model == 9 || In({24, 25}, model)) << model;
        EXPECT_EQ(TraitsOf(model, 3).syncOutOverrideHwVersion, model == 19 ? 127 : model == 10 ? 105 : 0) << model;
        // Firmware 56 and 57 pin the end of this habit: code 9 has it at 56, and at 57 no camera
        // has it.
        EXPECT_EQ(TraitsOf(model, 0, 0, 56).recordMode0Grab, model == 9) << model;
        EXPECT_EQ(TraitsOf(model, 0, 0, 57).recordMode0Grab, false) << model;
    }
}
