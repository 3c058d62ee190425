// The default record of a camera at open and what its building sets beside the
// record: the DAC tables shared by a family, dark geometry, background gains,
// phase offsets, the processing pipeline, and the registers written on the way
// (through a fake port that records them).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QvDriver.h"
#include "camera/models/model_traits.h"
#include "driver/camera_object/default_settings.h"
#include "driver/camera_object/orv_camera_records.h"
#include "platform/byte_order.h"
#include "tests/camera/camera_fixture.h"

namespace {

// A camera's traits from its identity words, as the camera object resolves them.
CameraTraits TraitsOf(const CameraIdentity& id) {
    return ResolveCameraTraits({.model = id.modelCode,
                                .subModel = id.subModel,
                                .hwRevision = id.hwRevision,
                                .firmware = id.firmware,
                                .newGen = id.newGen != 0});
}

// Plays the camera for BuildDefaultSettings. Tests fill parameters and registers beforehand and
// afterwards compare writes and calls, which keep their entries in the order they came, repeats
// included. The two lists are separate, so they do not tell whether a register write came before
// or after a call.
class FakeDefaultsPort final : public DefaultsPort {
public:
    int32_t GetPortParameter(uint32_t id, uint32_t* value) override {
        const auto it = parameters.find(id);
        // An id the test did not set counts as a failed read: the result is 1 and *value keeps
        // what the caller had in it.
        if (it == parameters.end()) return 1;
        *value = it->second;
        return 0;
    }
    int32_t ReadRegister(uint32_t reg, uint32_t* value) override {
        const auto it = registers.find(reg);
        // Only registers filled by the test can be read. WriteRegister does not add to them, so a
        // register that is written and read again still gives the test's value.
        if (it == registers.end()) return 1;
        *value = it->second;
        return 0;
    }
    int32_t WriteRegister(uint32_t reg, uint32_t value) override {
        writes.emplace_back(reg, value);
        return 0;
    }
    void WriteBkgGainAndDCSOffset(int32_t write) override { calls.push_back("bkg " + std::to_string(write)); }
    // Asking leaves no entry in calls; only InitLens does, and its text tells whether the lens was
    // described.
    uint32_t HasMotorLens() override { return lens; }
    void InitLens(bool described) override { calls.push_back(described ? "lens described" : "lens"); }
    uint32_t CalculateSSDSpeed() override {
        calls.push_back("ssd");
        return ssdSpeed;
    }

    std::map<uint32_t, uint32_t> parameters, registers;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    std::vector<std::string> calls;
    uint32_t lens = 0;
    uint32_t ssdSpeed = 0;
};

// One camera to build the defaults of.
struct Cam {
    // A row names only the fields it needs, by designated initialisers. These have to follow the
    // order of declaration, so moving a field here can break the rows that name it. The hardware
    // revision starts at 1, the others on this line at 0.
    uint32_t model = 0, subModel = 0, firmware = 0, hwRevision = 1, hwVersion = 0, variant = 0;
    bool colour = false, newGen = false;
    uint32_t interfaceType = 1;
    uint32_t capabilities = 0;
    bool super1024 = false, realSize = false;
    uint32_t clockHz = 90000000, divider = 1;
    uint32_t serial = 0;
    uint32_t procLevel = 0;
    bool irig = false;
};

// Owns what the building writes to, as DefaultsTarget is made from these members. The atomic keeps
// a Built from being copied, so Build fills one that the caller passes. A test may set fixture
// fields first; those that Build does not assign, such as nVendorOption or the firmware words,
// keep the test's value. A fresh Built per camera keeps one result out of the next.
struct Built {
    qvtest::CameraFixture fixture;
    SensorSetup sensor;
    _CAMERA_SETTINGS record{};
    uint32_t vablAuto = 0, j6PlainFrames = 0;
    std::atomic<uint32_t> recordEnded{0};
};

// Carries a Cam into the fixture and runs BuildDefaultSettings on it. vendorDefaults is false
// unless a test asks for it, and then the vendor's background gain at byte 444 is not used, even
// if the vendor information holds one.
void Build(Built& b, const Cam& c, const VendorInfo& vendor, FakeDefaultsPort& port, bool vendorDefaults = false) {
    CameraIdentity& id = b.fixture.id;
    id.modelCode = c.model;
    id.subModel = c.subModel;
    id.firmware = c.firmware;
    id.hwRevision = c.hwRevision;
    id.hwVersion = c.hwVersion;
    id.color = c.colour ? 1 : 0;
    id.newGen = c.newGen ? 1 : 0;
    id.interfaceType = c.interfaceType;
    id.capabilities = c.capabilities;
    id.irigInput = c.irig ? 1 : 0;
    b.fixture.file.nSensorVariant = c.variant;
    id.sensorType = SensorTypeOf({.model = c.model, .subModel = c.subModel, .sensorVariant = c.variant});
    b.fixture.file.bSuper1024 = c.super1024 ? 1 : 0;
    b.fixture.file.bRealSize = c.realSize ? 1 : 0;
    b.fixture.file.nMaxWidth = 1280;
    b.fixture.file.nMaxHeight = 1024;
    b.fixture.file.nClockHz = c.clockHz;
    b.fixture.file.nClockDivider = c.divider;
    for (uint16_t& gain : b.sensor.m_anBkgGain) gain = 1024;  // as Open leaves them
    // 1024 stands for a gain of 1.0. A test that finds it again afterwards knows that the model
    // brought no other background gain; model 27, for example, replaces it with 1123.
    b.fixture.file.nBkgGain = 1024;
    const CameraView view = b.fixture.View();
    DefaultsTarget target{.record = b.record,
                          .file = b.fixture.file,
                          .sensor = b.sensor,
                          .vablAuto = b.vablAuto,
                          .j6PlainFrames = b.j6PlainFrames,
                          .recordEnded = b.recordEnded};
    BuildDefaultSettings({.cam = view,
                          .vendor = vendor,
                          .serialNo = c.serial,
                          .camProcLevel = c.procLevel,
                          .vendorDefaults = vendorDefaults},
                         target, port);
}

// offset counts bytes, not words, from the start of the vendor information: word i of the first
// DAC set is at 24 + 2 * i. Values are stored low byte first, whatever the host's own order.
void SetVendor16(VendorInfo& v, size_t offset, uint16_t value) { StoreLE16(&v.bytes[offset], value); }
void SetVendor32(VendorInfo& v, size_t offset, uint32_t value) { StoreLE32(&v.bytes[offset], value); }

// Word of the gamma pair as the record keeps it: 448 low, 450 high.
uint32_t GammaWord(const _CAMERA_SETTINGS& s) { return uint32_t{s.wGamma1} << 16 | s.wGamma; }
uint32_t GammaLevelWord(const _CAMERA_SETTINGS& s) { return uint32_t{s.wGammaLevel1} << 16 | s.wGammaLevel; }

TEST(DefaultSettings, GreyNewGenerationP4TakesTheNewFamilyPipelineWithoutTheResizer) {
    Built b;
    FakeDefaultsPort port;
    Build(b, {.model = 19, .firmware = 130, .newGen = true}, VendorInfo{}, port);
    const _CAMERA_SETTINGS& s = b.record;
    EXPECT_EQ(s.nGain, 0u);
    EXPECT_EQ(s.nPeriodNs, 1000000u);
    EXPECT_EQ(s.nExposureNs, 900000u);
    EXPECT_EQ(b.fixture.file.nBkgGain, 1126u);
    EXPECT_EQ(b.sensor.m_nDarkCols, 40u);
    EXPECT_EQ(b.sensor.m_nDarkRows, 8u);
    EXPECT_EQ(s.bNoiseDkCol, 0u);
    // The new families' word 0x800000FC: the dark-column correction is off, so
    // no bit 15, and no resizer bit (19 takes it only in 1024-row mode).
    EXPECT_EQ(s.nPipeFlags, 0x800000FCu);
    EXPECT_EQ(s.nPipeFlags2, 0u);
    EXPECT_EQ(s.nDynamicNr, 24u);
    EXPECT_EQ(s.nDynamicNr2, 0u);
    EXPECT_EQ(s.nCiThr, 255u);
    EXPECT_EQ(s.nCiMode, 0u);
    EXPECT_EQ(s.nSaturation, 10u);
    // The gammas are in tenths: 0x16 is 22, or 2.2, in the lower half, and 0x0A is 10, or 1.0, in
    // the upper.
    EXPECT_EQ(GammaWord(s), 0x000A0016u);
    EXPECT_EQ(GammaLevelWord(s), 0x00400300u);
    EXPECT_EQ(s.nDgrSize, 1448u);
    EXPECT_EQ(s.nRecMode, 1u);
    EXPECT_EQ(s.nAeReference, 70u);
    EXPECT_EQ(s.nAeSpeed, 7u);
    EXPECT_EQ(s.nValidated, 0x5A5A5A5Au);
    // Comparing the whole list also shows what must not happen: neither the lens nor the disk
    // speed is touched for this camera.
    EXPECT_EQ(port.calls, std::vector<std::string>{"bkg 1"});
}

TEST(DefaultSettings, ColourTrMInRealSizeModeKeepsItsMiniResizerOff) {
    Built b;
    FakeDefaultsPort port;
    Build(b, {.model = 41, .firmware = 197, .colour = true, .newGen = true, .realSize = true}, VendorInfo{}, port);
    const _CAMERA_SETTINGS& s = b.record;
    // The grey camera below gives 0x800D01E4. Against that, bit 14 is added here and bits 6 and 7
    // are gone.
    EXPECT_EQ(s.nPipeFlags, 0x800D4124u);
    EXPECT_EQ(s.nDynamicNr, 24u);
    EXPECT_EQ(s.nDynamicNr2, 2u);
    EXPECT_EQ(s.nSaturation, 12u);
    EXPECT_EQ(s.nCiMode, 1u);
    EXPECT_EQ(s.nVideoMode, 2u);
    EXPECT_EQ(port.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x8412006C, 0xC80}}));

    Built grey;
    // A second fake port, since writes in the first still holds the colour camera's entry and the
    // list is compared as a whole.
    FakeDefaultsPort greyPort;
    Build(grey, {.model = 41, .firmware = 196, .newGen = true}, VendorInfo{}, greyPort);
    EXPECT_EQ(grey.record.nPipeFlags, 0x800D0124u | 0xC0u) << "the mini resizer's bits 6-7 outside real size";
    EXPECT_EQ(grey.record.nSaturation, 10u);
    EXPECT_EQ(grey.record.nCiMode, 0u);
    EXPECT_EQ(greyPort.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x8412006C, 0x320}}));
}

