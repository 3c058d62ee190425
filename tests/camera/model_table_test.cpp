// The camera model table: a few rows checked against the documented tables of
// plug-in choice, read-out dispatch, sensor type and board temperature, and the
// properties every row and override must have.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "camera/min_period.h"
#include "camera/models/model_traits.h"
#include "camera/rate_tables_data.h"
#include "camera_fixture.h"

namespace {

// Builds a key from the fields these tests vary and resolves it in one call. The sensor variant is
// not among the parameters and keeps the key's default, so tests that need one build the key
// themselves. The hardware revision comes last here although the key holds it before the firmware;
// a caller that sets it must spell out the arguments in between.
CameraTraits Traits(uint32_t model, uint32_t subModel = 0, uint32_t firmware = 0, bool newGen = false,
                    uint32_t hwRevision = 0) {
    return ResolveCameraTraits(
        {.model = model, .subModel = subModel, .hwRevision = hwRevision, .firmware = firmware, .newGen = newGen});
}

TEST(ModelTable, EveryCodeHasAFilledRow) {
    // Stops the build when the table's length and kModelCount differ, so the loop below visits
    // each row once and indexes none beyond the end.
    static_assert(std::size(models::kModelTable) == kModelCount);
    for (uint32_t code = 0; code < kModelCount; ++code) {
        const ModelRow& row = ModelRowOf(code);
        // One product checks four steps, since it is zero as soon as one of them is. Steps of 32,
        // 16, 16 and 8 multiply to 65536, far from wrapping round to zero in 32 bits.
        EXPECT_NE(row.roiSteps.x * row.roiSteps.y * row.roiSteps.width * row.roiSteps.height, 0u) << code;
        // Count closes the enumeration, so a valid row lies strictly below it; the casts allow a
        // numeric comparison whatever the enumeration's kind.
        EXPECT_LT(static_cast<int>(row.defaults), static_cast<int>(DefaultsRow::Count)) << code;
        EXPECT_LT(static_cast<int>(row.binning), static_cast<int>(BinningRow::Count)) << code;
        EXPECT_LT(row.sensorType, kSensorTypeCount) << code;
        // The bound is inclusive, unlike the Count checks above, because BAYER_GBRG is itself a
        // phase that cameras use.
        EXPECT_LE(row.bayer, uint32_t{BAYER_GBRG}) << code;
        // The columns a rule divides by are set where the rule applies.
        if (row.group == ModelGroup::KF || row.group == ModelGroup::BN) {
            EXPECT_NE(row.textRate.columnsPerGroup, 0) << code;
            EXPECT_NE(row.textRate.rowsPerLine, 0) << code;
        }
        // The factor matters for this group alone, so rows of other groups may leave it at zero
        // without failing here.
        if (row.group == ModelGroup::PciX) {
            EXPECT_NE(row.pciXRateFactor, 0u) << code;
        }
        if (row.trMini) {
            EXPECT_NE(row.trFrameRate, 0u) << code;
        }
    }
}

// Every override row names codes of the table, and changes what their row says.
template <typename T, size_t N, typename Column>
void ExpectOverridesChangeTheirRows(const Override<T> (&rows)[N], Column column, const char* name) {
    // Passing the table as an array reference lets the compiler deduce its length, so a newly
    // added override is checked without touching the tests. Each override is compared with the
    // plain table row and not with other overrides for the same code.
    for (const Override<T>& o : rows) {
        // An empty mask would match no camera, and the loop below would then pass without having
        // compared anything.
        EXPECT_NE(o.models, 0u) << name;
        // Bit n of the mask stands for model code n, so whatever remains after shifting out
        // kModelCount bits names a code without a row. The mask must be wider than kModelCount
        // bits, because C++ leaves a shift by the full width undefined.
        EXPECT_EQ(o.models >> kModelCount, 0u) << name << " names a code beyond the table";
        for (uint32_t code = 0; code < kModelCount; ++code) {
            // A mask of 0x600, for example, has bits 9 and 10 set, so the rows of codes 9 and 10
            // are compared and the others skipped.
            if (((o.models >> code) & 1u) != 0) {
                // An override equal to its row would have no effect, and usually means that the
                // row or the mask was edited without the other. Testing with == inside
                // EXPECT_FALSE asks no other operator of the value type.
                EXPECT_FALSE(column(ModelRowOf(code)) == o.value) << name << " " << code;
            }
        }
    }
}

TEST(ModelTable, OverridesNameCodesThatExistAndChangeTheirRows) {
    using namespace models;
    ExpectOverridesChangeTheirRows(
        kRoiFamilyOverrides, [](const ModelRow& r) { return r.roiFamily; }, "ROI family");
    ExpectOverridesChangeTheirRows(
        kFrameOverrides, [](const ModelRow& r) { return r.frame; }, "frame family");
    ExpectOverridesChangeTheirRows(
        kDefaultsOverrides, [](const ModelRow& r) { return r.defaults; }, "defaults");
    // Bin width and bin height have separate override tables but start from the same binning
    // column, so both are compared with it.
    ExpectOverridesChangeTheirRows(
        kBinWidthOverrides, [](const ModelRow& r) { return r.binning; }, "bin width");
    ExpectOverridesChangeTheirRows(
        kBinHeightOverrides, [](const ModelRow& r) { return r.binning; }, "bin height");
    ExpectOverridesChangeTheirRows(
        kSensorTypeOverrides, [](const ModelRow& r) { return r.sensorType; }, "sensor");
    ExpectOverridesChangeTheirRows(
        kBayerOverrides, [](const ModelRow& r) { return r.bayer; }, "Bayer");
    ExpectOverridesChangeTheirRows(
        kSensorBitsOverrides, [](const ModelRow& r) { return r.sensorBits; }, "bits");
    ExpectOverridesChangeTheirRows(
        kDepthFramesOverrides, [](const ModelRow& r) { return r.depthFrames; }, "depth");
    ExpectOverridesChangeTheirRows(
        kWithoutResizerOverrides, [](const ModelRow& r) { return r.withoutResizer; }, "no resizer");
    ExpectOverridesChangeTheirRows(
        kJ3ByHdRoiOverrides, [](const ModelRow& r) { return r.j3ByHdRoi; }, "J3 HD");
    ExpectOverridesChangeTheirRows(
        kReadOutOverrides, [](const ModelRow& r) { return r.readOut; }, "read-out");
    ExpectOverridesChangeTheirRows(
        kBoardTemperatureOverrides, [](const ModelRow& r) { return r.boardTemperature; }, "temperature");
    // The revision is not read from the row: the lambda answers Later for each code, so an
    // override in this table must hold some other revision to pass.
    ExpectOverridesChangeTheirRows(
        kRevisionOverrides, [](const ModelRow&) { return RegisterRevision::Later; }, "revision");
    ExpectOverridesChangeTheirRows(
        kStepRoiOverrides, [](const ModelRow& r) { return r.stepRoi; }, "step ROI");
}

TEST(ModelTable, UnknownCodesBehaveAsCodeZero) {
    // 48 and 49 lie just past the last code with a camera. 63 and 64 sit on either side of the
    // last bit of a 64-bit mask, where an unguarded shift by the code would become undefined, and
    // the last value is the largest a uint32_t holds.
    constexpr uint32_t kUnknown[] = {48, 49, 63, 64, 100, 0xFFFFFFFFu};
    for (const uint32_t code : kUnknown) {
        // One counter drives three fields: sub-model 1 to 3, sensor variant 0 to 2, and the new
        // generation for the middle value only. With four firmwares and five revisions that makes
        // 60 keys for each unknown code.
        for (uint32_t variant = 0; variant < 3; ++variant) {
            // These versions sit at rule thresholds seen in other tests: 82 is the first with a
            // board temperature for code 21, 196 the first with the other Bayer phase for code 38,
            // and 66 the last before code 9 changes its live image rule. An unknown code that
            // slipped into such a rule would show up here.
            for (const uint32_t firmware : {0u, 66u, 82u, 196u}) {
                for (uint32_t hwRevision = 0; hwRevision < 5; ++hwRevision) {
                    CameraTraitsKey key{.model = code,
                                        .subModel = variant + 1,
                                        .sensorVariant = variant,
                                        .hwRevision = hwRevision,
                                        .firmware = firmware,
                                        .newGen = variant == 1};
                    // Resolved before key.model is overwritten below, since the same key object
                    // then serves for code 0.
                    CameraTraits unknown = ResolveCameraTraits(key);
                    key.model = 0;
                    // The traits carry the key they were resolved from, and the comparison covers
                    // it. Without this the two would differ in the model code even when each
                    // resolved column agrees.
                    unknown.key.model = 0;
                    EXPECT_TRUE(unknown == ResolveCameraTraits(key)) << code;
                }
            }
        }
        EXPECT_EQ(ModelRowOf(code).group, ModelGroup::Other);
    }
}

TEST(ModelTable, PlugInFamilyOfTheOpenChoice) {
    struct Case {
        uint32_t model;
        PortFamily family;
    };
    // The port family does not follow the rule group. Codes 5 and 6 are both in the RegisterWord
    // group, yet 5 is Other and 6 is Grabber; the recorders 27 and 45 come under P; the PciX codes
    // 46 and 47 come under Other, just like the unknown code 48.
    constexpr Case kCases[] = {
        {12, PortFamily::KF},     {14, PortFamily::KF},     {15, PortFamily::BN},    {17, PortFamily::BN},
        {6, PortFamily::Grabber}, {8, PortFamily::Grabber}, {9, PortFamily::J},      {11, PortFamily::J},
        {21, PortFamily::J},      {22, PortFamily::J},      {24, PortFamily::J},     {26, PortFamily::J},
        {18, PortFamily::P},      {20, PortFamily::P},      {23, PortFamily::P},     {25, PortFamily::P},
        {27, PortFamily::P},      {45, PortFamily::P},      {0, PortFamily::Other},  {5, PortFamily::Other},
        {46, PortFamily::Other},  {47, PortFamily::Other},  {48, PortFamily::Other},
    };
    for (const Case& c : kCases) EXPECT_EQ(Traits(c.model).port, c.family) << c.model;
}

TEST(ModelTable, ReadOutVariantOfTheDispatcher) {
    struct Case {
        uint32_t model, hwRevision;
        ReadOutVariant variant;
    };
    // Code 1 changes its variant between hardware revisions 1 and 2, and revision 7 shows that
    // later ones stay with Qv3C. Codes 5 and 48 at revision 2 show that the revision does not move
    // them. Code 17 reads out as KF although its group is BN, and the recorders divide into J and,
    // for the mini TR cameras, TRM.
    constexpr Case kCases[] = {
        {1, 0, ReadOutVariant::Qv3},    {1, 1, ReadOutVariant::Qv3},    {1, 2, ReadOutVariant::Qv3C},
        {1, 7, ReadOutVariant::Qv3C},   {6, 0, ReadOutVariant::D},      {8, 0, ReadOutVariant::D},
        {9, 0, ReadOutVariant::J},      {11, 0, ReadOutVariant::J},     {21, 0, ReadOutVariant::J},
        {26, 0, ReadOutVariant::J},     {27, 0, ReadOutVariant::J},     {36, 0, ReadOutVariant::J},
        {38, 0, ReadOutVariant::J},     {40, 0, ReadOutVariant::J},     {12, 0, ReadOutVariant::KF},
        {17, 0, ReadOutVariant::KF},    {18, 0, ReadOutVariant::P},     {25, 0, ReadOutVariant::P},
        {37, 0, ReadOutVariant::TRM},   {41, 0, ReadOutVariant::TRM},   {45, 0, ReadOutVariant::TRM},
        {46, 0, ReadOutVariant::PciX},  {47, 0, ReadOutVariant::PciX},  {0, 0, ReadOutVariant::Others},
        {2, 0, ReadOutVariant::Others}, {5, 2, ReadOutVariant::Others}, {48, 2, ReadOutVariant::Others},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Traits(c.model, 0, 0, false, c.hwRevision).readOut, c.variant)
            << c.model << " revision " << c.hwRevision;
}

TEST(ModelTable, BoardTemperatureRule) {
    struct Case {
        uint32_t model, firmware;
        bool newGen;
        BoardTemperature rule;
    };
    // The pairs at 81 and 82 pin the firmware threshold from both sides. Code 21 has two rules
    // above it: at 82 the old generation gives Thermistor and the new one QuarterDegrees, while at
    // 81 both expectations shown for 21 and 22 are None. Codes 12, 17 and 27 have their rule at
    // firmware 0 already, and 18 and 25 have none even at 200.
    constexpr Case kCases[] = {
        {22, 82, true, BoardTemperature::QuarterDegrees}, {9, 200, false, BoardTemperature::QuarterDegrees},
        {22, 81, true, BoardTemperature::None},           {21, 82, false, BoardTemperature::Thermistor},
        {21, 82, true, BoardTemperature::QuarterDegrees}, {21, 81, false, BoardTemperature::None},
        {12, 0, false, BoardTemperature::WholeDegrees},   {17, 0, false, BoardTemperature::WholeDegrees},
        {27, 0, true, BoardTemperature::Hundredths},      {45, 300, true, BoardTemperature::Hundredths},
        {18, 200, true, BoardTemperature::None},          {25, 200, true, BoardTemperature::None},
        {46, 200, false, BoardTemperature::None},         {1, 200, false, BoardTemperature::None},
        {48, 200, true, BoardTemperature::None},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Traits(c.model, 0, c.firmware, c.newGen).boardTemperature, c.rule)
            << c.model << " firmware " << c.firmware << (c.newGen ? " new" : " old");
}

TEST(ModelTable, SensorTypeAndBayerPhaseRows) {
    struct Case {
        uint32_t model, subModel, variant, firmware, sensorType, bayer;
    };
    // Type and phase vary independently. Code 18 with sub-models 5 and 2 has type 5 both times but
    // phases GBRG and BGGR. Code 38 keeps type 13 while its phase turns from GRBG to GBRG at
    // firmware 196; code 42 has the same type and stays at GRBG at that firmware.
    constexpr Case kCases[] = {
        {18, 4, 0, 0, 9, BAYER_GBRG},    {18, 5, 1, 0, 5, BAYER_GBRG},    {18, 2, 1, 0, 5, BAYER_BGGR},
        {8, 0, 1, 0, 7, BAYER_GRBG},     {33, 0, 1, 0, 9, BAYER_GBRG},    {46, 0, 1, 0, 12, BAYER_GBRG},
        {47, 0, 0, 0, 11, BAYER_RGGB},   {38, 0, 0, 195, 13, BAYER_GRBG}, {38, 0, 0, 196, 13, BAYER_GBRG},
        {42, 0, 0, 196, 13, BAYER_GRBG},
    };
    for (const Case& c : kCases) {
        // Built directly because the Traits helper takes no sensor variant, which decides the type
        // in several of these cases.
        const CameraTraitsKey key{
            .model = c.model, .subModel = c.subModel, .sensorVariant = c.variant, .firmware = c.firmware};
        EXPECT_EQ(SensorTypeOf(key), c.sensorType) << c.model << "/" << c.subModel << "/" << c.variant;
        EXPECT_EQ(BayerPhaseOf(key), c.bayer) << c.model << "/" << c.subModel << "/" << c.firmware;
        // The type is stored in the resolved traits as well as computed from the key, and the two
        // must agree.
        EXPECT_EQ(ResolveCameraTraits(key).sensorType, c.sensorType) << c.model;
    }
}

TEST(ModelTable, RoiStepsAndSensorFrameRows) {
    struct StepCase {
        uint32_t model;
        RoiSteps steps;
    };
    // Code 48 is expected to have the steps of code 0, in keeping with the rule for unknown codes.
    constexpr StepCase kSteps[] = {
        {21, {32, 8, 16, 8}}, {13, {32, 16, 16, 8}}, {46, {16, 4, 16, 4}}, {9, {32, 8, 32, 8}},
        {7, {16, 8, 4, 8}},   {0, {16, 8, 4, 8}},    {48, {16, 8, 4, 8}},
    };
    for (const StepCase& c : kSteps) EXPECT_TRUE(Traits(c.model).roiSteps == c.steps) << c.model;
    struct FrameCase {
        uint32_t model;
        SensorFrame frame;
    };
    // All zeros, as for code 26, marks a camera without a sensor frame of its own.
    constexpr FrameCase kFrames[] = {
        {29, {2336, 1728, 32, false}}, {36, {2560, 1608, 32, false}}, {39, {4704, 3456, 32, false}},
        {42, {1920, 1080, 0, true}},   {41, {1280, 864, 0, true}},    {26, {0, 0, 0, false}},
    };
    for (const FrameCase& c : kFrames) EXPECT_TRUE(Traits(c.model).sensorFrame == c.frame) << c.model;
}

TEST(ModelTable, RateTableRowsOfTheModels) {
    struct Case {
        uint32_t model, subModel, clockHz, newGen, hwRevision;
        const _FRQ_DESCR* table;  // null: the read-out formula
    };
    // Code 5 pins a clock limit that includes its end: 77500000 Hz still selects g_afdQV7, and one
    // hertz more selects no table. Code 29 with sub-model 1 shows that a recorder can also end at
    // the formula.
    const Case kCases[] = {
        {7, 0, 90000000, 0, 0, nullptr},         {26, 0, 125000000, 1, 0, nullptr},
        {48, 0, 90000000, 0, 0, nullptr},        {36, 0, 125000000, 1, 0, g_afdZ10_S1},
        {44, 0, 125000000, 1, 0, g_afdZ7_TRM40}, {45, 0, 125000000, 1, 0, g_afdZ9_TRM25},
        {2, 0, 90000000, 0, 0, g_afdQV4},        {5, 0, 77500000, 0, 0, g_afdQV7},
        {5, 0, 77500001, 0, 0, nullptr},         {1, 0, 85000000, 0, 3, g_afdQV3D85},
        {40, 0, 61000000, 1, 0, g_afdZ3_S1},     {28, 0, 166000000, 1, 0, g_afdJ4_S2},
        {24, 0, 250000000, 0, 0, g_afdJ4},       {22, 0, 136000000, 1, 0, g_afdJ4_S2},
        {33, 0, 175000000, 1, 0, g_afdJ4_S2},    {27, 0, 189999999, 1, 0, g_afdZ9_S2},
        {29, 1, 150000000, 0, 0, nullptr},       {18, 5, 65000000, 1, 0, g_afdP4_S1},
    };
    for (const Case& k : kCases) {
        // A fresh fixture for each case keeps the identity and clock of one camera from leaking
        // into the next.
        qvtest::CameraFixture c;
        c.id.modelCode = k.model;
        c.id.subModel = k.subModel;
        c.id.newGen = k.newGen;
        c.id.hwRevision = k.hwRevision;
        c.file.nClockHz = k.clockHz;
        // Taken after the identity and the clock are filled in, because the choice is made from
        // them.
        const std::span<const _FRQ_DESCR> t = ChooseRateTable(c.View(), c.file.Settings, 0);
        // Compares addresses, so the very table must be chosen; a copy with equal entries would
        // fail. An empty span is turned into null first, as its data pointer need not be null.
        EXPECT_EQ(t.empty() ? nullptr : t.data(), k.table) << k.model << " at " << k.clockHz << " Hz";
    }
}

}  // namespace

