// The default record of a camera at open, and its DAC values in the shared
// tables. The rows below are keyed by the camera's sensor line (a column of the
// model table); everything else switches on the camera's traits.
#include "driver/camera_object/default_settings.h"

#include <cstring>
#include <optional>

#include "camera/clock_steps.h"
#include "camera/models/model_table.h"
#include "camera/models/sensor_types.h"
#include "camera/settings_read_rules.h"
#include "driver/camera_object/dac_tables.h"
#include "driver/camera_object/parameter_values.h"

namespace {

// ---- The DAC tables of each family ---------------------------------------------

// clang-format off
constexpr DacTableSet kQv3 = {g_DACInfoQv30, g_DACInfoQv31, g_DACInfoQv32, g_DACInfoQv33};
constexpr DacTableSet kQv4 = {g_DACInfoQv40, g_DACInfoQv41, g_DACInfoQv42, g_DACInfoQv43};
constexpr DacTableSet kQv5 = {g_DACInfoQv50, g_DACInfoQv51, g_DACInfoQv52, g_DACInfoQv53};
constexpr DacTableSet kQv6 = {g_DACInfoQv60, g_DACInfoQv61, g_DACInfoQv62, g_DACInfoQv63};
constexpr DacTableSet kQv7 = {g_DACInfoQv70, g_DACInfoQv71, g_DACInfoQv72, g_DACInfoQv73};
constexpr DacTableSet kD3 = {g_DACInfoD30, g_DACInfoD31, g_DACInfoD32, g_DACInfoD33};
constexpr DacTableSet kD5 = {g_DACInfoD50, g_DACInfoD51, g_DACInfoD52, g_DACInfoD53};
constexpr DacTableSet kJ3 = {g_DACInfoJ30, g_DACInfoJ31, g_DACInfoJ32, g_DACInfoJ33};
constexpr DacTableSet kJ4 = {g_DACInfoJ40, g_DACInfoJ41, g_DACInfoJ42, g_DACInfoJ43};
constexpr DacTableSet kJ5 = {g_DACInfoJ50, g_DACInfoJ51, g_DACInfoJ52, g_DACInfoJ53};
constexpr DacTableSet kJ6 = {g_DACInfoJ60, g_DACInfoJ61, g_DACInfoJ62, g_DACInfoJ63};
constexpr DacTableSet kJ6Ex = {g_DACExInfoJ60, g_DACExInfoJ61, g_DACExInfoJ62, g_DACExInfoJ63};
constexpr DacTableSet kP3 = {g_DACInfoP30, g_DACInfoP31, g_DACInfoP32, g_DACInfoP33};
constexpr DacTableSet kP4 = {g_DACInfoP40, g_DACInfoP41, g_DACInfoP42, g_DACInfoP43};
constexpr DacTableSet kP5 = {g_DACInfoP50, g_DACInfoP51, g_DACInfoP52, g_DACInfoP53};
// The three-table groups: the fourth gain level repeats the third.
constexpr DacTableSet kZ7 = {g_DACInfoZ70, g_DACInfoZ71, g_DACInfoZ72, g_DACInfoZ72};
constexpr DacTableSet kZ7Ex = {g_DACExInfoZ70, g_DACExInfoZ71, g_DACExInfoZ72, g_DACExInfoZ72};
constexpr DacTableSet kZ9 = {g_DACInfoZ90, g_DACInfoZ91, g_DACInfoZ92, g_DACInfoZ92};
constexpr DacTableSet kZ9Ex = {g_DACExInfoZ90, g_DACExInfoZ91, g_DACExInfoZ92, g_DACExInfoZ92};
constexpr DacTableSet kZ10 = {g_DACInfoZ100, g_DACInfoZ101, g_DACInfoZ102, g_DACInfoZ102};
constexpr DacTableSet kZ10Ex = {g_DACExInfoZ100, g_DACExInfoZ101, g_DACExInfoZ102, g_DACExInfoZ102};
constexpr DacTableSet kZ16 = {g_DACInfoZ160, g_DACInfoZ161, g_DACInfoZ162, g_DACInfoZ162};
constexpr DacTableSet kZ16Ex = {g_DACExInfoZ160, g_DACExInfoZ161, g_DACExInfoZ162, g_DACExInfoZ162};
constexpr DacTableSet kDI7 = {g_DACInfoDI70, g_DACInfoDI71, g_DACInfoDI72, g_DACInfoDI72};
constexpr DacTableSet kDI9 = {g_DACInfoDI90, g_DACInfoDI91, g_DACInfoDI92, g_DACInfoDI92};
constexpr DacTableSet kW7 = {g_DACInfoW70, g_DACInfoW71, g_DACInfoW72, g_DACInfoW72};
constexpr DacTableSet kW14 = {g_DACInfoW140, g_DACInfoW141, g_DACInfoW142, g_DACInfoW142};
// Early firmware of the Z sensors takes its first table for every gain level.
constexpr DacTableSet kZ7First = {g_DACInfoZ70, g_DACInfoZ70, g_DACInfoZ70, g_DACInfoZ70};
constexpr DacTableSet kZ7ExFirst = {g_DACExInfoZ70, g_DACExInfoZ70, g_DACExInfoZ70, g_DACExInfoZ70};
constexpr DacTableSet kZ10First = {g_DACInfoZ100, g_DACInfoZ100, g_DACInfoZ100, g_DACInfoZ100};
constexpr DacTableSet kZ10ExFirst = {g_DACExInfoZ100, g_DACExInfoZ100, g_DACExInfoZ100, g_DACExInfoZ100};
constexpr DacTableSet kNoTables = {};
// clang-format on

// ---- The camera's DAC values into its family's tables --------------------------

struct VendorDacRow {
    SensorLine line;  // None: every other line
    DacTableSet tables;
    uint8_t tableCount;
    DacTableSet exTables;
    uint8_t exTableCount;
    // When set 0 goes into every table of the line; otherwise set k goes into
    // table k (a set without a table is dropped). None: never.
    std::optional<Choice> shared;
};

// One row per line with tables of its own; the last row serves every other line.
// clang-format off
constexpr VendorDacRow kVendorDacRows[] = {
    {SensorLine::Qv4, kQv4, 4, kNoTables, 0, std::nullopt},
    {SensorLine::Qv5, kQv5, 4, kNoTables, 0, std::nullopt},
    {SensorLine::Qv6, kQv6, 4, kNoTables, 0, std::nullopt},
    {SensorLine::Qv7, kQv7, 4, kNoTables, 0, std::nullopt},
    {SensorLine::D3,  kD3,  4, kNoTables, 0, std::nullopt},
    {SensorLine::D5,  kD5,  4, kNoTables, 0, std::nullopt},
    {SensorLine::J3,  kJ3,  4, kNoTables, 0, Choice::FirmwareAbove111},
    {SensorLine::J4,  kJ4,  4, kNoTables, 0, Choice::Always},
    {SensorLine::J5,  kJ5,  4, kNoTables, 0, std::nullopt},
    {SensorLine::J6,  kJ6,  4, kJ6Ex, 4, Choice::Always},
    {SensorLine::Z10, kZ10, 3, kZ10Ex, 3, std::nullopt},
    {SensorLine::Z7,  kZ7,  3, kZ7Ex, 3, std::nullopt},
    {SensorLine::TR7M, kDI7, 3, kZ7Ex, 3, std::nullopt},
    {SensorLine::Z9,  kZ9,  3, kZ9Ex, 3, std::nullopt},
    {SensorLine::TR9M, kDI9, 3, kZ9Ex, 3, std::nullopt},
    {SensorLine::Z16, kZ16, 3, kZ16Ex, 3, std::nullopt},
    {SensorLine::P3,  kP3,  4, kNoTables, 0, Choice::NewGeneration},
    {SensorLine::P4,  kP4,  4, kNoTables, 0, Choice::Always},
    {SensorLine::P5,  kP5,  4, kNoTables, 0, Choice::NewGeneration},
    {SensorLine::W7,  kW7,  3, kNoTables, 0, Choice::Always},
    {SensorLine::W14, kW14, 3, kNoTables, 0, Choice::Always},
    // The QV3 and every line without tables of its own.
    {SensorLine::None, kQv3, 4, kNoTables, 0, Choice::HwRevisionUpTo1},
};
// clang-format on

const VendorDacRow& VendorDacRowOf(SensorLine line) {
    for (const VendorDacRow& row : kVendorDacRows)
        if (row.line == line) return row;
    return kVendorDacRows[std::size(kVendorDacRows) - 1];
}

// Writes `sets` value sets of `rows` values, read by `value(set, entry)`, into
// the default column of the first `count` tables; nothing when every value is 0
// (the camera carries none of its own).
template <typename Value>
void SpreadValues(const DacTableSet& tables, uint32_t count, uint32_t sets, uint32_t rows, bool shared, Value value) {
    uint32_t sum = 0;
    for (uint32_t set = 0; set < sets; ++set)
        for (uint32_t i = 0; i < rows; ++i) sum += static_cast<uint32_t>(value(set, i));
    if (sum == 0) return;
    for (uint32_t t = 0; t < count; ++t) {
        const uint32_t set = shared ? 0 : t;
        if (set >= sets) continue;  // a table without a set of its own keeps its values
        for (uint32_t i = 0; i < rows; ++i) tables[t][i].nDefault = value(set, i);
    }
}

// ---- The per-model defaults ----------------------------------------------------

// Dark columns and rows.
enum class DarkRule : uint8_t {
    Unchanged,
    Columns32ByVariant,  // 32 columns with a sensor variant, else 0; rows unchanged
    Both32x0ByVariant,   // 32 / 0 with a sensor variant, else 0 / 0
    RuleJ,               // the J4-class sensors
    RuleP,               // the P4-class sensors
    Fixed,               // darkCols / darkRows
    Columns32,           // 32 columns, rows unchanged
    TrMByFirmware,       // 32 / 0 up to firmware 170, 16 / 0 above
    W14ByClock,          // 32 columns up to the 126 MHz clock, else 64; rows unchanged
};

// When the background gain takes its second value.
enum class BkgChoice : uint8_t {
    First,           // always the first value
    NewGen,          // first with the new generation, else second
    Variant,         // first with a sensor variant, else second
    J6NewGenOption,  // first with the new generation and a vendor option up to 30582, else second
};

enum class GZ58 : uint8_t { None, Standard, Qv6BySerial };
enum class TimingWords : uint8_t { None, Qv6, D5ByHwVersion };
enum class PhaseRule : uint8_t { None, Rule1, Rule2, Rule3 };
enum class Extra : uint8_t {
    None,
    J3XdrOnEmptyFw,      // empty firmware block: the merge flag from the firmware version
    J4XdrPipeOnEmptyFw,  // empty firmware block: merge and 12-bit pipeline flags from the firmware version
    J5Clocks,            // the J5 clock table and phase presets, merge flag as J3
    J6PlainFrames,       // the J6 frame option follows the generation
    VablAuto,            // automatic Vabl from the vendor information
};

struct ModelDefaults {
    SensorLine line;  // None: every other line
    DacTableSet dac = kNoTables;
    DacTableSet dacEx = kNoTables;
    // Firmware above 170 takes these tables instead (when dacAbove170 is set).
    bool byFirmware170 = false;
    DacTableSet dacAbove170 = kNoTables;
    DacTableSet dacExAbove170 = kNoTables;
    uint32_t gain = 0;
    uint32_t periodNs = 0, exposureNs = 0;
    DarkRule dark = DarkRule::Unchanged;
    uint32_t darkCols = 0, darkRows = 0;
    std::optional<Choice> dk = std::nullopt;  // when the dark-column correction (QVP_NOISE_DKCOL) is on; none: off
    uint16_t bkg = kBkgGainOne, bkgOtherwise = kBkgGainOne;
    BkgChoice bkgChoice = BkgChoice::First;
    bool bkgAlways = true;  // the vendor's background gain never replaces it
    bool gainsG = false;    // background gains of the gain levels from the background gain
    GZ58 gz58 = GZ58::None;
    TimingWords timing = TimingWords::None;
    PhaseRule phase = PhaseRule::None;
    Extra extra = Extra::None;
};

// clang-format off
constexpr ModelDefaults kModelDefaults[] = {
    {.line = SensorLine::Qv3, .dac = kQv3, .periodNs = 2000000, .exposureNs = 1900000},
    {.line = SensorLine::Qv4, .dac = kQv4, .gain = 2, .periodNs = 1000000, .exposureNs = 900000},
    {.line = SensorLine::Qv5, .dac = kQv5, .periodNs = 2000000, .exposureNs = 1900000},
    {.line = SensorLine::Qv6, .dac = kQv6, .periodNs = 10000000, .exposureNs = 2000000, .gz58 = GZ58::Qv6BySerial,
     .timing = TimingWords::Qv6},
    {.line = SensorLine::Qv7, .dac = kQv7, .periodNs = 2000000, .exposureNs = 1900000},
    {.line = SensorLine::D3, .dac = kD3, .periodNs = 2000000, .exposureNs = 1900000, .bkg = 1075, .bkgAlways = false,
     .gainsG = true},
    {.line = SensorLine::D5, .dac = kD5, .periodNs = 10000000, .exposureNs = 2000000,
     .dark = DarkRule::Columns32ByVariant, .dk = Choice::Variant, .bkg = 1060, .bkgOtherwise = 1024,
     .bkgChoice = BkgChoice::Variant, .gz58 = GZ58::Standard, .timing = TimingWords::D5ByHwVersion},
    {.line = SensorLine::J3, .dac = kJ3, .periodNs = 2000000, .exposureNs = 1900000,
     .bkg = 1075, .bkgOtherwise = 1024, .bkgChoice = BkgChoice::NewGen, .extra = Extra::J3XdrOnEmptyFw},
    {.line = SensorLine::J4, .dac = kJ4, .periodNs = 1000000, .exposureNs = 900000, .dark = DarkRule::RuleJ,
     .dk = Choice::VariantAtLeast2, .bkg = 1126, .bkgAlways = false, .phase = PhaseRule::Rule2,
     .extra = Extra::J4XdrPipeOnEmptyFw},
    {.line = SensorLine::J5, .dac = kJ5, .periodNs = 10000000, .exposureNs = 2000000,
     .dark = DarkRule::Columns32ByVariant, .dk = Choice::Variant, .bkg = 1077, .bkgAlways = false,
     .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1, .extra = Extra::J5Clocks},
    {.line = SensorLine::J6, .dac = kJ6, .dacEx = kJ6Ex, .periodNs = 10000000, .exposureNs = 2000000, .bkg = 1597,
     .bkgOtherwise = 1382, .bkgChoice = BkgChoice::J6NewGenOption, .gz58 = GZ58::Standard,
     .extra = Extra::J6PlainFrames},
    {.line = SensorLine::P3, .dac = kP3, .periodNs = 2000000, .exposureNs = 1900000,
     .bkg = 1095, .bkgOtherwise = 1024, .bkgChoice = BkgChoice::NewGen},
    {.line = SensorLine::P4, .dac = kP4, .periodNs = 1000000, .exposureNs = 900000,
     .dark = DarkRule::RuleP, .dk = Choice::VariantAtLeast2, .bkg = 1126, .bkgOtherwise = 1024,
     .bkgChoice = BkgChoice::NewGen, .bkgAlways = false, .phase = PhaseRule::Rule1},
    {.line = SensorLine::P5, .dac = kP5, .periodNs = 2000000, .exposureNs = 1000000,
     .dark = DarkRule::Both32x0ByVariant, .dk = Choice::Variant, .bkg = 1077, .bkgOtherwise = 1024,
     .bkgChoice = BkgChoice::Variant, .bkgAlways = false, .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::Z9, .dac = kZ9, .dacEx = kZ9Ex, .periodNs = 1000000, .exposureNs = 500000,
     .dark = DarkRule::Fixed, .darkCols = 32, .darkRows = 0, .dk = Choice::Always, .bkg = 1123,
     .bkgAlways = false, .gainsG = true, .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::Z7, .dac = kZ7First, .dacEx = kZ7ExFirst, .byFirmware170 = true,
     .dacAbove170 = kZ7, .dacExAbove170 = kZ7Ex, .periodNs = 1000000, .exposureNs = 500000,
     .dark = DarkRule::Fixed, .darkCols = 32, .darkRows = 0, .dk = Choice::Always, .bkg = 1123,
     .bkgAlways = false, .gainsG = true, .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::TR7M, .dac = kZ7First, .dacEx = kZ7ExFirst, .byFirmware170 = true,
     .dacAbove170 = kDI7, .dacExAbove170 = kZ7Ex, .periodNs = 1000000, .exposureNs = 500000,
     .dark = DarkRule::TrMByFirmware, .dk = Choice::Always, .bkg = 1123, .bkgAlways = false, .gainsG = true,
     .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::TR9M, .dac = kDI9, .periodNs = 1000000, .exposureNs = 500000, .dark = DarkRule::Fixed,
     .darkCols = 64, .darkRows = 0, .dk = Choice::Always, .bkg = 1123, .bkgAlways = false, .gainsG = true,
     .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::Z10, .dac = kZ10First, .dacEx = kZ10ExFirst, .byFirmware170 = true,
     .dacAbove170 = kZ10, .dacExAbove170 = kZ10Ex, .periodNs = 2000000, .exposureNs = 500000,
     .dark = DarkRule::Fixed, .darkCols = 32, .darkRows = 8, .dk = Choice::Always, .bkg = 1117,
     .bkgAlways = false, .gainsG = true, .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1,
     .extra = Extra::VablAuto},
    {.line = SensorLine::Z16, .dac = kZ16, .dacEx = kZ16Ex, .periodNs = 2000000, .exposureNs = 500000,
     .dark = DarkRule::Fixed, .darkCols = 32, .darkRows = 0, .dk = Choice::Always, .bkg = 1117,
     .bkgAlways = false, .gainsG = true, .gz58 = GZ58::Standard, .phase = PhaseRule::Rule1},
    {.line = SensorLine::W7, .dac = kW7, .periodNs = 2000000, .exposureNs = 200000, .dark = DarkRule::Columns32,
     .dk = Choice::Always, .bkg = 1123, .bkgAlways = false, .gainsG = true,
     .phase = PhaseRule::Rule3},
    {.line = SensorLine::W14, .dac = kW14, .periodNs = 5000000, .exposureNs = 200000, .dark = DarkRule::W14ByClock,
     .dk = Choice::Always, .bkg = 1117, .bkgAlways = false, .gainsG = true, .phase = PhaseRule::Rule3},
    {.line = SensorLine::Text, .periodNs = 10000000, .exposureNs = 2000000},
    // Every other line (codes 0, 7, 26, 9 with a sub-model above 3): no sets, no times.
    {.line = SensorLine::None},
};
// clang-format on

const ModelDefaults& ModelDefaultsOf(SensorLine line) {
    for (const ModelDefaults& row : kModelDefaults)
        if (row.line == line) return row;
    return kModelDefaults[std::size(kModelDefaults) - 1];
}

constexpr uint32_t kDacSwitchFirmware = 170;          // above it the Z sensors have a table per gain level
constexpr uint32_t kWideDarkLastClockHz = 126000000;  // W14: 32 dark columns up to this clock
constexpr uint32_t kNewDarkRowsFirmware = 98;         // P4: 8 dark rows from this firmware on
constexpr uint32_t kJ6GainOptionLimit = 30582;        // J6: the higher background gain up to this vendor option
constexpr uint32_t kQv6OwnGZ58Serial = 1510060004;    // the one QV6 unit with its own GZ58 register
constexpr uint16_t kQv6OwnGZ58 = 0x122;
constexpr uint16_t kQv6GZ58 = 0x132;
constexpr uint16_t kStandardGZ58 = 0x322;
constexpr uint32_t kXdrMergeFirmware = 123;     // an empty firmware block: merging from the firmware above it
constexpr uint32_t kD5NewTimingHwVersion = 10;  // D5: the second timing words above this hardware version
constexpr uint32_t kPhaseOffsetLimit = 200;     // the vendor's exposure-phase offset counts up to it
constexpr uint32_t kPciXPhaseDefault = 35;      // PCI-X exposure-phase offset without a vendor value

// Rule J: dark columns and rows of the J4 line, told apart by their resizers:
// the J3S body (the J3 camera's sub-models 1 and 2), the HD resizers, and the
// super-1024 camera.
void RuleJ(const CameraTraits& traits, uint32_t variant, bool super1024, bool realSize, SensorSetup& sensor) {
    const bool j3s = traits.roiFamily == RoiFamily::J3S;
    const bool hd = traits.hdResizer;
    const bool fixedColumns = (j3s || hd || super1024) && !realSize;
    sensor.m_nDarkCols = fixedColumns ? 32 : (variant >= 1 ? 40 : 32);
    if (hd)
        sensor.m_nDarkRows = realSize ? 8 : 0;
    else if (j3s)
        sensor.m_nDarkRows = 8;
    else
        sensor.m_nDarkRows = variant <= 1 ? 0 : (!super1024 ? 8 : (realSize ? 8 : 0));
}

// Rule P: dark columns and rows of the P4 line: the super-1024 cameras, the HD
// resizers, the J3S sensor in a Z body, and the P body of the J3S sensor.
void RuleP(const CameraTraits& traits, uint32_t firmware, bool super1024, bool realSize, SensorSetup& sensor) {
    const bool super1024Route = traits.resizeRoute == ResizeRoute::Super1024;
    const bool zJ3S = traits.roiFamily == RoiFamily::J3S && traits.group == ModelGroup::Z;
    if (super1024Route && super1024 && !realSize) {
        sensor.m_nDarkCols = 32;
        sensor.m_nDarkRows = 0;
    } else if (traits.hdResizer) {
        sensor.m_nDarkCols = realSize ? 40 : 32;
        sensor.m_nDarkRows = realSize ? 8 : 0;
    } else if (zJ3S) {
        sensor.m_nDarkCols = realSize ? 40 : 32;
        sensor.m_nDarkRows = 8;
    } else {  // the super-1024 cameras out of that mode, and the P body
        sensor.m_nDarkCols = 40;
        sensor.m_nDarkRows = firmware >= kNewDarkRowsFirmware ? 8 : 0;
    }
}

void TakeDacSets(const DacTableSet& tables, uint32_t rows, uint32_t* firstSet, uint32_t setStride) {
    for (uint32_t k = 0; k < kDacSets; ++k) {
        if (tables[k] == nullptr) continue;
        for (uint32_t i = 0; i < rows; ++i) firstSet[k * setStride + i] = static_cast<uint32_t>(tables[k][i].nDefault);
    }
}

// The phase rules: exposure offsets per period phase from the vendor values.
void ApplyPhaseRule(PhaseRule rule, const VendorInfo& v, SensorSetup& sensor) {
    uint32_t* ofs = sensor.m_anExpPhaseOfs;
    const uint32_t vendorOfs = v.ExpPhaseOfs();
    switch (rule) {
    case PhaseRule::None: break;
    case PhaseRule::Rule1: {
        if (vendorOfs <= kPhaseOffsetLimit) ofs[0] = vendorOfs;
        const uint32_t three = v.ExpPhaseOfs3();
        if ((three >> 24) == kVendorValidByte) {
            for (uint32_t i = 0; i < 3; ++i) ofs[i + 1] = (three >> (8 * i)) & 0xFF;
        } else {
            ofs[1] = ofs[2] = ofs[3] = ofs[0];
        }
        break;
    }
    case PhaseRule::Rule2:
        if (vendorOfs <= kPhaseOffsetLimit) ofs[0] = vendorOfs;
        ofs[1] = ofs[2] = ofs[0];
        break;
    case PhaseRule::Rule3: {
        const uint32_t value = (vendorOfs >> 8) == kVendorValidByte ? (vendorOfs & 0xFF) : kPciXPhaseDefault;
        for (uint32_t i = 0; i < 4; ++i) ofs[i] = value;
        break;
    }
    }
}

// ---- The processing pipeline -----------------------------------------------------

constexpr uint32_t kCommonGammaWord = 0x000A000A;    // both gammas 1.0
constexpr uint32_t kCommonLevelWord = 0x00400300;    // level 768, second level 64
constexpr uint32_t kPipelineGammaWord = 0x000A0016;  // gamma 2.2, second gamma 1.0
constexpr double kCmpValueSlope = 16.0;              // compression value at ratio 100, per gain level
constexpr double kCmpValueOffset = 72.93581657534969;
// Its answer at open tells whether the camera holds a finished recording.
constexpr uint32_t kRecordEndedParameter = QVP_REC_SEGMENTS;
constexpr uint32_t kPaintDefaultLow = 100;   // ids 143-145
constexpr uint32_t kPaintDefaultHigh = 250;  // ids 146-148

// TR-M pipeline words.
constexpr uint32_t kTrmPipeColour = 0x800D4124;
constexpr uint32_t kTrmPipeGrey = 0x800D0124;
constexpr uint32_t kTrmPipeResized = 0xC0;  // bits 6-7: the mini resizer
constexpr uint32_t kTrmFilterRegister = 0x8412006C;
constexpr uint32_t kTrmFilterNewFirmware = 196;
constexpr uint32_t kTrmFilterNew = 0xC80;
constexpr uint32_t kTrmFilterOld = 0x320;
constexpr uint32_t kVendorGammaTrmFirmware = 124;  // the TR-M firmware takes the vendor gamma above it

// New-family pipeline words.
constexpr uint32_t kPipeNewFamily = 0x800000FC;
constexpr uint32_t kPipeDarkColumns = 0x8000;  // bit 15: dark-column correction
constexpr uint32_t kPipeJ6 = 0x430000;
constexpr uint32_t kPipeResizer = 0x80000;  // bit 19
constexpr uint32_t kPipeColourBit28 = 0x10000000;
constexpr uint32_t kPipe2Early = 3;
constexpr uint32_t kPipe2Level2 = 0x180000;
constexpr uint32_t kJ6ModeRegister = 0x400;
constexpr uint32_t kJ6ModeBit = 0x2;       // bit 1
constexpr uint32_t kPipe2HwVersion = 140;  // the second pipeline word from this hardware version on
constexpr uint32_t kPipe2Firmware = 121;
constexpr uint32_t kPipe2LastEarlyFirmware = 157;  // the early second word below firmware 158
constexpr uint32_t kColourRegister = 0x2D8;
constexpr uint32_t kColourRegisterColour = 19;
constexpr uint32_t kColourRegisterGrey = 3;
constexpr uint32_t kLevel2Register = 0x514;
constexpr uint32_t kLevel2RegisterValue = 2000;
constexpr uint32_t kNrFirmware = 129;        // dynamic noise reduction from this firmware on
constexpr uint32_t kSharpZHwVersion = 184;   // colour Z cameras sharpen more above it
constexpr uint8_t kLensByCameraVariant = 7;  // firmware variant byte of cameras that describe their lens
constexpr uint32_t kProcessingLevel2 = 2;

// Common tail.
constexpr uint32_t kJ5NewGenRegister = 0x164;
constexpr uint32_t kJ5NewGenRegisterValue = 4;
constexpr uint16_t kLevel2BkgGain = 1025;
constexpr uint32_t kIrigWordLimit = 200;
constexpr uint32_t kAeReference = 70;
constexpr uint32_t kAeSpeed = 7;

// Resizer bit of the new families, without real-size mode: the cameras whose
// resizer works from the output window (but the Z5 body, whose pipeline word
// never takes it), and the super-1024 cameras in that mode.
bool TakesResizerBit(const CameraTraits& traits, bool super1024) {
    if (traits.resizeRoute == ResizeRoute::Resized) return traits.roiFamily != RoiFamily::Z5;
    return traits.resizeRoute == ResizeRoute::Super1024 && super1024;
}

bool IsColour(const CameraView& cam) { return cam.id.color != 0; }

void TakeVendorProcessing(const VendorInfo& v, _CAMERA_SETTINGS& s) {
    s.nDynamicNr = v.DynamicNr();
    s.nDynamicNr2 = v.DynamicNr2();
    s.nSharpen = v.Sharpen();
}

void TrMPipeline(const DefaultsInputs& in, DefaultsTarget& t, DefaultsPort& port) {
    const CameraView& cam = in.cam;
    _CAMERA_SETTINGS& s = t.record;
    s.nDynamicNr = 24;
    s.nDynamicNr2 = 2;
    s.nSharpenThr = 25;
    s.nSharpen = 1;
    s.nSaturation = IsColour(cam) ? 12 : 10;
    s.nCiMode = IsColour(cam) ? 1 : 0;
    uint32_t ended = t.recordEnded.load();
    if (port.GetPortParameter(kRecordEndedParameter, &ended) == 0) t.recordEnded = ended;
    s.nPipeFlags = IsColour(cam) ? kTrmPipeColour : kTrmPipeGrey;
    if (!cam.RealSize()) s.nPipeFlags |= kTrmPipeResized;
    s.nPipeFlags2 = 0;
    PutGammaWords(s, kPipelineGammaWord, kCommonLevelWord);
    if (in.vendor.GammaWord() != 0 && cam.id.firmware > kVendorGammaTrmFirmware)
        TakeVendorGamma(in.vendor.GammaWord(), s);
    if (in.vendor.ProcessingDefaultsValid()) TakeVendorProcessing(in.vendor, s);
    s.nGaussFlt = 0;
    s.nVideoMode = cam.TrmhFirmware() ? 0 : 2;
    port.WriteRegister(kTrmFilterRegister, cam.id.firmware > kTrmFilterNewFirmware ? kTrmFilterNew : kTrmFilterOld);
}

void NewFamilyPipeline(const DefaultsInputs& in, DefaultsTarget& t, DefaultsPort& port) {
    const CameraView& cam = in.cam;
    _CAMERA_SETTINGS& s = t.record;
    const bool colour = IsColour(cam);
    const bool zGroup = cam.traits.group == ModelGroup::Z;
    if (cam.id.newGen == 0 || cam.FlashPlayer() || cam.OwnCalibration()) {
        s.nPipeFlags = 0;
        s.nPipeFlags2 = 0;
        return;
    }
    s.nPipeFlags = kPipeNewFamily;
    s.nSharpenThr = 25;
    s.nSharpen = 1;
    s.nDynamicNr = cam.id.firmware >= kNrFirmware ? 24 : 0;
    s.nDynamicNr2 = cam.Fw().Has(kFwSecondNoiseReduction) ? 2 : 0;
    if (colour) {
        if (zGroup && cam.id.hwVersion > kSharpZHwVersion) {
            s.nSharpen = 3;
            s.nGaussFlt = 1;
            s.nCiThr = 0;
        } else {
            s.nCiThr = 64;
        }
        s.nCiMode = 1;
        s.nSaturation = 12;
    } else {
        s.nCiThr = 255;
        s.nCiMode = 0;
        s.nSaturation = 10;
    }
    uint32_t ended = t.recordEnded.load();
    if (port.GetPortParameter(kRecordEndedParameter, &ended) == 0) t.recordEnded = ended;
    // The pipeline's dark-column bit follows the record's dark-column
    // correction, as a settings write keeps it.
    if (s.bNoiseDkCol != 0) s.nPipeFlags |= kPipeDarkColumns;
    port.WriteBkgGainAndDCSOffset(1);
    if (cam.traits.line == SensorLine::J6) {
        s.nPipeFlags |= kPipeJ6;
        uint32_t mode = 0;
        if (port.ReadRegister(kJ6ModeRegister, &mode) == 0) port.WriteRegister(kJ6ModeRegister, mode | kJ6ModeBit);
    }
    if (!cam.RealSize() && TakesResizerBit(cam.traits, cam.file.bSuper1024 != 0)) s.nPipeFlags |= kPipeResizer;
    if (cam.id.hwVersion > kPipe2HwVersion) {
        if (cam.id.firmware > kPipe2Firmware) {
            s.nPipeFlags2 = cam.id.firmware <= kPipe2LastEarlyFirmware ? kPipe2Early : 0;
        } else {
            port.WriteRegister(kColourRegister, colour ? kColourRegisterColour : kColourRegisterGrey);
            s.nPipeFlags2 = 0;
        }
        if (in.camProcLevel == kProcessingLevel2) s.nPipeFlags2 += kPipe2Level2;
    }
    if (cam.Fw().Has(kFwColourPipeline) && colour) s.nPipeFlags |= kPipeColourBit28;
    PutGammaWords(s, kPipelineGammaWord, kCommonLevelWord);
    const uint32_t sensorType = cam.id.sensorType;
    if (sensorType == kSensorQv6Variant || sensorType == kSensorJ4Variant || sensorType > kSensorJ6)
        TakeVendorGamma(in.vendor.GammaWord(), s);
    if (in.vendor.ProcessingDefaultsValid()) {
        TakeVendorProcessing(in.vendor, s);
        s.nGaussFlt = in.vendor.GaussFlt();
        if (!zGroup) s.nCiThr = in.vendor.CiThr();
    }
    if (port.HasMotorLens() != 0) port.InitLens(cam.VariantByte() == kLensByCameraVariant);
    if (in.camProcLevel == kProcessingLevel2 && sensorType == kSensorZ10)
        port.WriteRegister(kLevel2Register, kLevel2RegisterValue);
}

// Items 5 and 6 of the common tail: every camera.
void TailForAll(const DefaultsInputs& in, DefaultsTarget& t) {
    const uint32_t irig = in.vendor.IrigWord();
    t.file.nIrigWord = in.cam.traits.line == SensorLine::J6 || irig > kIrigWordLimit ? 0 : irig;
    t.record.nAeReference = kAeReference;
    t.record.nAeSpeed = kAeSpeed;
    t.record.nValidated = SETTINGS_VALIDATED;
}

void NewFamilyTail(const DefaultsInputs& in, DefaultsTarget& t, DefaultsPort& port) {
    const CameraView& cam = in.cam;
    t.record.nDgrSize = kDatagramBaseBytes;
    t.record.nRecMode = 1;
    if (cam.traits.hdResizer) t.record.nHdZoom2R = 1;
    if (cam.traits.group == ModelGroup::Z && cam.id.diskSize != 0) t.file.nSsdSpeed = port.CalculateSSDSpeed();
    if (in.camProcLevel == kProcessingLevel2) {
        t.sensor.m_anBkgGain[0] = t.sensor.m_anBkgGain[1] = kLevel2BkgGain;
        t.file.nBkgGain = kLevel2BkgGain;
    }
    if (cam.traits.line == SensorLine::J5 && cam.id.newGen != 0)
        port.WriteRegister(kJ5NewGenRegister, kJ5NewGenRegisterValue);
    TailForAll(in, t);
}

}  // namespace