TEST(DefaultSettings, VendorGammaWordIsTakenOnlyWhenValid) {
    // The word packs four fields: the second gamma in bits 0 to 5, the first in 6 to 11, the
    // second level in 12 to 21 and the first in 22 to 31. Here that gives wGamma1 22, wGamma 10,
    // wGammaLevel1 64 and wGammaLevel 768.
    constexpr uint32_t kValid = 22u | 10u << 6 | 64u << 12 | 768u << 22;
    // The same four numbers with the levels exchanged: the first level, 64, now lies below the
    // second, 768, and the word is refused.
    constexpr uint32_t kLevelsSwapped = 22u | 10u << 6 | 768u << 12 | 64u << 22;
    struct Case {
        uint32_t word;
        bool taken;
        // The valid word gives gammas 10 and 22, while the pipeline's own are 22 and 10. The
        // levels are 768 and 64 either way, so it is the gammas that tell whether the word was
        // used.
        uint16_t gamma, gamma1, level, level1;
    };
    // clang-format off
    const Case cases[] = {
        {kValid, true, 10, 22, 768, 64},
        {kLevelsSwapped, false, 0x16, 0x0A, 768, 64},
        {0, false, 0x16, 0x0A, 768, 64},
        {41u | 10u << 6 | 64u << 12 | 768u << 22, false, 0x16, 0x0A, 768, 64},  // gamma above 4.0
        {22u | 10u << 6 | 0u << 12 | 768u << 22, false, 0x16, 0x0A, 768, 64},   // no second level
    };
    // clang-format on
    for (const Case& c : cases) {
        // A TR-M camera takes the vendor's word above firmware 124.
        VendorInfo vendor;
        SetVendor32(vendor, 496, c.word);
        Built b;
        FakeDefaultsPort port;
        Build(b, {.model = 37, .firmware = 125, .newGen = true}, vendor, port);
        EXPECT_EQ(b.record.wGamma, c.gamma) << std::hex << c.word;
        EXPECT_EQ(b.record.wGamma1, c.gamma1) << std::hex << c.word;
        EXPECT_EQ(b.record.wGammaLevel, c.level) << std::hex << c.word;
        EXPECT_EQ(b.record.wGammaLevel1, c.level1) << std::hex << c.word;
        // A blank record for a direct call, so that the return value is checked apart from the
        // firmware rule that applies in Build.
        _CAMERA_SETTINGS alone{};
        EXPECT_EQ(TakeVendorGamma(c.word, alone), c.taken) << std::hex << c.word;
    }
    // Firmware 124 and older keeps the pipeline's gamma.
    VendorInfo vendor;
    SetVendor32(vendor, 496, kValid);
    // The same valid word as in the first row, one firmware step lower: the border lies between
    // 124 and 125.
    Built old;
    FakeDefaultsPort port;
    Build(old, {.model = 37, .firmware = 124, .newGen = true}, vendor, port);
    EXPECT_EQ(GammaWord(old.record), 0x000A0016u);
}

