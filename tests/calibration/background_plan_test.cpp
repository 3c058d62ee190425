// The background plans as data: which plan each camera takes, the steps the
// builder makes of it (slots, periods, notices, frames) and the plan tables,
// against the numbers of the acquisition's description.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "calibration/background_plan.h"
#include "calibration/calibration_plan_tables.h"
#include "camera/models/model_traits.h"
#include "tests/support/scripted_calibration_camera.h"

namespace {

using BP = BackgroundPlan;
using qvtest::CalibrationCameraSpec;
using qvtest::TestCalibrationCamera;

// One row of the choice table. The key is all the resolver gets, so no camera is built here, and a
// field that a row does not name keeps the key type's default.
struct ChoiceCase {
    CameraTraitsKey key;
    // Rows on both sides of a limit pin where a plan changes: model 10 takes J4Periods at firmware
    // 157 and J4Bands at 158, and model 28 takes P4Steps at 176 and Z4Bands at 177.
    BP plan;
};

// The plan of each model code and condition, first match as listed.
const ChoiceCase kChoiceCases[] = {
    {{.model = 1}, BP::Qv3GainSteps},
    {{.model = 2}, BP::Qv4},
    {{.model = 10, .firmware = 157}, BP::J4Periods},
    {{.model = 22, .firmware = 100}, BP::J4Periods},
    {{.model = 24, .firmware = 157}, BP::J4Periods},
    {{.model = 9, .subModel = 1, .firmware = 157}, BP::J4Periods},
    {{.model = 9, .subModel = 2, .firmware = 120}, BP::J4Periods},
    {{.model = 10, .firmware = 158}, BP::J4Bands},
    {{.model = 22, .firmware = 200}, BP::J4Bands},
    {{.model = 24, .firmware = 158, .newGen = true}, BP::J4Bands},
    {{.model = 9, .subModel = 2, .firmware = 158}, BP::J4Bands},
    {{.model = 21}, BP::J6Windows},
    {{.model = 21, .newGen = true}, BP::J6Windows},
    {{.model = 9, .subModel = 0, .firmware = 200}, BP::J3GainSteps},
    {{.model = 11, .sensorVariant = 1}, BP::J5ClockSpeeds},
    {{.model = 11, .sensorVariant = 0}, BP::J5GainSteps},
    {{.model = 18, .subModel = 2, .newGen = true}, BP::P3Pairs},
    {{.model = 20, .newGen = true}, BP::P5Periods},
    {{.model = 29, .newGen = true}, BP::P5Periods},
    {{.model = 27}, BP::CurrentSettings},
    {{.model = 30}, BP::CurrentSettings},
    {{.model = 31}, BP::CurrentSettings},
    {{.model = 34}, BP::CurrentSettings},
    {{.model = 39}, BP::CurrentSettings},
    {{.model = 41}, BP::CurrentSettings},
    {{.model = 45}, BP::CurrentSettings},
    {{.model = 28, .firmware = 177}, BP::Z4Bands},
    {{.model = 32, .firmware = 200}, BP::Z4Bands},
    {{.model = 33, .firmware = 177}, BP::Z4Bands},
    {{.model = 40, .firmware = 177}, BP::Z4Bands},
    {{.model = 19, .newGen = true}, BP::P4Steps},
    {{.model = 23, .newGen = true}, BP::P4Steps},
    {{.model = 25, .newGen = true}, BP::P4Steps},
    {{.model = 18, .subModel = 3, .newGen = true}, BP::P4Steps},
    {{.model = 28, .firmware = 176}, BP::P4Steps},
    {{.model = 32, .firmware = 176, .newGen = true}, BP::P4Steps},
    {{.model = 33, .firmware = 100}, BP::P4Steps},
    {{.model = 19}, BP::P4Periods},
    {{.model = 18, .subModel = 2}, BP::P3GainSteps},
    {{.model = 18, .subModel = 0}, BP::P3GainSteps},
    {{.model = 20}, BP::P5GainSteps},
    {{.model = 3}, BP::Qv5},
    {{.model = 5}, BP::Qv7},
    {{.model = 4}, BP::Qv6},
    {{.model = 6}, BP::D3},
    {{.model = 8}, BP::D5},
    {{.model = 46}, BP::PciX},
    {{.model = 47}, BP::PciX},
    // Every other case records nothing.
    {{.model = 0}, BP::None},
    {{.model = 7}, BP::None},
    {{.model = 12}, BP::None},
    {{.model = 13}, BP::None},
    {{.model = 14}, BP::None},
    {{.model = 15}, BP::None},
    {{.model = 16}, BP::None},
    {{.model = 17}, BP::None},
    {{.model = 26}, BP::None},
    {{.model = 40, .firmware = 176}, BP::None},
    {{.model = 18, .subModel = 3}, BP::None},
    {{.model = 23}, BP::None},
    {{.model = 25}, BP::None},
    {{.model = 29}, BP::None},
    {{.model = 9, .subModel = 3}, BP::None},
    {{.model = 9, .subModel = 4, .firmware = 200}, BP::None},
    {{.model = 60}, BP::None},
};

// Each key is resolved on its own, so the order of the rows does not affect the result. To move a
// firmware limit, change the rows on both sides of it.
TEST(BackgroundPlanChoice, EachModelAndConditionTakesItsPlan) {
    // The whole key is streamed because many rows share a model code and differ only in another
    // field. EXPECT rather than ASSERT lets one run report every row that differs.
    for (const ChoiceCase& c : kChoiceCases)
        EXPECT_EQ(ResolveCameraTraits(c.key).bkgPlan, c.plan)
            << "code " << c.key.model << " sub-model " << c.key.subModel << " fw " << c.key.firmware << " NG "
            << c.key.newGen << " V " << c.key.sensorVariant;
}

// Gives each case its own camera on the heap, owned by the caller. Tests may still change the
// camera's file fields afterwards, but must do so before they build the plan, since the builder
// works from the state it finds then.
std::unique_ptr<TestCalibrationCamera> CameraOf(const CalibrationCameraSpec& spec) {
    return std::make_unique<TestCalibrationCamera>(spec);
}

// Keeps the steps' order and their repeats, so a comparison also checks how often and when a slot
// is written. The D3 gives 17 entries for 16 slots because slot 8 comes twice.
std::vector<uint32_t> SlotsOf(const BackgroundPlanSteps& plan) {
    std::vector<uint32_t> slots;
    for (const BkgStep& s : plan.steps) slots.push_back(s.slot);
    return slots;
}

// The second argument is the number of values, not the last value: Sequence(0, 12, 3) gives 0, 3,
// ... 33. A count of 0 gives an empty list.
std::vector<uint32_t> Sequence(uint32_t first, uint32_t count, uint32_t stride = 1) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(first + i * stride);
    return v;
}

