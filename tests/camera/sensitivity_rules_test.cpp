// The sensitivity rules every model resolves to: progress total, sample
// format and whether the period is widened first, against the numbers of the
// procedure's description, for every model code and the exceptions of
// revision, sub-model, generation and option word.
#include <gtest/gtest.h>

#include "camera/models/model_traits.h"
#include "camera/models/sensitivity_rules.h"

namespace {

// The defaults describe a later board without options, so a case names just the fields that
// differ. A revision of 2 matters for model 1, whose progress total, period rule and excluded
// columns change below it.
struct SensitivityCase {
    uint32_t model;
    uint32_t subModel = 0;
    uint32_t hwRevision = 2;
    bool newGen = false;
    uint32_t variant = 0;
};

// Goes through the trait resolution rather than picking a rule directly, so the choice made from
// sub-model, variant, revision and generation is tested together with the rule's contents.
const SensitivityRules& RulesFor(const SensitivityCase& c) {
    const CameraTraitsKey key{.model = c.model,
                              .subModel = c.subModel,
                              .sensorVariant = c.variant,
                              .hwRevision = c.hwRevision,
                              .newGen = c.newGen};
    return SensitivityRulesOf(ResolveCameraTraits(key).sensitivity);
}

// The order of the tests counts. Model 21 lies inside the range 18 to 47 and must be answered with
// 99 before that range gives 67. Likewise model 1 below revision 2 gives 19 here and would
// otherwise fall through to 35.
uint32_t ExpectedTotal(const SensitivityCase& c) {
    if (c.model == 1 && c.hwRevision < 2) return 19;
    if (c.model >= 12 && c.model <= 17) return 64;
    if (c.model == 21) return 99;
    if ((c.model >= 9 && c.model <= 11) || (c.model >= 18 && c.model <= 47)) return 67;
    if (c.model == 2) return 51;
    if (c.model == 4 || c.model == 8) return 64;
    return 35;
}

// Model 21 is again taken out before the range 18 to 45 that surrounds it. Model 10 has ten-bit
// samples in the new generation and bytes otherwise.
SensitivityFormat ExpectedFormat(const SensitivityCase& c) {
    if (c.model == 21) return SensitivityFormat::Twelve;
    if (c.model == 46 || c.model == 47) return SensitivityFormat::Kept;
    if (c.model == 1 || c.model == 9 || c.model == 11 || (c.model >= 18 && c.model <= 45))
        return SensitivityFormat::Ten;
    if (c.model == 10 && c.newGen) return SensitivityFormat::Ten;
    return SensitivityFormat::Bytes;
}

// Model 9 widens the period for a sub-model other than 0, and model 1 from revision 2 on; the
// codes that return false outright ignore the rest of the key.
bool ExpectedWiden(const SensitivityCase& c) {
    switch (c.model) {
    case 4:
    case 6:
    case 8:
    case 11:
    case 20:
    case 21:
    case 46:
    case 47: return false;
    case 1: return c.hwRevision >= 2;
    case 9: return c.subModel != 0;
    default: return true;
    }
}

TEST(SensitivityRules, ProgressFormatAndPeriodOfEveryModel) {
    std::vector<SensitivityCase> cases;
    // Runs each code below kModelCount with the default key first, which also covers codes that
    // have no special case in the helpers above.
    for (uint32_t model = 0; model < kModelCount; ++model) cases.push_back({.model = model});
    cases.push_back({.model = 1, .hwRevision = 1});
    cases.push_back({.model = 9, .subModel = 1});
    cases.push_back({.model = 10, .newGen = true});
    cases.push_back({.model = 11, .variant = 1});
    // The helpers ignore the generation of model 18 and the variant of 20 and 29. These cases show
    // that the other plan chosen for them leaves total, format and widening unchanged.
    cases.push_back({.model = 18, .newGen = true});
    cases.push_back({.model = 20, .variant = 1});
    cases.push_back({.model = 29, .variant = 1});
    for (const SensitivityCase& c : cases) {
        const SensitivityRules& r = RulesFor(c);
        // Three checks share one loop body, so the trace adds the whole key to a failure; the code
        // alone would not tell model 9 sub-model 0 from sub-model 1.
        SCOPED_TRACE(::testing::Message() << "code " << c.model << " sub " << c.subModel << " rev " << c.hwRevision
                                          << " NG " << c.newGen << " V " << c.variant);
        EXPECT_EQ(r.progressTotal, ExpectedTotal(c));
        EXPECT_EQ(r.format, ExpectedFormat(c));
        EXPECT_EQ(r.widenPeriod, ExpectedWiden(c));
    }
}

TEST(SensitivityRules, PlanOfEachFamilyAndItsExceptions) {
    using P = SensitivityPlan;
    struct PlanCase {
        SensitivityCase camera;
        SensitivityPlan plan;
    };
    // Rows with the same code differ in one key field, which shows what switches the plan. Model
    // 18 goes from TwoPeriods to P3Tables with the new generation, and model 20 from
    // TwoPeriodsDacs to P5Tables with variant 1.
    const PlanCase cases[] = {
        {{.model = 0}, P::None},
        {{.model = 1}, P::Qv3},
        {{.model = 1, .hwRevision = 1}, P::Qv3},
        {{.model = 2}, P::Qv4},
        {{.model = 3}, P::Qv5},
        {{.model = 5}, P::Qv5},
        {{.model = 4}, P::Qv6},
        {{.model = 6}, P::D3},
        {{.model = 8}, P::D5},
        {{.model = 9}, P::TwoPeriods},
        {{.model = 9, .subModel = 3}, P::None},
        {{.model = 10, .newGen = true}, P::None},
        {{.model = 11}, P::TwoPeriodsDacs},
        {{.model = 11, .variant = 2}, P::J5Clocks},
        {{.model = 12}, P::Text},
        {{.model = 17}, P::Text},
        {{.model = 18}, P::TwoPeriods},
        {{.model = 18, .newGen = true}, P::P3Tables},
        {{.model = 19}, P::None},
        {{.model = 20}, P::TwoPeriodsDacs},
        {{.model = 20, .variant = 1}, P::P5Tables},
        {{.model = 29}, P::None},
        {{.model = 29, .variant = 1}, P::P5Tables},
        {{.model = 21}, P::J6},
        {{.model = 37}, P::None},
        {{.model = 46}, P::PciX},
        {{.model = 47}, P::PciX},
    };
    for (const PlanCase& c : cases) EXPECT_EQ(RulesFor(c.camera).plan, c.plan) << "code " << c.camera.model;
    // The first QV3 boards record one level and leave their last 20 columns out.
    EXPECT_TRUE(RulesFor({.model = 1, .hwRevision = 1}).oneLevel);
    EXPECT_EQ(RulesFor({.model = 1, .hwRevision = 1}).excludedColumns, 20u);
    EXPECT_FALSE(RulesFor({.model = 1}).oneLevel);
    EXPECT_EQ(RulesFor({.model = 1}).excludedColumns, 0u);
    // 12-bit levels only on the J6; the KF and BN cameras erase their memory first.
    EXPECT_EQ(RulesFor({.model = 21}).levels.bins, 4096u);
    // 1024 bins are the 2^10 values of the ten-bit format expected for model 20.
    EXPECT_EQ(RulesFor({.model = 20}).levels.bins, 1024u);
    EXPECT_TRUE(RulesFor({.model = 15}).eraseFirst);
    EXPECT_FALSE(RulesFor({.model = 18}).eraseFirst);
}

}  // namespace