// WriteVendorDacValues works on tables shared by the whole process, not on a camera. Values
// written for one camera stay as the defaults of the next one of its family, and for any test that
// follows in the same process.
TEST(DefaultSettings, SecondCameraOfAFamilyWithoutDacValuesTakesTheFirstOnesValues) {
    VendorInfo first;
    // Fills the first DAC set alone, with 1000 to 1019, at bytes 24 to 63.
    for (uint32_t i = 0; i < 20; ++i) SetVendor16(first, 24 + 2 * i, static_cast<uint16_t>(1000 + i));
    const CameraIdentity p4{.modelCode = 19, .firmware = 130, .newGen = 1};
    WriteVendorDacValues(TraitsOf(p4), first);
    // The P4 tables share the first set.
    for (const _DAC_DESCR* table : {g_DACInfoP40, g_DACInfoP41, g_DACInfoP42, g_DACInfoP43})
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(table[i].nDefault, static_cast<int32_t>(1000 + i)) << i;

    // Vendor information without values has to leave the tables alone. If it were copied like any
    // other, it would wipe out the first camera's values, which Build is to pick up below.
    WriteVendorDacValues(TraitsOf(p4), VendorInfo{});  // a camera without DAC values of its own
    Built second;
    FakeDefaultsPort port;
    Build(second, {.model = 19, .firmware = 130, .newGen = true}, VendorInfo{}, port);
    for (uint32_t set = 0; set < 4; ++set)
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(second.record.anDacSets[set][i], 1000 + i) << set << "," << i;
    // The row names and full scale of the table stay.
    EXPECT_STREQ(g_DACInfoP40[0].szName, "V ref 1");
    EXPECT_EQ(g_DACInfoP40[19].nFullScale, 5000);
}

// Needs a process in which no DAC values have been written yet: after the test above, g_DACInfoP40
// holds 1000 to 1019 instead of 600, 200 and so on.
TEST(DefaultSettings, DacTablesStartWithTheirKnownRowsAndFullScales) {
    struct Row {
        const char* name;
        int32_t value;
    };
    const Row p40[] = {{"V ref 1", 600},  {"V ref 2", 200},  {"V ln", 500},    {"V lnt", 1100}, {"V abl", 0},
                       {"V lp", 2000},    {"V mux 1", 1800}, {"V mux 2", 900}, {"V off", 300},  {"V ref", 0},
                       {"V rst H", 3600}, {"V rst L", 0},    {"V pix", 0},     {"V dd2", 0},    {"V dd3", 0},
                       {"V dd4", 0},      {"R 0x16C", 0},    {"", 0},          {"", 0},         {"", 0}};
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_STREQ(g_DACInfoP40[i].szName, p40[i].name) << i;
        EXPECT_EQ(g_DACInfoP40[i].nDefault, p40[i].value) << i;
        EXPECT_EQ(g_DACInfoP40[i].nFullScale, 5000) << i;
    }
    struct Scale {
        const _DAC_DESCR* table;
        int rows;
        int32_t fullScale;
    };
    // clang-format off
    const Scale scales[] = {
        {g_DACInfoQv30, 20, 3300}, {g_DACInfoQv43, 20, 3300}, {g_DACInfoQv53, 20, 3300}, {g_DACInfoQv60, 20, 5000},
        {g_DACInfoQv73, 20, 3300}, {g_DACInfoD31, 20, 3300},  {g_DACInfoD52, 20, 5000},  {g_DACInfoJ33, 20, 3300},
        {g_DACInfoJ40, 20, 5000},  {g_DACInfoP32, 20, 3300},  {g_DACInfoP53, 20, 5000},  {g_DACInfoZ162, 20, 5000},
        {g_DACInfoDI90, 20, 5000}, {g_DACInfoW142, 20, 5000}, {g_DACExInfoJ63, 8, 5000}, {g_DACExInfoZ100, 8, 5000},
    };
    // clang-format on
    for (const Scale& s : scales)
        for (int i = 0; i < s.rows; ++i) {
            EXPECT_EQ(s.table[i].nFullScale, s.fullScale) << i;
            EXPECT_STREQ(s.table[i].szName, "") << i;
            EXPECT_EQ(s.table[i].nDefault, 0) << i;
        }
}

