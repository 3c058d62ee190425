// The J host pipeline's rules of each camera: the model lists of the
// calibration choice, dark-column groups, row repairs, clock and digital
// gains, plus rebuild, X-calibration samples and resizer emulation, checked
// for every model code and the sub-models that split a line.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "camera/models/j_host_rules.h"
#include "camera/models/model_traits.h"

namespace {

// Goes through the same trait resolution as a camera: model and sub-model give a row, and the row
// gives the rules. A code outside the pipeline resolves to JHostRow::None and still yields a rules
// object, which the digital-gain test relies on for 12 and 46.
const JHostRules& RulesOf(uint32_t model, uint32_t subModel = 0) {
    return JHostRulesOf(ResolveCameraTraits({.model = model, .subModel = subModel}).jHost);
}

// Added to each failure message, since one loop checks many cameras and the values alone would not
// tell which one failed.
std::string Name(uint32_t model, uint32_t subModel) {
    return "model " + std::to_string(model) + " sub " + std::to_string(subModel);
}

// Every code of the host pipeline with the sub-models that differ; the lists
// below name a camera as model * 100 + sub-model where the sub-model matters.
struct Camera {
    uint32_t model, sub;
};
// Only cameras listed here are checked. A code that appears in an expectation set but not in this
// array is silently untested, so a new model or a newly split sub-model needs an entry here as
// well as in the sets.
constexpr Camera kCameras[] = {
    {9, 0},  {9, 1},  {9, 2},  {9, 3},  {10, 0}, {11, 0}, {18, 0}, {18, 2}, {18, 3}, {18, 4},
    {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 0}, {27, 0}, {28, 0},
    {29, 0}, {29, 1}, {30, 0}, {30, 4}, {30, 5}, {31, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0},
    {36, 0}, {37, 0}, {38, 0}, {39, 0}, {40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0},
};

// A bare code matches every sub-model, a combined key just one: {30, 5} is found under 30 or 3005.
// The two kinds of key cannot be confused, because the bare codes end at 45 and the combined ones
// start at 900.
bool In(const std::set<uint32_t>& models, const Camera& c) {
    return models.count(c.model) != 0 || models.count(c.model * 100 + c.sub) != 0;
}

TEST(JHostRules, BackgroundIndexRuleOfEachModel) {
    const std::set<uint32_t> j3 = {900, 903};
    const std::set<uint32_t> ratio = {10, 22, 24, 901, 902};
    const std::set<uint32_t> exposure = {19, 23, 25, 1803, 1804};
    const std::set<uint32_t> z4 = {28, 32, 33, 40};
    const std::set<uint32_t> gainLevel = {27, 30, 31, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45};
    const std::set<uint32_t> j5pair = {20, 29};
    // The sets share no camera, so the order of the ifs below does not matter. Keep them disjoint:
    // with an overlap the last match would win without notice. A camera in no set, such as 26,
    // must have None.
    for (const Camera& c : kCameras) {
        JBkgIndex expected = JBkgIndex::None;  // 18 sub-models 0-2 and every other code: 0
        if (In(j3, c)) expected = JBkgIndex::J3;
        if (In(ratio, c)) expected = JBkgIndex::Ratio;
        if (In(exposure, c)) expected = JBkgIndex::Exposure;
        if (In(z4, c)) expected = JBkgIndex::Z4;
        if (In(gainLevel, c)) expected = JBkgIndex::GainLevel;
        if (c.model == 11) expected = JBkgIndex::P5;
        if (In(j5pair, c)) expected = JBkgIndex::J5Pair;
        if (c.model == 21) expected = JBkgIndex::J6;
        EXPECT_EQ(RulesOf(c.model, c.sub).bkgIndex, expected) << Name(c.model, c.sub);
    }
}

TEST(JHostRules, RowLayoutsOfThePlusStepping) {
    // The +1112 rule widens the rows of 10, 19, 28 and 33; plus stepping takes
    // two rows for the monochrome 10 and 19 as for colour cameras.
    for (const Camera& c : kCameras) {
        const JHostRules& r = RulesOf(c.model, c.sub);
        // Compared for equality, so a camera outside the set must have the flag clear; a flag set
        // on one model too many fails as well.
        EXPECT_EQ(r.variantWideRows, In({10, 19, 28, 33}, c)) << Name(c.model, c.sub);
        EXPECT_EQ(r.plusDoubleRows, In({10, 19}, c)) << Name(c.model, c.sub);
    }
}

TEST(JHostRules, EightBitDotsWithoutAGainStep) {
    // 8-bit frames of 10 and 19 get their dots clamped unless the exposure
    // mode is 2; every other line only after a gain step.
    for (const Camera& c : kCameras)
        EXPECT_EQ(RulesOf(c.model, c.sub).eightBitDots, In({10, 19}, c)) << Name(c.model, c.sub);
}

TEST(JHostRules, DarkColumnGroupAndRowRepair) {
    const std::set<uint32_t> ped192 = {9, 10, 18, 19, 21, 22, 23, 24, 25, 26, 28, 32, 33, 40};
    const std::set<uint32_t> ped240 = {27, 30, 31, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45};
    const std::set<uint32_t> ped255 = {11, 20, 29};
    for (const Camera& c : kCameras) {
        const JHostRules& r = RulesOf(c.model, c.sub);
        // The three sets together cover every code in kCameras, so None is expected only of a
        // camera added there without a group here.
        const JDarkGroup group = In(ped192, c)   ? JDarkGroup::Ped192
                                 : In(ped240, c) ? JDarkGroup::Ped240
                                 : In(ped255, c) ? JDarkGroup::Ped255
                                                 : JDarkGroup::None;
        EXPECT_EQ(r.dcGroup, group) << Name(c.model, c.sub);
        // The Ped255 set serves twice: 11, 20 and 29 have both that group and the JP5 repair.
        // Model 21 has a repair of its own although its dark columns are in the Ped192 group.
        const JRowRepair repair = c.model == 21 ? JRowRepair::J67 : In(ped255, c) ? JRowRepair::JP5 : JRowRepair::None;
        EXPECT_EQ(r.rowRepair, repair) << Name(c.model, c.sub);
    }
}

TEST(JHostRules, ClockGainAboveTheFastClocks) {
    for (const Camera& c : kCameras) {
        const JClockGain expected = In({9, 10, 11, 21, 22, 24, 26}, c) ? JClockGain::Above230MHz
                                    : In({28, 32}, c)                  ? JClockGain::Above200MHz
                                                                       : JClockGain::None;
        EXPECT_EQ(RulesOf(c.model, c.sub).clockGain, expected) << Name(c.model, c.sub);
    }
    // The loop compares only the enum values, so a changed gain or clock threshold would pass it;
    // the constants are pinned here for that reason.
    EXPECT_EQ(kClockGain230, 1228u);
    EXPECT_EQ(kClockGain200, 1448u);
    EXPECT_EQ(kClockGainFastHz230, 230000000u);
    EXPECT_EQ(kClockGainFastHz200, 200000000u);
}

TEST(JHostRules, DigitalGainByModelSet) {
    // Model 9 is listed by sub-model because it splits: 901 to 903 always get the gain, while 900
    // depends on the firmware. All sub-models of 18 agree, so the bare code is enough.
    const std::set<uint32_t> always = {10, 19, 21, 28, 33, 39, 901, 902, 903, 18, 22, 23, 24, 25, 32, 40};
    const std::set<uint32_t> beforeInCamera = {30, 31, 34, 35, 36, 37, 41, 44};
    const std::set<uint32_t> never = {27, 38, 42, 43, 45, 26};
    for (const Camera& c : kCameras) {
        JDigitalGain expected = JDigitalGain::Never;
        if (In(always, c)) expected = JDigitalGain::Always;
        if (In({11, 20, 29}, c)) expected = JDigitalGain::WithVariant;
        if (In(beforeInCamera, c)) expected = JDigitalGain::FirmwareBelow171;
        if (In({900}, c)) expected = JDigitalGain::FirmwareFrom112;
        if (In(never, c)) expected = JDigitalGain::Never;
        EXPECT_EQ(RulesOf(c.model, c.sub).digitalGain, expected) << Name(c.model, c.sub);
    }
    EXPECT_EQ(kDigitalGainInCameraFirmware, 171u);
    EXPECT_EQ(kDigitalGainFirstFirmware, 112u);
    // Codes without a host pipeline get none.
    EXPECT_EQ(RulesOf(12).digitalGain, JDigitalGain::Never);
    // 12 lies in the gap between 11 and 18, and 46 is the first code after the last host model,
    // 45.
    EXPECT_EQ(RulesOf(46).digitalGain, JDigitalGain::Never);
}

TEST(JHostRules, PlusRebuildDropAndXCalibrationSamples) {
    const std::set<uint32_t> drop = {901, 902, 10, 1803, 1804, 19, 22, 23, 24, 25, 28, 32, 33, 40};
    for (const Camera& c : kCameras) {
        const JHostRules& r = RulesOf(c.model, c.sub);
        EXPECT_EQ(r.plusRebuildDrop, In(drop, c)) << Name(c.model, c.sub);
        // 14 is the count for cameras named in none of the lists below, for example 9, 21 or 40.
        uint32_t k = 14;
        if (In({11, 20, 29}, c)) k = 24;
        if (In({31, 34, 35, 37, 41, 44}, c)) k = 16;
        if (In({27, 38, 42, 43, 45}, c)) k = 32;
        if (In({30, 36, 39}, c)) k = 28;
        EXPECT_EQ(r.xcalPerRow, k) << Name(c.model, c.sub);
        // 27, 38, 42, 43 and 45 already reach this limit, so a larger count for any model fails
        // here even if the expectation above is raised with it.
        EXPECT_LE(r.xcalPerRow, 32u) << "the X-calibration keeps 32 samples a row";
    }
}

TEST(JHostRules, ResizerEmulationOfThePlayers) {
    for (const Camera& c : kCameras) {
        const JHostRules& r = RulesOf(c.model, c.sub);
        // Always stands unless a line below replaces it. Model 29 shows the split: 2900 becomes
        // HdRoi2, while sub-model 1 matches no list and stays Always.
        JEmulation when = JEmulation::Always;
        if (In({900, 1800, 1802, 2900}, c)) when = JEmulation::HdRoi2;
        if (In({10, 19, 28, 33}, c)) when = JEmulation::NewGeneration;
        if (In({11, 20, 21}, c)) when = JEmulation::NewGenerationHdRoi2;
        if (In({26}, c)) when = JEmulation::Never;
        // 37 never reaches this read-out; its row is the TR7's.
        if (c.model != 37) {
            EXPECT_EQ(r.emulation, when) << Name(c.model, c.sub);
        }

        // Direct remains for cameras in no list, such as 900, 903, 21 or 38. Model 30 splits here:
        // sub-models 0 and 4 take J10, but 5 shares J10Fixed with 36.
        JResizerSteps steps = JResizerSteps::Direct;
        if (In({901, 902, 1803, 1804, 40}, c)) steps = JResizerSteps::J3S;
        if (In({22, 23}, c)) steps = JResizerSteps::MemConfig2to4;
        if (In({24, 25, 32}, c)) steps = JResizerSteps::MemConfigBelow5;
        if (In({3000, 3004}, c)) steps = JResizerSteps::J10;
        if (In({3005, 36}, c)) steps = JResizerSteps::J10Fixed;
        if (In({31}, c)) steps = JResizerSteps::Z7;
        if (In({34, 35, 41, 44}, c)) steps = JResizerSteps::TR7;
        if (In({27}, c)) steps = JResizerSteps::Z9;
        if (In({2901}, c)) steps = JResizerSteps::Z5;
        if (In({11, 20, 2900}, c)) steps = JResizerSteps::P5;
        if (In({10, 19, 28, 33}, c)) steps = JResizerSteps::J4;
        // The steps of 26, whose emulation is Never, are left unchecked along with those of 37, so
        // a change to either row's resizer does not show up here.
        if (c.model != 37 && c.model != 26) {
            EXPECT_EQ(r.resizer, steps) << Name(c.model, c.sub);
        }
        // Stands outside the exceptions above, so 26 must be false and 37 true. The rule follows
        // the code range alone, whatever the sub-model.
        EXPECT_EQ(r.hDemosaic, c.model >= 27 && c.model <= 45) << Name(c.model, c.sub);
    }
}

TEST(JHostRules, CodesOutsideTheHostPipelineHaveNoRules) {
    // The codes sit around the edges of the pipeline: below 9, both ends of the gap from 12 to 17,
    // and from 46 up. The row itself is checked, because the rules looked up for None would not
    // show that the code has no row.
    for (uint32_t model : {0u, 1u, 6u, 12u, 15u, 17u, 46u, 47u, 48u, 99u})
        EXPECT_EQ(ResolveCameraTraits({.model = model}).jHost, JHostRow::None) << model;
}

}  // namespace