// The value a step sets for one kind of change (the last of its writes that sets it).
std::optional<uint32_t> SetIn(const BkgStep& step, BkgSetting what) {
    // Starts empty, so a step that does not set the value at all stays distinct from one that sets
    // it to 0.
    std::optional<uint32_t> v;
    // There is no early return because a later write overrides an earlier one. A J5 clock-speed
    // step sets ParamPeriod to 10000000 in its first write and to the table's entry in its second,
    // and the second is the one returned.
    for (const BkgWrite& w : step.writes)
        for (const BkgChange& c : w.changes)
            if (c.what == what) v = c.value;
    // Comparing this result directly with a number fails when the step leaves the setting alone,
    // since an empty optional equals no value. Callers that use value_or(0) see 0 instead.
    return v;
}

struct SlotsCase {
    // Becomes the end of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    CalibrationCameraSpec spec;
    // The expected slots in step order, repeats included. Its length is therefore the number of
    // steps, not the number of distinct slots.
    std::vector<uint32_t> slots;
};

// Holds no state of its own; it only ties the rows of SlotsCase to the test body below.
class BackgroundPlanSlots : public ::testing::TestWithParam<SlotsCase> {};

TEST_P(BackgroundPlanSlots, FillsTheSlotsOfTheCase) {
    // The camera stays in a local variable so that it outlives the build, which works on its cam
    // member.
    const auto camera = CameraOf(GetParam().spec);
    EXPECT_EQ(SlotsOf(BuildBackgroundPlan(camera->cam)), GetParam().slots);
}