// Where the camera's DAC values go: per set, or set 0 into every table.
TEST(DefaultSettings, VendorDacValuesReachTheTablesOfTheCamerasFamily) {
    VendorInfo vendor;
    // Each value tells its origin: row 5 of the third set is 300 + 5 = 305 and lies at byte 24 + 2
    // * 45 = 114. A table filled from the wrong set is off by hundreds.
    for (uint32_t set = 0; set < 4; ++set)
        for (uint32_t i = 0; i < 20; ++i)
            SetVendor16(vendor, 24 + 2 * (20 * set + i), static_cast<uint16_t>(100 * (set + 1) + i));
    // The extended values form three sets of 8 words from byte 252. They start at 5000, so they
    // cannot be mistaken for main ones: row 3 of the second set is 5013, at byte 274.
    for (uint32_t set = 0; set < 3; ++set)
        for (uint32_t i = 0; i < 8; ++i)
            SetVendor16(vendor, 252 + 2 * (8 * set + i), static_cast<uint16_t>(5000 + 10 * set + i));
    struct Case {
        // Neighbouring rows change one property and keep the rest. For model 9, g_DACInfoJ33 goes
        // from set 3 to set 0 between firmware 111 and 112; model 18 with sub-model 2 does the
        // same for g_DACInfoP33 with the new generation, and model 1 goes the other way between
        // hardware revisions 1 and 2.
        CameraIdentity id;
        std::vector<const _DAC_DESCR*> tables;
        std::vector<int> sets;  // the vendor set each table receives
        std::vector<const _DAC_DESCR*> exTables;
        std::vector<int> exSets;
    };
    // clang-format off
    const Case cases[] = {
        {{.modelCode = 2}, {g_DACInfoQv40, g_DACInfoQv41, g_DACInfoQv42, g_DACInfoQv43}, {0, 1, 2, 3}, {}, {}},
        {{.modelCode = 9, .firmware = 111}, {g_DACInfoJ30, g_DACInfoJ33}, {0, 3}, {}, {}},
        {{.modelCode = 9, .firmware = 112}, {g_DACInfoJ30, g_DACInfoJ33}, {0, 0}, {}, {}},
        {{.modelCode = 21}, {g_DACInfoJ60, g_DACInfoJ63}, {0, 0}, {g_DACExInfoJ60, g_DACExInfoJ63}, {0, 0}},
        {{.modelCode = 37},
         {g_DACInfoDI70, g_DACInfoDI71, g_DACInfoDI72},
         {0, 1, 2},
         {g_DACExInfoZ70, g_DACExInfoZ71, g_DACExInfoZ72},
         {0, 1, 2}},
        {{.modelCode = 18, .subModel = 2, .newGen = 0}, {g_DACInfoP30, g_DACInfoP33}, {0, 3}, {}, {}},
        {{.modelCode = 18, .subModel = 2, .newGen = 1}, {g_DACInfoP30, g_DACInfoP33}, {0, 0}, {}, {}},
        {{.modelCode = 47}, {g_DACInfoW140, g_DACInfoW142}, {0, 0}, {}, {}},
        {{.modelCode = 1, .hwRevision = 1}, {g_DACInfoQv30, g_DACInfoQv33}, {0, 0}, {}, {}},
        {{.modelCode = 1, .hwRevision = 2}, {g_DACInfoQv30, g_DACInfoQv33}, {0, 3}, {}, {}},
        {{.modelCode = 7, .hwRevision = 2}, {g_DACInfoQv30, g_DACInfoQv33}, {0, 3}, {}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Several rows write to the same tables, so each is checked right after its own write,
        // before the next one overwrites it.
        WriteVendorDacValues(TraitsOf(c.id), vendor);
        for (size_t t = 0; t < c.tables.size(); ++t)
            for (uint32_t i = 0; i < 20; ++i)
                EXPECT_EQ(c.tables[t][i].nDefault, static_cast<int32_t>(100 * (c.sets[t] + 1) + i))
                    << "model " << c.id.modelCode << " table " << t << " row " << i;
        for (size_t t = 0; t < c.exTables.size(); ++t)
            for (uint32_t i = 0; i < 8; ++i)
                EXPECT_EQ(c.exTables[t][i].nDefault, static_cast<int32_t>(5000 + 10 * c.exSets[t] + i))
                    << "model " << c.id.modelCode << " extended table " << t << " row " << i;
    }
}

TEST(DefaultSettings, ModelsWithoutDefaultsGetZeroSetsAndTimes) {
    for (const uint32_t model : {0u, 7u, 26u}) {
        Built b;
        FakeDefaultsPort port;
        Build(b, {.model = model}, VendorInfo{}, port);
        for (uint32_t set = 0; set < 4; ++set)
            for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(b.record.anDacSets[set][i], 0u) << model;
        EXPECT_EQ(b.record.nGain, 0u) << model;
        EXPECT_EQ(b.record.nPeriodNs, 0u) << model;
        EXPECT_EQ(b.record.nExposureNs, 0u) << model;
        EXPECT_EQ(b.record.nPeriodSteps, 0u) << model;
        EXPECT_EQ(b.fixture.file.nBkgGain, 1024u) << model;
    }
}

TEST(DefaultSettings, CommonValuesOfEveryRecord) {
    Built b;
    FakeDefaultsPort port;
    Build(b, {.model = 2, .hwRevision = 4}, VendorInfo{}, port);
    const _CAMERA_SETTINGS& s = b.record;
    EXPECT_EQ(s.nSize, 1024u);
    EXPECT_EQ(s.bNoiseSens, 1u);
    EXPECT_EQ(s.bNoiseRed, 1u);
    EXPECT_EQ(s.nMaxWidth, 1280u);
    EXPECT_EQ(s.nRoiWidth, 1280u);
    EXPECT_EQ(s.nMaxHeight, 1024u);
    EXPECT_EQ(s.nRoiHeight, 1024u);
    EXPECT_EQ(s.nRoiPixels, 1280u * 1024u);
    EXPECT_EQ(s.nPixDepth, 8u);
    EXPECT_EQ(s.nImgFormat, 0u);
    EXPECT_EQ(s.nBrocTotLen, 100u);
    EXPECT_EQ(s.nFrames, 100u);
    EXPECT_EQ(s.nPreTrig, 50u);
    EXPECT_EQ(s.nBrocLen, 10u);
    EXPECT_EQ(s.nXdrContrast, 21u);
    EXPECT_EQ(s.nXdrRatio, 2u);
    EXPECT_EQ(s.nLutChnMask, 7u);
    EXPECT_EQ(s.nImgZoom, 100u);
    EXPECT_EQ(s.nNetPerform, 2000u);
    EXPECT_EQ(s.nSyncInJitter, 200u);
    EXPECT_EQ(s.nSyncInDiv, 1u);
    EXPECT_EQ(s.nTrigInCfg, 2u);
    EXPECT_EQ(s.nSharpen, 1u);
    EXPECT_EQ(s.nSharpenThr, 25u);
    EXPECT_EQ(GammaWord(s), 0x000A000Au);
    EXPECT_EQ(GammaLevelWord(s), 0x00400300u);
    EXPECT_EQ(s.nBrightness, 25u);
    EXPECT_EQ(s.nContrast, 10u);
    EXPECT_EQ(s.nHue, 180u);
    EXPECT_EQ(s.nSaturation, 10u);
    EXPECT_EQ(s.nCiThr, 64u);
    EXPECT_EQ(s.nCiMode, 1u);
    EXPECT_EQ(s.nJpegQual, 90u);
    // 0x10000 is 1.0 in 16.16 fixed point: ones on the diagonal with nWb12 at 0 beside them, as in
    // a matrix that changes no colour.
    EXPECT_EQ(s.nWb11, 0x10000u);
    EXPECT_EQ(s.nWb22, 0x10000u);
    EXPECT_EQ(s.nWb33, 0x10000u);
    EXPECT_EQ(s.nWb12, 0u);
    EXPECT_EQ(s.nCmpRatio, 100u);
    // Depends on the default gain: model 2 starts at gain 2 and gets 104, while model 1 below
    // starts at gain 0 and gets 72.
    EXPECT_EQ(s.nCmpValue, 104u) << "gain 2";
    EXPECT_EQ(s.nProp, 0u);
    const uint16_t paint[] = {100, 100, 100, 250, 250, 250};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.awParam143[i], paint[i]) << i;
    EXPECT_EQ(s.nValidated, 0x5A5A5A5Au);
    EXPECT_EQ(s.nDgrSize, 0u) << "the oldest families keep no datagram size";

    Built colour;
    // Interface type 3 brings nProp 5, and the colour flag turns 8 bits per pixel in format 0 into
    // 24 in format 2. The port can be used again because nothing here looks at its lists.
    Build(colour, {.model = 1, .colour = true, .interfaceType = 3}, VendorInfo{}, port);
    EXPECT_EQ(colour.record.nPixDepth, 24u);
    EXPECT_EQ(colour.record.nImgFormat, 2u);
    EXPECT_EQ(colour.record.nCmpValue, 72u) << "gain 0";
    EXPECT_EQ(colour.record.nProp, 5u) << "the flash-file player";
}