// ---- Entry points --------------------------------------------------------------

void WriteVendorDacValues(const CameraTraits& traits, const VendorInfo& vendor) {
    const VendorDacRow& row = VendorDacRowOf(traits.line);
    const bool shared = row.shared && Holds(*row.shared, traits.key);
    SpreadValues(row.tables, row.tableCount, kDacSets, kDacSetRows, shared,
                 [&](uint32_t set, uint32_t i) { return static_cast<int32_t>(vendor.Dac(set, i)); });
    SpreadValues(row.exTables, row.exTableCount, kVendorDacExSets, kDacExSetRows, shared,
                 [&](uint32_t set, uint32_t i) { return static_cast<int32_t>(vendor.DacEx(set, i)); });
}

bool TakeVendorGamma(uint32_t vendorWord, _CAMERA_SETTINGS& record) {
    const uint32_t g0 = vendorWord & 0x3F;
    const uint32_t g1 = (vendorWord >> 6) & 0x3F;
    const uint32_t l1 = (vendorWord >> 12) & 0x3FF;
    const uint32_t l0 = vendorWord >> 22;
    constexpr uint32_t kGammaMax = 40;  // gamma 4.0
    if (g0 < 1 || g0 > kGammaMax || g1 < 1 || g1 > kGammaMax || l1 < 1 || l1 >= l0) return false;
    PutGammaWords(record, g0 << 16 | g1, l1 << 16 | l0);
    return true;
}