// Each row runs as a separate test, for example
// Cases/BackgroundPlanSlots.FillsTheSlotsOfTheCase/Qv4. Neighbouring rows mark where the step
// count changes: J3 firmware 111 gives 8 slots and 112 gives 2, and the J5 with two or three clock
// speeds gives 2 slots at 130 and 6 at 129.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundPlanSlots,
    ::testing::Values(
        // The first hardware revision keeps gain 0, step 0 only; later ones four gains of two steps.
        SlotsCase{"Qv3Revision1", {.model = 1, .hwRevision = 1}, {0}},
        SlotsCase{"Qv3Revision2", {.model = 1, .hwRevision = 2}, Sequence(0, 8)},
        // J6: the new generation measures slots 0, 3, ... 33; the old one 33 slots.
        SlotsCase{"J6NewGen", {.model = 21, .newGen = 1}, Sequence(0, 12, 3)},
        SlotsCase{"J6", {.model = 21}, Sequence(0, 33)},
        // P3 without the new generation: 8 slots, then 8 with the exposure-mode bit.
        SlotsCase{"P3SubModel1", {.model = 18, .subModel = 1}, Sequence(0, 16)},
        SlotsCase{"P5OldGeneration", {.model = 20}, Sequence(0, 6)},
        // The J4 list: 5 periods up to firmware 109, 1 up to 157, 10 bands after.
        SlotsCase{"J4Early", {.model = 10, .firmware = 100}, Sequence(0, 5)},
        SlotsCase{"J4Middle", {.model = 10, .firmware = 120}, {0}},
        SlotsCase{"J4Bands", {.model = 10, .firmware = 158}, Sequence(0, 10)},
        SlotsCase{"Qv4", {.model = 2}, Sequence(0, 24)}, SlotsCase{"Qv5", {.model = 3}, Sequence(0, 48)},
        SlotsCase{"Qv5WithFlash", {.model = 3, .hasFlash = 1}, Sequence(0, 16)},
        SlotsCase{"D5", {.model = 8}, Sequence(0, 12)},
        SlotsCase{"D3", {.model = 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15}},
        SlotsCase{"J3Early", {.model = 9, .firmware = 111}, Sequence(0, 8)},
        SlotsCase{"J3Later", {.model = 9, .firmware = 112}, Sequence(0, 2)},
        SlotsCase{"J5", {.model = 11}, Sequence(0, 6)},
        SlotsCase{"J5TwoClockSpeeds", {.model = 11, .firmware = 130, .sensorVariant = 1}, Sequence(0, 2)},
        SlotsCase{"J5ThreeClockSpeeds", {.model = 11, .firmware = 129, .sensorVariant = 1}, Sequence(0, 6)},
        SlotsCase{"Z4FiveSteps", {.model = 28, .firmware = 180}, Sequence(0, 15)},
        SlotsCase{"Z4TwoSteps", {.model = 28, .firmware = 192}, Sequence(0, 14)},
        SlotsCase{"PciX", {.model = 46}, Sequence(0, 3)},
        // One step, into the slot of the current gain level on later firmware.
        SlotsCase{"CurrentSettings", {.model = 27, .firmware = 170}, {0}},
        // Plans that stop at the slots the bank keeps and at their tables' end.
        SlotsCase{"P3PairsOneSlotWithProcessing", {.model = 18, .newGen = 1, .procLevel = 1}, {0}},
        SlotsCase{"P3Pairs", {.model = 18, .newGen = 1}, {0, 1}},
        SlotsCase{"P4PeriodsFiveOfTen", {.model = 19, .subModel = 1, .firmware = 150}, Sequence(0, 5)},
        // At 132 MHz from the third P5 entry: four of the six slots before the tables end.
        SlotsCase{"P5PeriodsTableEnd", {.model = 20, .newGen = 1}, Sequence(0, 4)},
        SlotsCase{"P4StepsProcessing",
                  {.model = 19, .subModel = 1, .firmware = 150, .newGen = 1, .procLevel = 1},
                  Sequence(0, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice table already expects no plan for these codes. This test goes through the builder as
// well, which must accept such a camera and return an empty step list.
TEST(BackgroundPlan, CodesTwelveToSeventeenRecordNothing) {
    for (uint32_t model = 12; model <= 17; ++model) {
        const auto camera = CameraOf({.model = model});
        const BackgroundPlanSteps plan = BuildBackgroundPlan(camera->cam);
        EXPECT_EQ(plan.plan, BP::None) << model;
        EXPECT_TRUE(plan.steps.empty()) << model;
    }
}

// The first four periods are the first bank's 625, 500, 370 and 250 halved (312, 250, 185, 125).
// The fifth is 94, where 186 / 2 would be 93, so the list is a set of numbers of its own and
// cannot be computed from the other bank's.
TEST(BackgroundPlan, J4NewGenerationSecondBankOnTheFastClockHalvesThePeriods) {
    const auto camera = CameraOf({.model = 10, .firmware = 100, .newGen = 1, .calBank2 = 1});
    // Set before the build because the periods are chosen by the clock; changing it afterwards
    // would not alter a plan already built.
    camera->file.nClockHz = 200000000;
    const BackgroundPlanSteps plan = BuildBackgroundPlan(camera->cam);
    std::vector<uint32_t> periods, exposures;
    for (const BkgStep& s : plan.steps) {
        // A step without a period still adds an entry, 0, so the list keeps one entry a step and a
        // missing setting shows at its position.
        periods.push_back(SetIn(s, BkgSetting::PeriodUs).value_or(0));
        exposures.push_back(SetIn(s, BkgSetting::ExposureUs).value_or(0));
    }
    EXPECT_EQ(periods, (std::vector<uint32_t>{312, 250, 185, 125, 94}));
    // The parentheses matter: this is five elements of value 5, one exposure for each step. With
    // braces it would be a list of two elements.
    EXPECT_EQ(exposures, (std::vector<uint32_t>(5, 5)));
    // The new generation calibrates at 10 bits, so its samples are summed as 16-bit words, which
    // the loop after this checks for each step.
    EXPECT_EQ(plan.depth, 10u);
    for (const BkgStep& s : plan.steps) EXPECT_EQ(s.samples, BkgSamples::Words);
}

TEST(BackgroundPlan, J4PeriodsByClockAndFirmware) {
    struct Case {
        // The inputs the periods depend on. The rows vary the clock, the firmware, the generation
        // and the target bank, since these together select the list.
        uint32_t clockHz, firmware, newGen, bank2;
        std::vector<uint32_t> periods;
    };
    // The expected lists are literal because halving for the second bank truncates: 667 becomes
    // 333 and 333 becomes 166. The last row has firmware 110, just past the limit of 109, where a
    // single period of 1000 replaces the five.
    const Case kCases[] = {
        {100000000, 100, 0, 0, {1000, 667, 500, 333, 250}},
        {100000000, 100, 0, 1, {500, 333, 250, 166, 125}},
        {200000000, 100, 1, 0, {625, 500, 370, 250, 186}},
        {135000000, 100, 1, 0, {1333, 833, 666, 444, 334}},
        {150000000, 100, 1, 0, {833, 625, 434, 285, 223}},
        {175000000, 100, 1, 1, {416, 312, 217, 142, 111}},
        {200000000, 110, 1, 0, {1000}},
    };
    for (const Case& c : kCases) {
        const auto camera = CameraOf({.model = 10, .firmware = c.firmware, .newGen = c.newGen, .calBank2 = c.bank2});
        camera->file.nClockHz = c.clockHz;
        std::vector<uint32_t> periods;
        // The steps are a data member, so the loop keeps a temporary plan alive until it ends.
        // Reaching them through an accessor that returns a reference would not give that guarantee
        // before C++23.
        for (const BkgStep& s : BuildBackgroundPlan(camera->cam).steps)
            periods.push_back(SetIn(s, BkgSetting::PeriodUs).value_or(0));
        EXPECT_EQ(periods, c.periods) << c.clockHz << " Hz fw " << c.firmware << " bank 2 " << c.bank2;
    }
}

// The notices per plan: (step, flag, frames, slot) of the first steps and how many.
struct NoticeCase {
    const char* name;
    CalibrationCameraSpec spec;
    // The number of notices in the whole plan, which may exceed the rows listed in first: the Qv4
    // case lists 15 of its 24.
    size_t count;
    // Compared from the first notice on, one by one. Notices past the end of this list are covered
    // by the count alone.
    std::vector<BkgNotice> first;
};

class BackgroundPlanNotices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(BackgroundPlanNotices, AnnounceEachRecording) {
    const auto camera = CameraOf(GetParam().spec);
    // Only steps that carry a notice are collected, so an index here is not a step index once a
    // silent step has passed. The D3 has 17 steps and 16 notices, and from its settling step on
    // the two differ by one.
    std::vector<BkgNotice> notices;
    for (const BkgStep& s : BuildBackgroundPlan(camera->cam).steps)
        if (s.notice) notices.push_back(*s.notice);
    EXPECT_EQ(notices.size(), GetParam().count);
    // Stops the test when too few notices came, because the loop below indexes by the expected
    // list and would read past the end of the collected one.
    ASSERT_GE(notices.size(), GetParam().first.size());
    for (size_t i = 0; i < GetParam().first.size(); ++i) {
        const BkgNotice& want = GetParam().first[i];
        // The fields are written out one by one so that a mismatch names the step, flag, frames
        // and slot on both sides.
        EXPECT_EQ(notices[i], want) << "notice " << i << ": want step " << want.step << " flag " << want.flag
                                    << " frames " << want.frames << " slot " << want.slot << "; got step "
                                    << notices[i].step << " flag " << notices[i].flag << " frames " << notices[i].frames
                                    << " slot " << notices[i].slot;
    }
}

// The announced frame count need not be the recorded one: the Qv6 announces 48 frames, while
// FramesReadAndDivisorPerPlan expects its recordings to hold 32. In the Qv4 rows the notices come
// in threes, one with flag 1 and 16 frames, then two of 32 frames, or 34 from the fifth group on.
INSTANTIATE_TEST_SUITE_P(
    Plans, BackgroundPlanNotices,
    ::testing::Values(
        NoticeCase{"Qv3", {.model = 1, .hwRevision = 2}, 8, {{0, 0, 24, 0}, {1, 0, 24, 0}, {0, 0, 24, 0}}},
        NoticeCase{"Qv4",
                   {.model = 2},
                   24,
                   {{0, 1, 16, 0},
                    {0, 0, 32, 0},
                    {1, 0, 32, 0},
                    {0, 1, 16, 0},
                    {0, 0, 32, 0},
                    {1, 0, 32, 0},
                    {0, 1, 16, 0},
                    {0, 0, 32, 0},
                    {1, 0, 32, 0},
                    {0, 1, 16, 0},
                    {0, 0, 32, 0},
                    {1, 0, 32, 0},
                    {0, 1, 16, 0},
                    {0, 0, 34, 0},
                    {1, 0, 34, 0}}},
        NoticeCase{"J4Periods", {.model = 10, .firmware = 100}, 5, {{0, 0, 48, 0}, {0, 0, 48, 0}}},
        NoticeCase{"J4Bands", {.model = 24, .firmware = 158}, 10, {{0, 0, 48, 0}}},
        NoticeCase{"J6", {.model = 21, .newGen = 1}, 12, {{1, 0, 32, 0}, {1, 0, 32, 3}, {1, 0, 32, 6}}},
        NoticeCase{"J3GainSteps", {.model = 9, .firmware = 100}, 8, {{0, 0, 48, 0}, {1, 0, 48, 0}, {0, 0, 48, 0}}},
        NoticeCase{
            "J5ClockSpeedsTwo", {.model = 11, .firmware = 130, .sensorVariant = 1}, 2, {{0, 0, 48, 0}, {0, 0, 48, 0}}},
        NoticeCase{"J5ClockSpeedsThree",
                   {.model = 11, .firmware = 129, .sensorVariant = 1},
                   6,
                   {{0, 0, 48, 0}, {1, 0, 48, 0}, {0, 0, 48, 0}}},
        NoticeCase{"P3Pairs", {.model = 18, .newGen = 1}, 2, {{0, 0, 48, 0}, {1, 0, 48, 0}}},
        NoticeCase{"P5Periods", {.model = 20, .newGen = 1}, 4, {{0, 0, 48, 0}, {1, 0, 48, 0}, {1, 0, 48, 0}}},
        NoticeCase{"CurrentSettings", {.model = 30}, 1, {{0, 0, 48, 0}}},
        NoticeCase{"Z4Bands", {.model = 28, .firmware = 180}, 15, {{0, 0, 48, 0}}},
        NoticeCase{"P4Steps", {.model = 28, .firmware = 100}, 10, {{1, 0, 48, 0}, {0, 0, 48, 0}, {1, 0, 48, 0}}},
        NoticeCase{
            "P4StepsProcessing", {.model = 28, .firmware = 100, .procLevel = 1}, 5, {{1, 0, 48, 0}, {1, 0, 48, 0}}},
        NoticeCase{"P4Periods", {.model = 19, .subModel = 0}, 5, {{0, 0, 48, 0}}},
        NoticeCase{"P3GainSteps",
                   {.model = 18, .subModel = 1},
                   16,
                   {{0, 0, 48, 0},
                    {1, 0, 48, 0},
                    {0, 0, 48, 0},
                    {1, 0, 48, 0},
                    {0, 0, 48, 0},
                    {1, 0, 48, 0},
                    {0, 0, 48, 0},
                    {1, 0, 48, 0},
                    {0, 0, 72, 0},
                    {1, 0, 72, 0}}},
        NoticeCase{"Qv5", {.model = 3}, 48, {{0, 0, 24, 0}, {1, 0, 24, 0}}},
        NoticeCase{"Qv6AnnouncesFortyEight", {.model = 4}, 8, {{0, 0, 48, 0}, {1, 0, 48, 0}}},
        // The settling recording of the exposure-mode pass is not announced.
        NoticeCase{"D3",
                   {.model = 6},
                   16,
                   {{0, 0, 24, 0},
                    {1, 0, 24, 0},
                    {0, 0, 24, 0},
                    {1, 0, 24, 0},
                    {0, 0, 24, 0},
                    {1, 0, 24, 0},
                    {0, 0, 24, 0},
                    {1, 0, 24, 0},
                    {0, 0, 34, 0},
                    {1, 0, 34, 0}}},
        NoticeCase{"D5", {.model = 8}, 12, {{0, 0, 64, 0}}},
        NoticeCase{"PciX", {.model = 47}, 3, {{0, 0, 48, 0}, {0, 0, 48, 0}, {0, 0, 48, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The total is the number of frames read over all steps plus one position for the start. For the
// early J4 this is 5 periods of 32 frames, 160, plus 1.
TEST(BackgroundPlan, ProgressTotalPerFamily) {
    struct Case {
        CalibrationCameraSpec spec;
        uint32_t total;
    };
    // The products are integer arithmetic, evaluated from left to right. The J6 gives 99 * 16 / 3
    // = 528, which is 33 slots of 16 frames, and its new generation gives 108 * 16 / 9 = 192,
    // which is 12 slots of 16 frames; each then adds 1.
    const Case kCases[] = {
        {{.model = 10, .firmware = 100}, 5 * 32 + 1},
        {{.model = 21}, 99 * 16 / 3 + 1},
        {{.model = 21, .newGen = 1}, 108 * 16 / 3 / 3 + 1},
        {{.model = 30}, 3 * 32 / 3 + 1},
        {{.model = 2}, 24 * 16 + 1},
        {{.model = 1, .hwRevision = 2}, 8 * 16 + 1},
    };
    for (const Case& c : kCases) {
        const auto camera = CameraOf(c.spec);
        EXPECT_EQ(BuildBackgroundPlan(camera->cam).progressTotal, c.total) << "code " << c.spec.model;
    }
}

TEST(BackgroundPlan, FramesReadAndDivisorPerPlan) {
    struct Case {
        CalibrationCameraSpec spec;
        // The sum of count frames is divided by shifting it right, so 1 << shift must equal count
        // or the stored mean is scaled wrongly: 16 frames go with 4, 32 with 5.
        uint32_t record, waitMs, first, count, stride, shift;
        CalibrationReadOut readOut;
    };
    using RO = CalibrationReadOut;
    // The frames read must lie within the recording. The tightest 48-frame rows start at 12 and
    // read 32 frames, so the last is frame 43; the Qv3 row reads 4 to 19 of 24. Keep this when
    // changing a row.
    const Case kCases[] = {
        {{.model = 1, .hwRevision = 2}, 24, 4000, 4, 16, 1, 4, RO::Dispatch},
        {{.model = 10, .firmware = 100}, 48, 3000, 8, 32, 1, 5, RO::J},
        {{.model = 21}, 48, 5000, 8, 16, 1, 4, RO::J},
        {{.model = 11, .firmware = 130, .sensorVariant = 1}, 48, 4000, 12, 32, 1, 5, RO::J},
        {{.model = 20, .newGen = 1}, 48, 4000, 12, 32, 1, 5, RO::P},
        {{.model = 30}, 48, 6000, 12, 32, 1, 5, RO::Dispatch},
        {{.model = 19, .newGen = 1}, 48, 3000, 8, 32, 1, 5, RO::P},
        {{.model = 4}, 32, 3000, 8, 16, 1, 4, RO::Dispatch},
        {{.model = 8}, 64, 5000, 8, 16, 1, 4, RO::Dispatch},
        {{.model = 46}, 48, 6000, 8, 32, 1, 5, RO::PciX},
    };
    for (const Case& c : kCases) {
        const auto camera = CameraOf(c.spec);
        const BackgroundPlanSteps plan = BuildBackgroundPlan(camera->cam);
        // Ends the test on an empty plan, since taking the first element of an empty vector is
        // undefined.
        ASSERT_FALSE(plan.steps.empty()) << "code " << c.spec.model;
        // Only the first step is compared. A plan whose later steps differ, such as the P3 with
        // its exposure-mode bit, needs a check of its own as below.
        const BkgStep& s = plan.steps[0];
        EXPECT_EQ(s.recordFrames, c.record) << "code " << c.spec.model;
        EXPECT_EQ(s.waitMs, c.waitMs) << "code " << c.spec.model;
        EXPECT_EQ(s.frames.first, c.first) << "code " << c.spec.model;
        EXPECT_EQ(s.frames.count, c.count) << "code " << c.spec.model;
        EXPECT_EQ(s.frames.stride, c.stride) << "code " << c.spec.model;
        EXPECT_EQ(s.shift, c.shift) << "code " << c.spec.model;
        EXPECT_EQ(s.readOut, c.readOut) << "code " << c.spec.model;
    }
    // With two exposures a frame the P3 reads the listed frames 7, 9 ... 69 of 72.
    const auto p3 = CameraOf({.model = 18, .subModel = 1});
    const BackgroundPlanSteps p3Plan = BuildBackgroundPlan(p3->cam);
    // Guards the access to step 8, the first of the second eight, which run with the exposure-mode
    // bit.
    ASSERT_EQ(p3Plan.steps.size(), 16u);
    const BkgStep& bitOn = p3Plan.steps[8];
    EXPECT_EQ(bitOn.recordFrames, 72u);
    EXPECT_EQ(bitOn.addressListFrames, 72u);
    EXPECT_EQ(bitOn.frames.first, 7u);
    // Computes the last frame from count and stride. The list from 7 to 69 in steps of two holds
    // 32 frames: 7 + 31 * 2 = 69.
    EXPECT_EQ(bitOn.frames.first + (bitOn.frames.count - 1) * bitOn.frames.stride, 69u);
    EXPECT_EQ(SetIn(bitOn, BkgSetting::PeriodUs), 4000u);
}

TEST(BackgroundPlan, J5ClockSpeedsRewriteTheCamerasTables) {
    struct Case {
        uint32_t subModel, firmware;
        // Both banks' tables are expected on every row, although the cameras here do not select
        // the second bank: the plan carries the two together.
        J5PeriodTable normal, bank2;
    };
    // Firmware 130 replaces only the first two entries of each six-entry table and keeps the other
    // four. For sub-model 0 the normal table's second entry goes from 3076923 to 1818181, and the
    // second bank's first two become 5000000 and 1000000.
    const Case kCases[] = {
        {0,
         129,
         {5000000, 3076923, 2500000, 1834862, 1666666, 1369863},
         {2500000, 1538461, 1250000, 918273, 833333, 687285}},
        {1,
         129,
         {5000000, 3076923, 2857142, 2150537, 2000000, 1562500},
         {2500000, 1538465, 1428571, 1075270, 1000000, 781250}},
        {0,
         130,
         {5000000, 1818181, 2500000, 1834862, 1666666, 1369863},
         {5000000, 1000000, 1250000, 918273, 833333, 687285}},
        {1,
         130,
         {5000000, 2000000, 2857142, 2150537, 2000000, 1562500},
         {5000000, 1000000, 1428571, 1075270, 1000000, 781250}},
    };
    for (const Case& c : kCases) {
        const auto camera = CameraOf({.model = 11, .subModel = c.subModel, .firmware = c.firmware, .sensorVariant = 1});
        const BackgroundPlanSteps plan = BuildBackgroundPlan(camera->cam);
        // Must hold before the tables are dereferenced below; reading an empty optional is
        // undefined.
        ASSERT_TRUE(plan.j5Periods.has_value());
        EXPECT_EQ(plan.j5Periods->normal, c.normal) << c.subModel << " fw " << c.firmware;
        EXPECT_EQ(plan.j5Periods->bank2, c.bank2) << c.subModel << " fw " << c.firmware;
        // Each step's last period is its table entry, after 10 ms while the clock changes.
        for (size_t i = 0; i < plan.steps.size(); ++i) {
            // The number of steps is pinned by the J5 cases of BackgroundPlanSlots, two at
            // firmware 130 and six at 129, so the index stays within the six table entries.
            const BkgStep& s = plan.steps[i];
            // Both writes are read below, so a step with fewer must end the test here.
            ASSERT_EQ(s.writes.size(), 2u);
            // The position counts as well as the value: the long period, 10000000 ns, has to be
            // the first change of the first write.
            EXPECT_EQ(s.writes[0].changes.front(), (BkgChange{BkgSetting::ParamPeriod, 10000000}));
            EXPECT_EQ(s.writes[0].pauseMs, 50u);
            EXPECT_EQ(s.writes[1].pauseMs, 100u);
            // SetIn returns the later of the step's two periods, so this sees the table's entry
            // and not the 10 ms one. The cast only matches the signed table to the unsigned
            // setting.
            EXPECT_EQ(SetIn(s, BkgSetting::ParamPeriod), static_cast<uint32_t>(c.normal[i]));
            // Above firmware 129 each step has its own clock speed, 1 then 2. Up to 129 two steps
            // share one, so the six steps run 0, 0, 1, 1, 2, 2.
            EXPECT_EQ(SetIn(s, BkgSetting::ParamClockSpeed), c.firmware > 129 ? i + 1 : i / 2);
            EXPECT_EQ(SetIn(s, BkgSetting::ParamExposure), c.firmware > 129 ? 100000u : 250000u);
        }
    }
}

TEST(BackgroundPlan, P3AndP5TablesByClockAndBank) {
    // P3 below 65 MHz takes the slow tables; the second bank halves them.
    const auto slow = CameraOf({.model = 18, .newGen = 1, .calBank2 = 1});
    // Below the 65 MHz limit, so the slow tables apply. Halved for the second bank, their period
    // 4000000 becomes 2000000 and their exposure 1800000 becomes 900000.
    slow->file.nClockHz = 60000000;
    const BackgroundPlanSteps p3 = BuildBackgroundPlan(slow->cam);
    ASSERT_EQ(p3.steps.size(), 2u);
    EXPECT_EQ(SetIn(p3.steps[0], BkgSetting::ParamPeriod), 2000000u);
    EXPECT_EQ(SetIn(p3.steps[0], BkgSetting::ParamExposure), 900000u);
    EXPECT_EQ(SetIn(p3.steps[1], BkgSetting::ParamPeriod), 1000000u);
    // P5 above 180 MHz starts at entry 4 and ends with the tables: two steps.
    const auto p5 = CameraOf({.model = 29, .newGen = 1});
    // Above the 180 MHz limit. Counting from 0, entries 4 and 5 are the last of the six, which
    // leaves the exposures 1000000 and 1366000 with the periods 5000000 and 1369863.
    p5->file.nClockHz = 200000000;
    const BackgroundPlanSteps plan = BuildBackgroundPlan(p5->cam);
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(SetIn(plan.steps[0], BkgSetting::ParamExposure), 1000000u);
    EXPECT_EQ(SetIn(plan.steps[0], BkgSetting::ParamPeriod), 5000000u);
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::ParamExposure), 1366000u);
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::ParamPeriod), 1369863u);
    EXPECT_TRUE(plan.rewriteDacsAtEnd);
}

TEST(BackgroundPlan, BandsStoreAtTheirRows) {
    const auto camera = CameraOf({.model = 10, .firmware = 158});
    // One full sensor row in samples. A band spans the whole width, so its offset and count in the
    // slot are whole multiples of this.
    const uint32_t row = camera->file.nMaxWidth;
    const BackgroundPlanSteps plan = BuildBackgroundPlan(camera->cam);
    ASSERT_EQ(plan.steps.size(), 10u);
    // Band 1 of the J4 sensor: rows 88 to 911.
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::RoiY), 88u);
    // Rows 88 to 911 inclusive are 911 - 88 + 1 = 824.
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::RoiHeight), 824u);
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::RoiX), 0u);
    EXPECT_EQ(SetIn(plan.steps[1], BkgSetting::RoiWidth), row);
    // Offset and count are in samples, not bytes, and describe where the band lands within the
    // full frame held by the slot.
    EXPECT_EQ(plan.steps[1].offset, 88 * row);
    EXPECT_EQ(plan.steps[1].count, 824 * row);
    // The Z4 bands go to the first bank whatever the camera targets; slot 0 gives the gain.
    const auto z4 = CameraOf({.model = 32, .firmware = 200, .calBank2 = 1});
    const BackgroundPlanSteps zplan = BuildBackgroundPlan(z4->cam);
    EXPECT_EQ(zplan.steps[0].bank, BkgBank::First);
    // The gain is taken from the first step only; the next step is checked too, so that a flag set
    // on all steps would fail.
    EXPECT_TRUE(zplan.steps[0].backgroundGain);
    EXPECT_FALSE(zplan.steps[1].backgroundGain);
    // At this firmware each band has two steps, so step 2 is the first of band 1 and step 3 the
    // second, with the longer period and exposure.
    EXPECT_EQ(SetIn(zplan.steps[2], BkgSetting::RoiY), 100u);  // band 1 of the later bands
    EXPECT_EQ(SetIn(zplan.steps[2], BkgSetting::PeriodUs), 2000u);
    EXPECT_EQ(SetIn(zplan.steps[3], BkgSetting::PeriodUs), 10000u);
    EXPECT_EQ(SetIn(zplan.steps[3], BkgSetting::ExposureUs), 5000u);
    EXPECT_EQ(SetIn(zplan.steps[3], BkgSetting::DarkColumns), 1u);
}