TEST(DefaultSettings, TimesGainAndBackgroundGainByModel) {
    struct Case {
        // Pairs of rows change a single input to show what a value hangs on. Model 4 switches from
        // 0x122 to 0x132 between serial numbers 1510060004 and 1510060005, model 8 gets its dark
        // columns with variant 1, and model 47 goes from 32 to 64 columns when the clock rises
        // from 126 to 133.3 MHz.
        Cam cam;
        // A bkgGain of 1024 is what Build put in beforehand, so those rows end with the gain they
        // started from. Where a period is set, the exposure is shorter: model 1 exposes for
        // 1,900,000 of 2,000,000 ns.
        uint32_t gain, periodNs, exposureNs, darkCols, darkRows, dkCol, bkgGain, gz58;
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 1}, 0, 2000000, 1900000, 0, 0, 0, 1024, 0},
        {{.model = 2}, 2, 1000000, 900000, 0, 0, 0, 1024, 0},
        {{.model = 3}, 0, 2000000, 1900000, 0, 0, 0, 1024, 0},
        {{.model = 4, .serial = 1510060004}, 0, 10000000, 2000000, 0, 0, 0, 1024, 0x122},
        {{.model = 4, .serial = 1510060005}, 0, 10000000, 2000000, 0, 0, 0, 1024, 0x132},
        {{.model = 5}, 0, 2000000, 1900000, 0, 0, 0, 1024, 0},
        {{.model = 6}, 0, 2000000, 1900000, 0, 0, 0, 1075, 0},
        {{.model = 8, .variant = 1}, 0, 10000000, 2000000, 32, 0, 1, 1060, 0x322},
        {{.model = 8}, 0, 10000000, 2000000, 0, 0, 0, 1024, 0x322},
        {{.model = 9, .newGen = true}, 0, 2000000, 1900000, 0, 0, 0, 1075, 0},
        {{.model = 9, .subModel = 3}, 0, 2000000, 1900000, 0, 0, 0, 1024, 0},
        {{.model = 9, .subModel = 1, .variant = 2}, 0, 1000000, 900000, 32, 8, 1, 1126, 0},
        {{.model = 9, .subModel = 4}, 0, 0, 0, 0, 0, 0, 1024, 0},
        {{.model = 11, .variant = 1}, 0, 10000000, 2000000, 32, 0, 1, 1077, 0x322},
        {{.model = 11}, 0, 10000000, 2000000, 0, 0, 0, 1077, 0x322},
        {{.model = 13}, 0, 10000000, 2000000, 0, 0, 0, 1024, 0},
        {{.model = 17}, 0, 10000000, 2000000, 0, 0, 0, 1024, 0},
        {{.model = 18, .newGen = true}, 0, 2000000, 1900000, 0, 0, 0, 1095, 0},
        {{.model = 18}, 0, 2000000, 1900000, 0, 0, 0, 1024, 0},
        {{.model = 18, .subModel = 3, .firmware = 98}, 0, 1000000, 900000, 40, 8, 0, 1024, 0},
        {{.model = 20, .variant = 1}, 0, 2000000, 1000000, 32, 0, 1, 1077, 0x322},
        {{.model = 29}, 0, 2000000, 1000000, 0, 0, 0, 1024, 0x322},
        {{.model = 27}, 0, 1000000, 500000, 32, 0, 1, 1123, 0x322},
        {{.model = 34}, 0, 1000000, 500000, 32, 0, 1, 1123, 0x322},
        {{.model = 37, .firmware = 170, .newGen = true}, 0, 1000000, 500000, 32, 0, 1, 1123, 0x322},
        {{.model = 44, .firmware = 171, .newGen = true}, 0, 1000000, 500000, 16, 0, 1, 1123, 0x322},
        {{.model = 45}, 0, 1000000, 500000, 64, 0, 1, 1123, 0x322},
        {{.model = 36}, 0, 2000000, 500000, 32, 8, 1, 1117, 0x322},
        {{.model = 39}, 0, 2000000, 500000, 32, 0, 1, 1117, 0x322},
        {{.model = 46}, 0, 2000000, 200000, 32, 0, 1, 1123, 0},
        {{.model = 47, .clockHz = 126000000}, 0, 5000000, 200000, 32, 0, 1, 1117, 0},
        {{.model = 47, .clockHz = 133333333}, 0, 5000000, 200000, 64, 0, 1, 1117, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        const std::string at = "model " + std::to_string(c.cam.model) + " sub " + std::to_string(c.cam.subModel);
        EXPECT_EQ(b.record.nGain, c.gain) << at;
        EXPECT_EQ(b.record.nPeriodNs, c.periodNs) << at;
        EXPECT_EQ(b.record.nExposureNs, c.exposureNs) << at;
        EXPECT_EQ(b.sensor.m_nDarkCols, c.darkCols) << at;
        EXPECT_EQ(b.sensor.m_nDarkRows, c.darkRows) << at;
        EXPECT_EQ(b.record.bNoiseDkCol, c.dkCol) << at;
        EXPECT_EQ(b.fixture.file.nBkgGain, c.bkgGain) << at;
        EXPECT_EQ(b.fixture.file.wGZ58Reg, c.gz58) << at;
    }
}

TEST(DefaultSettings, J6BackgroundGainFollowsGenerationAndVendorOption) {
    struct Case {
        bool newGen;
        uint32_t option;
        uint32_t bkgGain, j6PlainFrames;
    };
    // Option 30582 raises the gain to 1597, while 30583 gives the same 1382 as the old generation.
    // j6PlainFrames follows the generation and not the option.
    const Case cases[] = {{true, 30582, 1597, 1}, {true, 30583, 1382, 1}, {false, 0, 1382, 0}};
    for (const Case& c : cases) {
        Built b;
        b.fixture.file.nVendorOption = c.option;
        FakeDefaultsPort port;
        // The register has to hold something to be read back: with 0x10 in it, setting bit 1 must
        // give 0x12. Writing a bare 2 would lose bit 4 and fail the check below.
        port.registers[0x400] = 0x10;
        Build(b, {.model = 21, .newGen = c.newGen}, VendorInfo{}, port);
        EXPECT_EQ(b.fixture.file.nBkgGain, c.bkgGain) << c.option;
        EXPECT_EQ(b.j6PlainFrames, c.j6PlainFrames) << c.option;
        EXPECT_EQ(b.fixture.file.wGZ58Reg, 0x322u);
        if (c.newGen) {
            EXPECT_EQ(b.record.nPipeFlags & 0x430000u, 0x430000u);
            // The mode register read back and written with bit 1 set.
            EXPECT_EQ(port.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x400, 0x12}}));
        }
    }
}

