// The camera model table: a few rows checked against the documented tables of
// plug-in choice, read-out dispatch, sensor type and board temperature, and the
// properties every row and override must have.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "camera/models/model_traits.h"

namespace {

CameraTraits Traits(uint32_t model, uint32_t subModel = 0, uint32_t firmware = 0, bool newGen = false,
                    uint32_t hwRevision = 0) {
    return ResolveCameraTraits(
        {.model = model, .subModel = subModel, .hwRevision = hwRevision, .firmware = firmware, .newGen = newGen});
}

TEST(ModelTable, EveryCodeHasAFilledRow) {
    static_assert(std::size(models::kModelTable) == kModelCount);
    for (uint32_t code = 0; code < kModelCount; ++code) {
        const ModelRow& row = ModelRowOf(code);
        EXPECT_NE(row.roiSteps.x * row.roiSteps.y * row.roiSteps.width * row.roiSteps.height, 0u) << code;
        EXPECT_LT(static_cast<int>(row.defaults), static_cast<int>(DefaultsRow::Count)) << code;
        EXPECT_LT(static_cast<int>(row.binning), static_cast<int>(BinningRow::Count)) << code;
        EXPECT_LT(row.sensorType, kSensorTypeCount) << code;
        EXPECT_LE(row.bayer, uint32_t{BAYER_GBRG}) << code;
        // The columns a rule divides by are set where the rule applies.
        if (row.group == ModelGroup::KF || row.group == ModelGroup::BN) {
            EXPECT_NE(row.textRate.columnsPerGroup, 0) << code;
            EXPECT_NE(row.textRate.rowsPerLine, 0) << code;
        }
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
    for (const Override<T>& o : rows) {
        EXPECT_NE(o.models, 0u) << name;
        EXPECT_EQ(o.models >> kModelCount, 0u) << name << " names a code beyond the table";
        for (uint32_t code = 0; code < kModelCount; ++code) {
            if (((o.models >> code) & 1u) != 0) {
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
    ExpectOverridesChangeTheirRows(
        kRevisionOverrides, [](const ModelRow&) { return RegisterRevision::Later; }, "revision");
}

TEST(ModelTable, UnknownCodesBehaveAsCodeZero) {
    constexpr uint32_t kUnknown[] = {48, 49, 63, 64, 100, 0xFFFFFFFFu};
    for (const uint32_t code : kUnknown) {
        for (uint32_t variant = 0; variant < 3; ++variant) {
            for (const uint32_t firmware : {0u, 66u, 82u, 196u}) {
                for (uint32_t hwRevision = 0; hwRevision < 5; ++hwRevision) {
                    CameraTraitsKey key{.model = code,
                                        .subModel = variant + 1,
                                        .sensorVariant = variant,
                                        .hwRevision = hwRevision,
                                        .firmware = firmware,
                                        .newGen = variant == 1};
                    CameraTraits unknown = ResolveCameraTraits(key);
                    key.model = 0;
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
    constexpr Case kCases[] = {
        {18, 4, 0, 0, 9, BAYER_GBRG},    {18, 5, 1, 0, 5, BAYER_GBRG},    {18, 2, 1, 0, 5, BAYER_BGGR},
        {8, 0, 1, 0, 7, BAYER_GRBG},     {33, 0, 1, 0, 9, BAYER_GBRG},    {46, 0, 1, 0, 12, BAYER_GBRG},
        {47, 0, 0, 0, 11, BAYER_RGGB},   {38, 0, 0, 195, 13, BAYER_GRBG}, {38, 0, 0, 196, 13, BAYER_GBRG},
        {42, 0, 0, 196, 13, BAYER_GRBG},
    };
    for (const Case& c : kCases) {
        const CameraTraitsKey key{
            .model = c.model, .subModel = c.subModel, .sensorVariant = c.variant, .firmware = c.firmware};
        EXPECT_EQ(SensorTypeOf(key), c.sensorType) << c.model << "/" << c.subModel << "/" << c.variant;
        EXPECT_EQ(BayerPhaseOf(key), c.bayer) << c.model << "/" << c.subModel << "/" << c.firmware;
        EXPECT_EQ(ResolveCameraTraits(key).sensorType, c.sensorType) << c.model;
    }
}

}  // namespace