namespace {

// The recorder cameras are codes 27-45: the Z group, each with a step-program
// rule; the mini TR cameras among them are 37 and 41-45; only 28 lists its
// recordings from the disk's own file system.
TEST(ModelTable, RecorderColumns) {
    for (uint32_t code = 0; code < kModelCount; ++code) {
        // The checks below compare two truth values, so they fail both for a recorder that lacks a
        // property and for another camera that has it. A recorder added to the table needs this
        // range widened.
        const bool recorder = code >= 27 && code <= 45;
        EXPECT_EQ(ModelRowOf(code).group == ModelGroup::Z, recorder) << code;
        // Reads the plain row, before overrides by sub-model apply; the next test goes through the
        // resolved traits.
        EXPECT_EQ(ModelRowOf(code).stepRoi != StepRoi::None, recorder) << code;
        EXPECT_EQ(ModelRowOf(code).diskFileSystem, code == 28) << code;
        const bool mini = code == 37 || (code >= 41 && code <= 45);
        EXPECT_EQ(ModelRowOf(code).trMini, mini) << code;
    }
}

// The step-program rows by model and sub-model, as the encoding and decoding
// tables list them.
TEST(ModelTable, StepRoiRows) {
    struct Row {
        uint32_t model, subModel;
        StepRoi roi;
    };
    // Code 29 is P5 at sub-model 0 and Z5 at 1 and 7. Code 30 stays indexed up to sub-model 4 and
    // turns plain at 5, which is the rule code 36 has from the start.
    constexpr Row kRows[] = {
        {27, 0, StepRoi::Z9},         {42, 0, StepRoi::TR9M},     {45, 0, StepRoi::TR9M},
        {28, 0, StepRoi::J4Class},    {33, 0, StepRoi::J4Class},  {29, 0, StepRoi::P5},
        {29, 1, StepRoi::Z5},         {29, 7, StepRoi::Z5},       {30, 0, StepRoi::J10Indexed},
        {30, 4, StepRoi::J10Indexed}, {30, 5, StepRoi::J10Plain}, {36, 0, StepRoi::J10Plain},
        {31, 0, StepRoi::Z7},         {32, 0, StepRoi::J8},       {34, 0, StepRoi::TR7},
        {35, 0, StepRoi::TR7},        {37, 0, StepRoi::TR7M},     {41, 0, StepRoi::TR7M},
        {44, 0, StepRoi::TR7M},       {38, 0, StepRoi::Plain},    {39, 0, StepRoi::Plain},
        {43, 0, StepRoi::Plain},      {40, 0, StepRoi::J3S},
    };
    for (const Row& row : kRows)
        EXPECT_EQ(Traits(row.model, row.subModel).stepRoi, row.roi) << row.model << "/" << row.subModel;
}

}  // namespace