// Vendor defaults: the background gain and the gains of the first two levels.
TEST(DefaultSettings, VendorBackgroundGainsReplaceTheModelsWhereAllowed) {
    VendorInfo vendor;
    SetVendor16(vendor, 444, 1200);
    SetVendor16(vendor, 492, 1100);
    SetVendor16(vendor, 494, 1024);  // not above 1.0: the level keeps the background gain
    struct Case {
        Cam cam;
        uint32_t bkgGain;
        // Traced for model 27: the word at 492 is 1100, above 1024, and is taken; the one at 494
        // is 1024 and is not, so the second level gets the background gain 1200; the third keeps
        // the 1024 from Build. Model 6 has the third filled as well.
        uint16_t gains[3];
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 27}, 1200, {1100, 1200, 1024}},
        {{.model = 6}, 1200, {1100, 1200, 1200}},
        {{.model = 19, .firmware = 130, .newGen = true}, 1200, {1024, 1024, 1024}},
        {{.model = 18, .newGen = true}, 1095, {1024, 1024, 1024}},  // always its own
        {{.model = 1}, 1024, {1024, 1024, 1024}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, vendor, port, true);
        EXPECT_EQ(b.fixture.file.nBkgGain, c.bkgGain) << c.cam.model;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b.sensor.m_anBkgGain[i], c.gains[i]) << c.cam.model << " level " << i;
    }
    // Without vendor defaults the camera's level gains above 1.0 still count.
    Built b;
    FakeDefaultsPort port;
    // With vendorDefaults false the 1200 at byte 444 is not used, and the second level falls back
    // on the model's own 1123.
    Build(b, {.model = 27}, vendor, port, false);
    EXPECT_EQ(b.fixture.file.nBkgGain, 1123u);
    EXPECT_EQ(b.sensor.m_anBkgGain[0], 1100u);
    EXPECT_EQ(b.sensor.m_anBkgGain[1], 1123u);
}

TEST(DefaultSettings, DarkGeometryOfTheJ4AndP4Sensors) {
    struct Case {
        // For model 10 with variant 2 the rows show which input wins: 40 columns and 8 rows
        // normally, 32 and 0 in 1024-row mode, and 40 and 8 again when real size is set as well.
        Cam cam;
        uint32_t cols, rows;
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 9, .subModel = 1}, 32, 8},
        {{.model = 9, .subModel = 2, .variant = 1, .realSize = true}, 40, 8},
        {{.model = 10}, 32, 0},
        {{.model = 10, .variant = 2}, 40, 8},
        {{.model = 10, .variant = 2, .super1024 = true}, 32, 0},
        {{.model = 10, .variant = 2, .super1024 = true, .realSize = true}, 40, 8},
        {{.model = 22}, 32, 0},
        {{.model = 24, .variant = 1, .realSize = true}, 40, 8},
        {{.model = 19, .super1024 = true}, 32, 0},
        {{.model = 19, .firmware = 98}, 40, 8},
        {{.model = 33, .firmware = 97}, 40, 0},
        {{.model = 23}, 32, 0},
        {{.model = 25, .realSize = true}, 40, 8},
        {{.model = 40}, 32, 8},
        {{.model = 40, .realSize = true}, 40, 8},
        {{.model = 18, .subModel = 3, .firmware = 100}, 40, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        EXPECT_EQ(b.sensor.m_nDarkCols, c.cols) << "model " << c.cam.model << " sub " << c.cam.subModel;
        EXPECT_EQ(b.sensor.m_nDarkRows, c.rows) << "model " << c.cam.model << " sub " << c.cam.subModel;
    }
}

TEST(DefaultSettings, PhaseOffsetsFromTheVendorInformation) {
    struct Case {
        Cam cam;
        // Gives the first offset where it is accepted: 7 and 9 are, while 201 and 250 leave 0. For
        // model 46, 0x5520 gives its lower byte, 32; for model 47, 0x4420 does not, and 35 stands
        // instead.
        uint16_t phase;
        // With 0x55 in the top byte the three lower bytes count, lowest first, as offsets two to
        // four: 0x550C0B0A gives 10, 11 and 12. With 0x44 on top, the first offset, 7, is repeated
        // instead. For model 11 with sub-model 2 the three count even though the first offset is
        // 0.
        uint32_t phase3;
        uint32_t offsets[4];
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 27}, 7, 0x550C0B0A, {7, 10, 11, 12}},
        {{.model = 27}, 7, 0x440C0B0A, {7, 7, 7, 7}},
        {{.model = 27}, 201, 0, {0, 0, 0, 0}},
        {{.model = 10}, 9, 0x550C0B0A, {9, 9, 9, 0}},  // rule 2 leaves the fourth
        {{.model = 11, .subModel = 1}, 250, 0, {0, 0, 0, 0}},
        {{.model = 11, .subModel = 2}, 250, 0x55030201, {0, 1, 2, 3}},
        {{.model = 46}, 0x5520, 0, {0x20, 0x20, 0x20, 0x20}},
        {{.model = 47}, 0x4420, 0, {35, 35, 35, 35}},
        {{.model = 21}, 7, 0x550C0B0A, {0, 0, 0, 0}},  // no phase rule
    };
    // clang-format on
    for (const Case& c : cases) {
        VendorInfo vendor;
        SetVendor16(vendor, 412, c.phase);
        SetVendor32(vendor, 476, c.phase3);
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, vendor, port);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.sensor.m_anExpPhaseOfs[i], c.offsets[i]) << "model " << c.cam.model << " offset " << i;
    }
}

TEST(DefaultSettings, ClockTableAndTimingWordsOfTheirModels) {
    Built j5;
    FakeDefaultsPort port;
    Build(j5, {.model = 11, .subModel = 1}, VendorInfo{}, port);
    // Multiplier over divider gives 0.45, 0.64 and 0.88. The fourth entry is zero in both tables,
    // so it cannot serve as a ratio.
    const uint32_t mul1[] = {9, 16, 22, 0}, div1[] = {20, 25, 25, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(j5.sensor.m_anClockMul[i], mul1[i]) << i;
        EXPECT_EQ(j5.sensor.m_anClockDiv[i], div1[i]) << i;
    }
    Built j5b;
    Build(j5b, {.model = 11, .subModel = 0}, VendorInfo{}, port);
    const uint32_t mul[] = {9, 3, 4, 0}, div[] = {20, 4, 4, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(j5b.sensor.m_anClockMul[i], mul[i]) << i;
        EXPECT_EQ(j5b.sensor.m_anClockDiv[i], div[i]) << i;
    }
    struct Words {
        Cam cam;
        uint16_t words[5];
    };
    // clang-format off
    const Words words[] = {
        {{.model = 4}, {2051, 2111, 1, 504, 3}},
        {{.model = 8, .hwVersion = 11}, {2051, 2303, 3969, 0, 1}},
        {{.model = 8, .hwVersion = 10}, {2051, 4095, 2051, 0, 3}},
    };
    // clang-format on
    for (const Words& w : words) {
        Built b;
        Build(b, w.cam, VendorInfo{}, port);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(b.sensor.m_anTimingWords[i], w.words[i]) << w.cam.hwVersion << "," << i;
    }
}