TEST(BackgroundPlan, CalibrationDepthPerLine) {
    struct Case {
        CalibrationCameraSpec spec;
        uint32_t depth;
    };
    // The two J4 rows differ only in the generation, which raises the depth from 8 to 10 bits. The
    // rest give one camera for each of several lines, the J6 being the one at 12 bits.
    const Case kCases[] = {
        {{.model = 1, .hwRevision = 2}, 10},
        {{.model = 2}, 8},
        {{.model = 6}, 8},
        {{.model = 10, .firmware = 100}, 8},
        {{.model = 10, .firmware = 100, .newGen = 1}, 10},
        {{.model = 9, .firmware = 50}, 10},
        {{.model = 21}, 12},
        {{.model = 41}, 10},
        {{.model = 46}, 10},
    };
    for (const Case& c : kCases) {
        const auto camera = CameraOf(c.spec);
        EXPECT_EQ(BuildBackgroundPlan(camera->cam).depth, c.depth) << "code " << c.spec.model;
    }
}

// The plan tables hold the values the acquisitions are specified with; the
// exported copies start equal to them.
TEST(CalibrationPlanTables, ValuesAndExportedCopies) {
    // The exported arrays are global and writable, and a J5 clock-speed acquisition overwrites
    // g_anPerJ5 and g_anPerJ5P. These checks therefore need a process in which none has run
    // before. Building a plan must leave the arrays alone: it only carries the new tables with it.
    const std::vector<std::pair<const int32_t*, std::vector<int32_t>>> kTables = {
        {g_anExpP3f, {900000, 900000, 0, 0, 0, 0}},
        {g_anPerP3f, {2000000, 1000000, 0, 0, 0, 0}},
        {g_anExpP3l, {1800000, 1800000, 0, 0, 0, 0}},
        {g_anPerP3l, {4000000, 2000000, 0, 0, 0, 0}},
        {g_anExpP5, {3073000, 3073000, 1000000, 1000000, 1000000, 1366000}},
        {g_anPerP5, {5000000, 3076923, 5000000, 1562500, 5000000, 1369863}},
        {g_anExpP5P, {1535000, 1535000, 778000, 778000, 1000000, 684000}},
        {g_anPerP5P, {5000000, 1538462, 5000000, 781250, 5000000, 687285}},
        {g_anPerJ5, {5000000, 3076923, 2500000, 1834862, 1666666, 1369863}},
        {g_anPerJ5P, {2500000, 1538461, 1250000, 918273, 833333, 687285}},
        {g_anPerJ5D, {5000000, 3076923, 2857142, 2150537, 2000000, 1562500}},
        {g_anPerJ5DP, {2500000, 1538465, 1428571, 1075270, 1000000, 781250}},
        {g_anPerJ5x1N, {5000000, 1818181}},
        {g_anPerJ5x1P, {5000000, 1000000}},
        {g_anPerJ5x2N, {5000000, 2000000}},
        {g_anPerJ5x2P, {5000000, 1000000}},
    };
    // The expected list sets how many elements are read through the bare pointer, so no list may
    // be longer than its exported array.
    for (size_t t = 0; t < kTables.size(); ++t)
        EXPECT_EQ(std::vector<int32_t>(kTables[t].first, kTables[t].first + kTables[t].second.size()),
                  kTables[t].second)
            << "table " << t;
    // Compares as many elements as the constant has, so the exported array must be at least that
    // long.
    const auto same = [](const auto& constant, const int32_t* exported) {
        return std::equal(constant.begin(), constant.end(), exported);
    };
    // With the literal lists above, this closes the chain: the exported copies match the expected
    // numbers and the constants match the copies. A changed table value must be updated in the
    // constant, its exported copy and the list.
    EXPECT_TRUE(same(kP3FastExposures, g_anExpP3f));
    EXPECT_TRUE(same(kP3FastPeriods, g_anPerP3f));
    EXPECT_TRUE(same(kP3SlowExposures, g_anExpP3l));
    EXPECT_TRUE(same(kP3SlowPeriods, g_anPerP3l));
    EXPECT_TRUE(same(kP5Exposures, g_anExpP5));
    EXPECT_TRUE(same(kP5Periods, g_anPerP5));
    EXPECT_TRUE(same(kP5ExposuresBank2, g_anExpP5P));
    EXPECT_TRUE(same(kP5PeriodsBank2, g_anPerP5P));
    EXPECT_TRUE(same(kJ5Periods, g_anPerJ5));
    EXPECT_TRUE(same(kJ5PeriodsBank2, g_anPerJ5P));
    EXPECT_TRUE(same(kJ5OwnPeriods, g_anPerJ5D));
    EXPECT_TRUE(same(kJ5OwnPeriodsBank2, g_anPerJ5DP));
    EXPECT_TRUE(same(kJ5ClockPair1, g_anPerJ5x1N));
    EXPECT_TRUE(same(kJ5ClockPair1Bank2, g_anPerJ5x1P));
    EXPECT_TRUE(same(kJ5ClockPair2, g_anPerJ5x2N));
    EXPECT_TRUE(same(kJ5ClockPair2Bank2, g_anPerJ5x2P));
}

}  // namespace
