// The rules the camera-processed stage and the PCI-X and D read-outs read of
// each camera: how a processed frame is cut out and which dark columns it
// skips, how the rows that carried the header are repaired, the PCI-X
// boards' dark bytes and X-calibration samples, and the D lines' calibration
// banks, checked for every model code and the sub-models and firmware that
// split a line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "camera/models/d_read_rules.h"
#include "camera/models/j_processed_rules.h"
#include "camera/models/model_traits.h"
#include "camera/models/pcix_rules.h"

namespace readout_rules {

struct Camera {
    uint32_t model, sub = 0, firmware = 200;
};

std::string Name(const Camera& c) {
    return "model " + std::to_string(c.model) + " sub " + std::to_string(c.sub) + " fw " + std::to_string(c.firmware);
}

CameraTraits TraitsOf(const Camera& c) {
    return ResolveCameraTraits({.model = c.model, .subModel = c.sub, .firmware = c.firmware});
}

// A camera named model * 100 + sub-model where the sub-model matters.
bool In(const std::set<uint32_t>& models, const Camera& c) {
    return models.count(c.model) != 0 || models.count(c.model * 100 + c.sub) != 0;
}

std::vector<Camera> EveryCamera() {
    std::vector<Camera> cameras;
    for (uint32_t model = 0; model < kModelCount; ++model) cameras.push_back({model});
    for (uint32_t sub : {1u, 2u, 3u, 4u}) cameras.push_back({9, sub});
    for (uint32_t sub : {1u, 2u, 3u, 4u}) cameras.push_back({18, sub});
    cameras.push_back({29, 1});
    cameras.push_back({29, 3});
    for (uint32_t sub : {1u, 4u, 5u, 6u}) cameras.push_back({30, sub});
    return cameras;
}

// The extraction rows of processed frames, as the models list them.
TEST(JProcessedRules, ExtractionRowOfEachModel) {
    struct Row {
        JProcessedRow row;
        std::set<uint32_t> cameras;
    };
    const Row rows[] = {
        {JProcessedRow::J4, {10, 19, 28, 33}},
        {JProcessedRow::J3Wide, {901, 902, 1803, 1804, 40}},
        {JProcessedRow::P5, {11, 20}},
        {JProcessedRow::Z5P5, {2900}},
        {JProcessedRow::Z5, {2901, 2903}},
        {JProcessedRow::J10, {3005, 36}},
        {JProcessedRow::J10Window, {3000, 3001, 3004}},
        {JProcessedRow::J10NativeOnly, {3006}},
        {JProcessedRow::Z7, {31}},
        {JProcessedRow::TR7, {34, 35, 37, 41, 44}},
        {JProcessedRow::Z9, {27}},
        {JProcessedRow::Z9Fixed, {38, 42, 43, 45}},
        {JProcessedRow::Z16, {39}},
        {JProcessedRow::J6, {21}},
        {JProcessedRow::Hd, {22, 23, 24, 25, 32}},
    };
    for (const Camera& c : EveryCamera()) {
        JProcessedRow expected = JProcessedRow::Copy;  // 9 sub-models 0 and 3, 18 sub-models 0-2, and the rest
        for (const Row& r : rows)
            if (In(r.cameras, c)) expected = r.row;
        EXPECT_EQ(TraitsOf(c).jProcessed, expected) << Name(c);
    }
}

TEST(JProcessedRules, DarkColumnsSkippedByEachRow) {
    struct Case {
        uint32_t model, sub;
        JDarkCount count;
    };
    const Case cases[] = {
        {9, 1, JDarkCount::J3S},      {18, 3, JDarkCount::J3S},     {40, 0, JDarkCount::J3S},
        {29, 1, JDarkCount::Z5},      {30, 5, JDarkCount::J10},     {30, 0, JDarkCount::J10},
        {36, 0, JDarkCount::J10},     {31, 0, JDarkCount::Z7},      {34, 0, JDarkCount::TR7},
        {37, 0, JDarkCount::TR7},     {44, 0, JDarkCount::TR7},     {27, 0, JDarkCount::Z9},
        {38, 0, JDarkCount::Fixed32}, {42, 0, JDarkCount::Fixed32}, {39, 0, JDarkCount::Fixed32},
        {10, 0, JDarkCount::None},    {21, 0, JDarkCount::None},    {22, 0, JDarkCount::None},
        {11, 0, JDarkCount::None},    {9, 0, JDarkCount::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JProcessedRulesOf(TraitsOf({c.model, c.sub}).jProcessed).darkCount, c.count)
            << "model " << c.model << " sub " << c.sub;
    EXPECT_EQ(kProcessedFixedDarkColumns, 32u);
    EXPECT_EQ(kProcessedNativeDarkColumns, 32u);
}

// Header rows: the cascade for 9-11 and 18-26 (11 and 20 only with HD ROI 2 or
// more), extra pixels for 18 sub-models 0-2 and 20, the whole first row for 18
// on firmware below 122; every other camera repairs row pairs.
TEST(JProcessedRules, HeaderRowRepairOfEachModel) {
    std::vector<Camera> cameras = EveryCamera();
    for (uint32_t sub : {0u, 2u, 3u}) {
        cameras.push_back({18, sub, 121});
        cameras.push_back({18, sub, 122});
    }
    cameras.push_back({20, 0, 121});
    const std::set<uint32_t> cascade = {9, 10, 11, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    for (const Camera& c : cameras) {
        const JHeaderRules& r = JHeaderRulesOf(TraitsOf(c).jHeaderRows);
        const bool wholeRow = c.model == 18 && c.firmware < 122;
        EXPECT_EQ(r.cascade, In(cascade, c)) << Name(c);
        EXPECT_EQ(r.hdRoiExempt, In({11, 20}, c)) << Name(c);
        EXPECT_EQ(r.wholeRow, wholeRow) << Name(c);
        // The whole-row case takes row 0 whole; the extra pixels never add to it.
        EXPECT_EQ(r.extra, !wholeRow && In({1800, 1801, 1802, 20}, c)) << Name(c);
    }
    EXPECT_EQ(kHeaderExtraColumnLimit, 100u);
    EXPECT_EQ(kHeaderExtraColumnEnd, 132u);
}

// Leading dark bytes by board date code, the X-calibration's samples and the
// planes' leading dark samples of the two PCI-X models.
TEST(PciXRules, BoardsAndDateCodes) {
    struct Case {
        uint32_t model;
        PciXRow row;
        uint32_t skipOld, skipMid, xcalCount, xcalOffset, planeDarks;
    };
    const Case cases[] = {
        {46, PciXRow::W7, 8, 16, 8, 8, 16},
        {47, PciXRow::W14, 16, 32, 14, 18, 32},
    };
    for (const Case& c : cases) {
        const PciXRules& r = PciXRulesOf(TraitsOf({c.model}).pciX);
        EXPECT_EQ(r.row, c.row) << c.model;
        EXPECT_EQ(r.skipOld, c.skipOld) << c.model;
        EXPECT_EQ(r.skipMid, c.skipMid) << c.model;
        EXPECT_EQ(r.xcalCount, c.xcalCount) << c.model;
        EXPECT_EQ(r.xcalOffset, c.xcalOffset) << c.model;
        EXPECT_EQ(r.planeDarks, c.planeDarks) << c.model;
    }
    for (uint32_t model = 0; model < 46; ++model) EXPECT_EQ(TraitsOf({model}).pciX, PciXRow::None) << model;
    // 2016-09-02 and 2017-01-20 in the boards' hexadecimal date digits.
    EXPECT_EQ(kPciXSecondBoard, 0x20160902u);
    EXPECT_EQ(kPciXThirdBoard, 0x20170120u);
}

TEST(DReadRules, LinesOfTheFrameGrabberCameras) {
    for (uint32_t model = 0; model < kModelCount; ++model) {
        const DReadRules& r = DReadRulesOf(TraitsOf({model}).dRead);
        const bool d5 = model == 8, grabber = model >= 6 && model <= 8;
        EXPECT_EQ(r.darkColumns, d5) << model;
        EXPECT_EQ(r.rowRepair, d5 ? DRowRepair::D5OrW5 : DRowRepair::None) << model;
        EXPECT_EQ(r.indexRule, d5        ? DIndexRule::GainPlusPixGain
                               : grabber ? DIndexRule::OddEven
                                         : DIndexRule::None)
            << model;
        EXPECT_EQ(TraitsOf({model}).readOut == ReadOutVariant::D, grabber) << model;
    }
}

}  // namespace readout_rules