TEST(DefaultSettings, StepsAndSecondFlagWord) {
    struct Case {
        Cam cam;
        // Bit 2 is set in all five rows. Model 3 with the IRIG input loses bit 3 between hardware
        // revisions 3 and 4 (0x2C to 0x24) and has bit 5 in both, which models 6 and 19 with the
        // same input do not.
        uint32_t flags2;
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 3, .hwRevision = 3, .irig = true}, 0x2C},
        {{.model = 3, .hwRevision = 4, .irig = true}, 0x24},
        {{.model = 5, .hwRevision = 1}, 0x0C},
        {{.model = 6, .hwRevision = 1, .irig = true}, 0x04},
        {{.model = 19, .irig = true}, 0x04},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        EXPECT_EQ(b.record.nFlags2, c.flags2) << c.cam.model << " rev " << c.cam.hwRevision;
    }
    // 1,900,000 ns and 2,000,000 ns in steps of 8 cycles of 90 MHz (800/9 ns).
    Built b;
    FakeDefaultsPort port;
    // Both times are whole numbers of steps, 1,900,000 x 9 / 800 = 21375 and 2,000,000 x 9 / 800 =
    // 22500, so the check does not depend on how the division rounds.
    Build(b, {.model = 1, .clockHz = 90000000, .divider = 8}, VendorInfo{}, port);
    EXPECT_EQ(b.record.nExposureSteps, 21375u);
    EXPECT_EQ(b.record.nPeriodSteps, 22500u);
}

TEST(DefaultSettings, NewFamilyPipelineBitsAndRegisters) {
    struct Case {
        const char* what;
        Cam cam;
        // Word 18 of the firmware information, put in before Build. Bit 22 in it leads to bit 28
        // of the pipeline word for a colour camera and to nothing for a grey one.
        uint32_t fw18;
        // The old generation, calibration in the camera and the flash-file player get no pipeline
        // at all: both words stay 0 and no register is written. In the other rows bit 19 is the
        // resizer (0x800800FC against 0x800000FC) and bit 15 the dark-column correction.
        uint32_t pipe, pipe2;
        // The full list in order; an empty one demands that nothing is written. Colour and grey
        // differ at 0x2D8 only by bit 4, 19 against 3.
        std::vector<std::pair<uint32_t, uint32_t>> writes;
    };
    // clang-format off
    const Case cases[] = {
        {"old generation", {.model = 19, .firmware = 130}, 0, 0, 0, {}},
        {"calibration in the camera", {.model = 19, .firmware = 130, .newGen = true, .capabilities = 0x200}, 0, 0, 0,
         {}},
        {"flash-file player", {.model = 19, .firmware = 130, .newGen = true, .interfaceType = 3}, 0, 0, 0, {}},
        {"resizer in 1024-row mode", {.model = 19, .firmware = 130, .newGen = true, .super1024 = true}, 0,
         0x800800FC, 0, {}},
        {"no resizer in real size",
         {.model = 23, .firmware = 130, .newGen = true, .realSize = true},
         0,
         0x800000FC,
         0,
         {}},
        {"early second word", {.model = 23, .firmware = 157, .hwVersion = 141, .newGen = true}, 0, 0x800800FC, 3, {}},
        {"later second word", {.model = 23, .firmware = 158, .hwVersion = 141, .newGen = true}, 0, 0x800800FC, 0, {}},
        {"colour register",
         {.model = 23, .firmware = 121, .hwVersion = 141, .colour = true, .newGen = true},
         0,
         0x800800FC,
         0,
         {{0x2D8, 19}}},
        {"grey register", {.model = 23, .firmware = 121, .hwVersion = 141, .newGen = true}, 0, 0x800800FC, 0,
         {{0x2D8, 3}}},
        {"level 2",
         {.model = 30, .firmware = 197, .hwVersion = 141, .newGen = true, .procLevel = 2},
         0,
         0x800880FC,
         0x180000,
         {{0x514, 2000}}},
        {"colour bit 28", {.model = 32, .firmware = 130, .colour = true, .newGen = true}, 1u << 22, 0x900800FC, 0,
         {}},
        {"grey without bit 28", {.model = 32, .firmware = 130, .newGen = true}, 1u << 22, 0x800800FC, 0, {}},
        {"J5 register", {.model = 11, .firmware = 130, .newGen = true}, 0, 0x800000FC, 0, {{0x164, 4}}},
        // Dark-column correction on (the P4 line from variant 2): bit 15 with the resizer bit.
        {"dark-column correction", {.model = 23, .firmware = 130, .variant = 2, .newGen = true}, 0, 0x800880FC, 0,
         {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        b.fixture.SetFwInfoWord(18, c.fw18);
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        EXPECT_EQ(b.record.nPipeFlags, c.pipe) << c.what;
        EXPECT_EQ(b.record.nPipeFlags2, c.pipe2) << c.what;
        EXPECT_EQ(port.writes, c.writes) << c.what;
    }
}

// Bit 15 of the pipeline word is the record's dark-column correction (396),
// as the settings write keeps it: on only where the model's rule turns it on.
TEST(DefaultSettings, PipelineBit15FollowsTheDarkColumnCorrection) {
    struct Case {
        const char* what;
        Cam cam;
        // One expected value for two places, the record's field and bit 15, as the two must not
        // part. The P4 line turns it on at variant 2 but not at 1, the J5 already at variant 1,
        // and the Z sensors at variant 0.
        uint32_t darkColumnCorrection;
    };
    const Case cases[] = {
        {"P4 line, variant 0", {.model = 19, .firmware = 130, .newGen = true}, 0},
        {"P4 line, variant 1", {.model = 19, .firmware = 130, .variant = 1, .newGen = true}, 0},
        {"P4 line, variant 2", {.model = 19, .firmware = 130, .variant = 2, .newGen = true}, 1},
        {"J5, variant 0", {.model = 11, .firmware = 130, .newGen = true}, 0},
        {"J5, variant 1", {.model = 11, .firmware = 130, .variant = 1, .newGen = true}, 1},
        {"P5, variant 1", {.model = 20, .firmware = 130, .variant = 1, .newGen = true}, 1},
        {"Z10, always", {.model = 30, .firmware = 197, .newGen = true}, 1},
        {"Z9, always", {.model = 27, .firmware = 197, .newGen = true}, 1},
    };
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        EXPECT_EQ(b.record.bNoiseDkCol, c.darkColumnCorrection) << c.what;
        EXPECT_EQ(b.record.nPipeFlags & 0x8000u, c.darkColumnCorrection != 0 ? 0x8000u : 0u) << c.what;
    }
}

// The Z sensors take one table for every gain level up to firmware 170 and a
// table per level above it, the fourth level repeating the third.
TEST(DefaultSettings, ZSensorsTakeATablePerGainLevelAboveFirmware170) {
    // Writes straight into the shared tables, one row in each, with a value no other has. The
    // table a set came from can then be read off the record: 22 means g_DACInfoZ101. The values
    // stay for whatever runs later in the process.
    g_DACInfoZ100[0].nDefault = 11;
    g_DACInfoZ101[0].nDefault = 22;
    g_DACInfoZ102[0].nDefault = 33;
    g_DACExInfoZ100[7].nDefault = 44;
    g_DACExInfoZ101[7].nDefault = 55;
    g_DACExInfoZ102[7].nDefault = 66;
    // Row 3 and not row 0, so that the DI tables and the Z tables show up in different columns of
    // a case.
    g_DACInfoDI90[3].nDefault = 77;
    g_DACInfoDI92[3].nDefault = 88;
    struct Case {
        Cam cam;
        uint32_t dac[4], ex[4];
        // For model 42 the second set is 0 because the test put no value in the table it comes
        // from. The others show separate tables already at firmware 100, the last one repeated.
        uint32_t di[4];
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 30, .firmware = 170}, {11, 11, 11, 11}, {44, 44, 44, 44}, {0, 0, 0, 0}},
        {{.model = 36, .firmware = 171}, {11, 22, 33, 33}, {44, 55, 66, 66}, {0, 0, 0, 0}},
        {{.model = 42, .firmware = 100}, {0, 0, 0, 0}, {0, 0, 0, 0}, {77, 0, 88, 88}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, VendorInfo{}, port);
        for (int set = 0; set < 4; ++set) {
            EXPECT_EQ(b.record.anDacSets[set][0], c.dac[set]) << c.cam.model << " set " << set;
            EXPECT_EQ(b.record.anDacExSets[set][7], c.ex[set]) << c.cam.model << " set " << set;
            EXPECT_EQ(b.record.anDacSets[set][3], c.di[set]) << c.cam.model << " set " << set;
        }
    }
}