void BuildDefaultSettings(const DefaultsInputs& in, DefaultsTarget& t, DefaultsPort& port) {
    const CameraView& cam = in.cam;
    const VendorInfo& v = in.vendor;
    const CameraIdentity& id = cam.id;
    const uint32_t variant = cam.file.nSensorVariant;
    const bool super1024 = cam.file.bSuper1024 != 0;
    const bool realSize = cam.RealSize();
    _CAMERA_SETTINGS& s = t.record;
    SensorSetup& sensor = t.sensor;

    // Common defaults.
    std::memset(&s, 0, sizeof s);
    s.nSize = sizeof s;
    s.bNoiseSens = 1;
    s.bNoiseRed = 1;
    s.nMaxWidth = s.nRoiWidth = cam.file.nMaxWidth;
    s.nMaxHeight = s.nRoiHeight = cam.file.nMaxHeight;
    s.nRoiPixels = s.nRoiWidth * s.nRoiHeight;
    s.nPixDepth = IsColour(cam) ? 24 : 8;
    s.nImgFormat = IsColour(cam) ? 2 : 0;
    s.nBrocTotLen = 100;
    s.nFrames = 100;
    s.nPreTrig = 50;
    s.nBrocLen = 10;
    s.nXdrContrast = 21;
    s.nXdrRatio = 2;
    s.nLutChnMask = 7;
    s.nImgZoom = 100;
    s.nNetPerform = 2000;
    s.nSyncInJitter = 200;
    s.nSyncInDiv = 1;

    // Per model.
    const ModelDefaults& row = ModelDefaultsOf(cam.traits.line);
    const bool above170 = row.byFirmware170 && id.firmware > kDacSwitchFirmware;
    TakeDacSets(above170 ? row.dacAbove170 : row.dac, kDacSetRows, &s.anDacSets[0][0], kDacSetRows);
    TakeDacSets(above170 ? row.dacExAbove170 : row.dacEx, kDacExSetRows, &s.anDacExSets[0][0], kDacExSetRows);
    s.nGain = row.gain;
    s.nPeriodNs = row.periodNs;
    s.nExposureNs = row.exposureNs;
    switch (row.dark) {
    case DarkRule::Unchanged: break;
    case DarkRule::Columns32ByVariant: sensor.m_nDarkCols = variant >= 1 ? 32 : 0; break;
    case DarkRule::Both32x0ByVariant:
        sensor.m_nDarkCols = variant >= 1 ? 32 : 0;
        sensor.m_nDarkRows = 0;
        break;
    case DarkRule::RuleJ: RuleJ(cam.traits, variant, super1024, realSize, sensor); break;
    case DarkRule::RuleP: RuleP(cam.traits, id.firmware, super1024, realSize, sensor); break;
    case DarkRule::Fixed:
        sensor.m_nDarkCols = row.darkCols;
        sensor.m_nDarkRows = row.darkRows;
        break;
    case DarkRule::Columns32: sensor.m_nDarkCols = 32; break;
    case DarkRule::TrMByFirmware:
        sensor.m_nDarkCols = id.firmware > kDacSwitchFirmware ? 16 : 32;
        sensor.m_nDarkRows = 0;
        break;
    case DarkRule::W14ByClock: sensor.m_nDarkCols = cam.file.nClockHz <= kWideDarkLastClockHz ? 32 : 64; break;
    }
    s.bNoiseDkCol = row.dk && Holds(*row.dk, cam.traits.key) ? 1 : 0;
    bool first = true;
    switch (row.bkgChoice) {
    case BkgChoice::First: break;
    case BkgChoice::NewGen: first = id.newGen != 0; break;
    case BkgChoice::Variant: first = variant >= 1; break;
    case BkgChoice::J6NewGenOption: first = id.newGen != 0 && cam.file.nVendorOption <= kJ6GainOptionLimit; break;
    }
    t.file.nBkgGain = first ? row.bkg : row.bkgOtherwise;
    if (in.vendorDefaults && !row.bkgAlways) t.file.nBkgGain = v.BkgGain();
    if (row.gainsG) {
        sensor.m_anBkgGain[0] = sensor.m_anBkgGain[1] = static_cast<uint16_t>(t.file.nBkgGain);
        if (v.BkgGain1() > kBkgGainOne) sensor.m_anBkgGain[0] = v.BkgGain1();
        if (v.BkgGain2() > kBkgGainOne) sensor.m_anBkgGain[1] = v.BkgGain2();
        // A third gain level with a background gain of its own takes the second's.
        if (cam.traits.bkgGainLevels >= 3) sensor.m_anBkgGain[2] = sensor.m_anBkgGain[1];
    }
    switch (row.gz58) {
    case GZ58::None: break;
    case GZ58::Standard: t.file.wGZ58Reg = kStandardGZ58; break;
    case GZ58::Qv6BySerial: t.file.wGZ58Reg = in.serialNo == kQv6OwnGZ58Serial ? kQv6OwnGZ58 : kQv6GZ58; break;
    }
    switch (row.timing) {
    case TimingWords::None: break;
    case TimingWords::Qv6: {
        constexpr uint16_t kWords[] = {2051, 2111, 1, 504, 3};
        std::memcpy(sensor.m_anTimingWords, kWords, sizeof kWords);
        break;
    }
    case TimingWords::D5ByHwVersion: {
        constexpr uint16_t kNew[] = {2051, 2303, 3969, 0, 1};
        constexpr uint16_t kOld[] = {2051, 4095, 2051, 0, 3};
        std::memcpy(sensor.m_anTimingWords, id.hwVersion > kD5NewTimingHwVersion ? kNew : kOld, sizeof kNew);
        break;
    }
    }
    const bool emptyFwBlock = !cam.Fw().Has(kFwPresent);
    switch (row.extra) {
    case Extra::None: break;
    case Extra::J3XdrOnEmptyFw:
        if (emptyFwBlock) t.file.bFwXdrMerge = id.firmware > kXdrMergeFirmware ? 1 : 0;
        break;
    case Extra::J4XdrPipeOnEmptyFw:
        if (emptyFwBlock) t.file.bFwXdrMerge = t.file.bFwPipe12 = id.firmware > kXdrMergeFirmware ? 1 : 0;
        break;
    case Extra::J5Clocks: {
        constexpr uint32_t kMul1[] = {9, 16, 22, 0}, kDiv1[] = {20, 25, 25, 0}, kOfs1[] = {0, 100, 10, 0};
        constexpr uint32_t kMul[] = {9, 3, 4, 0}, kDiv[] = {20, 4, 4, 0}, kOfs[] = {0, 30, 60, 0};
        const bool sub1 = Holds(Choice::SubModel1, cam.traits.key);
        std::memcpy(sensor.m_anClockMul, sub1 ? kMul1 : kMul, sizeof kMul);
        std::memcpy(sensor.m_anClockDiv, sub1 ? kDiv1 : kDiv, sizeof kDiv);
        std::memcpy(sensor.m_anExpPhaseOfs, sub1 ? kOfs1 : kOfs, sizeof kOfs);
        if (emptyFwBlock) t.file.bFwXdrMerge = id.firmware > kXdrMergeFirmware ? 1 : 0;
        break;
    }
    case Extra::J6PlainFrames: t.j6PlainFrames = id.newGen != 0 ? 1 : 0; break;
    case Extra::VablAuto: t.vablAuto = v.VablAuto(); break;
    }
    ApplyPhaseRule(row.phase, v, sensor);

    // Steps and flags.
    s.nExposureSteps = NS2StepsOptimal(cam.file.nClockHz, cam.file.nClockDivider, s.nExposureNs);
    s.nPeriodSteps = NS2StepsOptimal(cam.file.nClockHz, cam.file.nClockDivider, s.nPeriodNs);
    constexpr uint32_t kFlags2EarlyRevision = 0x8, kFlags2Irig = 0x20, kFlags2Always = 0x4;
    s.nFlags2 = 0;
    if (cam.traits.firstQv) {
        if (cam.traits.revision != RegisterRevision::Later) s.nFlags2 = kFlags2EarlyRevision;
        if (id.irigInput != 0) s.nFlags2 |= kFlags2Irig;
    }
    s.nFlags2 |= kFlags2Always;
    s.nTrigInCfg = 2;

    // Image processing, before the family's own.
    s.nDynamicNr = 0;
    s.nDynamicNr2 = 0;
    s.nGaussFlt = 0;
    s.nSharpen = 1;
    s.nSharpenThr = 25;
    PutGammaWords(s, kCommonGammaWord, kCommonLevelWord);
    s.nBrightness = 25;
    s.nContrast = 10;
    s.nHue = 180;
    s.nSaturation = 10;
    s.nCiThr = 64;
    s.nCiMode = 1;
    s.nJpegQual = 90;
    s.nWb11 = s.nWb22 = s.nWb33 = kFixedOne;
    s.nCmpRatio = 100;
    s.nCmpValue = static_cast<uint32_t>(kCmpValueSlope * s.nGain + kCmpValueOffset);
    if (cam.FlashPlayer()) s.nProp = 5;
    for (uint32_t i = 0; i < 6; ++i)
        s.awParam143[i] = static_cast<uint16_t>(i < 3 ? kPaintDefaultLow : kPaintDefaultHigh);

    // The family's pipeline.
    switch (cam.traits.group) {
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z:
        if (cam.traits.trMini && !cam.FlashPlayer())
            TrMPipeline(in, t, port);
        else
            NewFamilyPipeline(in, t, port);
        NewFamilyTail(in, t, port);
        break;
    case ModelGroup::PciX:
        s.nPipeFlags = 0;
        s.nPipeFlags2 = 0;
        s.nDgrSize = kDatagramBaseBytes;
        s.nRecMode = 1;
        s.nDynamicNr = 10;
        s.nDynamicNr2 = 2;
        s.nSaturation = IsColour(cam) ? 12 : 10;
        s.nSharpenThr = 25;
        s.nSharpen = 1;
        s.nCiThr = 0;
        port.InitLens(false);
        TailForAll(in, t);
        break;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::KF:
    case ModelGroup::BN: TailForAll(in, t); break;
    }
}