TEST(DefaultSettings, ColourSettingsAndVendorProcessingOfTheNewFamilies) {
    VendorInfo vendor;
    SetVendor16(vendor, 318, 0x5555);
    // Bytes 320 to 324 return in the cases as nDynamicNr 30, nDynamicNr2 3, nSharpen 4, nGaussFlt
    // 2 and nCiThr 77. The last is taken for model 10, while model 27 keeps 64.
    vendor.bytes[320] = 30;
    vendor.bytes[321] = 3;
    vendor.bytes[322] = 4;
    vendor.bytes[323] = 2;
    vendor.bytes[324] = 77;
    struct Case {
        Cam cam;
        // A reference, so the rows can share one filled record. A VendorInfo{} written in a row
        // lives as long as the array, because brace initialisation of an aggregate extends its
        // lifetime. In a std::vector of cases the reference would be left dangling.
        const VendorInfo& vendor;
        uint32_t sharpen, gauss, ciThr, ciMode, saturation, nr, nr2;
    };
    // clang-format off
    const Case cases[] = {
        {{.model = 27, .firmware = 130, .hwVersion = 185, .colour = true, .newGen = true}, VendorInfo{}, 3, 1, 0, 1, 12,
         24, 0},
        {{.model = 27, .firmware = 128, .hwVersion = 184, .colour = true, .newGen = true}, VendorInfo{}, 1, 0, 64, 1,
         12, 0, 0},
        {{.model = 27, .firmware = 130, .colour = true, .newGen = true}, vendor, 4, 2, 64, 1, 12, 30, 3},
        {{.model = 10, .firmware = 130, .colour = true, .newGen = true}, vendor, 4, 2, 77, 1, 12, 30, 3},
        {{.model = 46, .colour = true}, VendorInfo{}, 1, 0, 0, 1, 12, 10, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        Built b;
        FakeDefaultsPort port;
        Build(b, c.cam, c.vendor, port);
        EXPECT_EQ(b.record.nSharpen, c.sharpen) << c.cam.model;
        EXPECT_EQ(b.record.nGaussFlt, c.gauss) << c.cam.model;
        EXPECT_EQ(b.record.nCiThr, c.ciThr) << c.cam.model;
        EXPECT_EQ(b.record.nCiMode, c.ciMode) << c.cam.model;
        EXPECT_EQ(b.record.nSaturation, c.saturation) << c.cam.model;
        EXPECT_EQ(b.record.nDynamicNr, c.nr) << c.cam.model;
        EXPECT_EQ(b.record.nDynamicNr2, c.nr2) << c.cam.model;
    }
}

TEST(DefaultSettings, PortParametersLensDiskAndTheCommonTail) {
    // The finished-recording flag, the lens and the disk speed come from the camera.
    Built b;
    FakeDefaultsPort port;
    port.parameters[1007] = 1;
    port.lens = 1;
    port.ssdSpeed = 0x31600000;
    // Set before Build, which leaves it alone. With a disk in the identity the building asks for
    // its speed, the last entry in calls.
    b.fixture.id.diskSize = 1;
    b.fixture.fwInfo[9] = 7;
    VendorInfo vendor;
    SetVendor16(vendor, 326, 150);
    SetVendor16(vendor, 504, 1);
    Build(b, {.model = 30, .firmware = 171, .newGen = true, .procLevel = 2}, vendor, port);
    EXPECT_EQ(b.recordEnded.load(), 1u);
    // Fixes the order too: gains first, then the lens, then the disk.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"bkg 1", "lens described", "ssd"}));
    EXPECT_EQ(b.fixture.file.nSsdSpeed, 0x31600000u);
    // Processing level 2 in the camera brings 1025, just above 1.0, and the first two levels take
    // it over because the vendor gives them no gains here.
    EXPECT_EQ(b.fixture.file.nBkgGain, 1025u) << "level 2";
    EXPECT_EQ(b.sensor.m_anBkgGain[0], 1025u);
    EXPECT_EQ(b.sensor.m_anBkgGain[1], 1025u);
    EXPECT_EQ(b.fixture.file.nIrigWord, 150u);
    EXPECT_EQ(b.vablAuto, 1u);

    struct Irig {
        uint32_t model;
        uint16_t word, expected;
    };
    // Model 3 shows the limit: 200 is taken and 201 becomes 0. Model 21 gets 0 even for 150, which
    // the model 30 camera above accepts.
    const Irig irig[] = {{21, 150, 0}, {3, 200, 200}, {3, 201, 0}, {46, 5, 5}, {13, 9, 9}};
    for (const Irig& c : irig) {
        Built one;
        FakeDefaultsPort quiet;
        VendorInfo v;
        SetVendor16(v, 326, c.word);
        Build(one, {.model = c.model}, v, quiet);
        EXPECT_EQ(one.fixture.file.nIrigWord, c.expected) << c.model;
        EXPECT_EQ(one.record.nAeReference, 70u) << c.model;
    }
    // The HD resizers take the second HD zoom mode; the PCI-X cameras their lens.
    Built hd;
    FakeDefaultsPort hdPort;
    Build(hd, {.model = 25}, VendorInfo{}, hdPort);
    EXPECT_EQ(hd.record.nHdZoom2R, 1u);
    Built pcx;
    FakeDefaultsPort pcxPort;
    Build(pcx, {.model = 47}, VendorInfo{}, pcxPort);
    // The fake port reports no lens here, yet model 47 has its lens set up, and without the
    // description that the model 30 camera gave.
    EXPECT_EQ(pcxPort.calls, std::vector<std::string>{"lens"});
    EXPECT_EQ(pcx.record.nDgrSize, 1448u);
    EXPECT_EQ(pcx.record.nRecMode, 1u);
}

}  // namespace
