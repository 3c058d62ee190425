// How the J-family host pipeline treats each line, keyed by the model table's
// jHost column: which background, gain and multi-point frames a frame takes,
// how its dark columns are levelled and kept, which rows are repaired, the
// gains of clock and gain word, the plus rebuild, the dark samples kept for
// the X-calibration, and the resizer emulation of the players. Conditions on
// a frame's own record (its sensor-variant word, its firmware) are tested by
// the pipeline: a player frame carries them, not the open camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// How the background index of a frame is chosen.
enum class JBkgIndex : uint8_t {
    None,       // slot 0
    J3,         // gain level and continuity (firmware 112 changes it)
    Ratio,      // class of the period against the read-out time
    Exposure,   // exposure class (dark-column state adds to it)
    Z4,         // exposure class in five steps and the window's rows
    GainLevel,  // the frame's gain level (from firmware 171)
    P5,         // gain level or clock speed and the pair index
    J5Pair,     // continuity, at processing level 0
    J6,         // the window's calibration region and rate class
};

// The pedestal group of the dark-column stage.
enum class JDarkGroup : uint8_t {
    None,
    Ped192,  // dark rows dropped, 14 samples a row kept, pedestal 192
    Ped240,  // dark rows dropped, the sensor's dark columns kept, pedestal 240
    Ped255,  // edge rows repaired, 24 samples a row kept, pedestal 255
};

// Rows repaired after the gain step.
enum class JRowRepair : uint8_t {
    None,
    J67,  // the J6's row repair
    JP5,  // the P5 sensor's row repair, only with the frame's sensor-variant word 0
};

// Gain that makes up for a fast sensor clock.
enum class JClockGain : uint8_t {
    None,
    Above230MHz,  // x 1228 / 1024 above 230 MHz
    Above200MHz,  // x 1448 / 1024 above 200 MHz
};
inline constexpr uint32_t kClockGainFastHz230 = 230'000'000;
inline constexpr uint32_t kClockGainFastHz200 = 200'000'000;
inline constexpr uint32_t kClockGain230 = 1228;  // 1.2 in 1024ths
inline constexpr uint32_t kClockGain200 = 1448;  // about the square root of 2 in 1024ths

// When the frame's gain word applies as a digital gain on the host.
enum class JDigitalGain : uint8_t {
    Never,
    Always,
    WithVariant,       // only with the frame's sensor-variant word non-zero
    FirmwareBelow171,  // later firmware applies it in the camera
    FirmwareFrom112,   // earlier firmware has none
};
inline constexpr uint32_t kDigitalGainInCameraFirmware = 171;
inline constexpr uint32_t kDigitalGainFirstFirmware = 112;

// When the players emulate the camera's resizer (calibration not kept in the
// camera; the current HD ROI index and generation as named).
enum class JEmulation : uint8_t {
    Never,
    Always,
    HdRoi2,               // with the current HD ROI index 2 or more
    NewGeneration,        // new-generation cameras
    NewGenerationHdRoi2,  // new-generation cameras with the current HD ROI index 2 or more
};

// How the emulated resizer's image becomes the frame's region.
enum class JResizerSteps : uint8_t {
    Direct,           // resize to the region straight into the caller's buffer
    J3S,              // resize with the extra columns and rows, then the J3S extraction
    MemConfig2to4,    // extraction straight from the built image with memory configurations 2-4, else resize first
    MemConfigBelow5,  // the same below memory configuration 5
    J10,              // resize with the extra columns and rows, then the extraction past the J10 dark columns
    J10Fixed,         // extraction from the built image past the dark columns and rows
    Z7,               // resize with four more rows, extraction past the Z7 dark columns
    TR7,              // the same past the TR7 dark columns
    Z9,               // resize, extraction past the Z9 dark columns
    Z5,               // resize with four more rows, extraction past the Z5 dark columns
    P5,               // resize with eight more rows, the region from the fourth row
    J4,               // the J4 extraction (Super1024 resized first)
};

struct JHostRules {
    JHostRow row;
    JBkgIndex bkgIndex = JBkgIndex::None;
    // The frame's sensor-variant word above 1 on an old-generation camera
    // widens the rows: calibration rows start at the region's row alone.
    bool variantWideRows = false;
    // Plus stepping of monochrome cameras takes two image rows and skips two
    // calibration rows, as colour cameras do.
    bool plusDoubleRows = false;
    JDarkGroup dcGroup = JDarkGroup::None;
    JRowRepair rowRepair = JRowRepair::None;
    JClockGain clockGain = JClockGain::None;
    JDigitalGain digitalGain = JDigitalGain::Always;
    bool plusRebuildDrop = false;  // the plus rebuild's drop flag (f)
    uint8_t xcalPerRow = 14;       // dark samples a row kept for the X-calibration (at most 32)
    // The last two rows of a frame with dark columns are read unlevelled: rows
    // H - 4 and H - 3 stand in for them after the dark-column stage.
    bool lastRowsRepeated = false;
    JEmulation emulation = JEmulation::Never;
    JResizerSteps resizer = JResizerSteps::Direct;
    bool hDemosaic = false;  // the horizontal demosaic on hardware above 184
    // 8-bit frames get their defective pixels clamped without a gain step,
    // unless the current exposure mode takes two exposures.
    bool eightBitDots = false;
};
inline constexpr uint32_t kHDemosaicFirstHwVersion = 185;

namespace models {

using JB = JBkgIndex;
using JD = JDarkGroup;
using JR = JRowRepair;
using JC = JClockGain;
using JG = JDigitalGain;
using JE = JEmulation;
using JS = JResizerSteps;

// clang-format off
inline constexpr JHostRules kJHostRows[] = {
    {.row = JHostRow::None,     .digitalGain = JG::Never},
    {.row = JHostRow::J3,       .bkgIndex = JB::J3,        .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .digitalGain = JG::FirmwareFrom112, .emulation = JE::HdRoi2},
    {.row = JHostRow::J3Hd,     .bkgIndex = JB::J3,        .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .emulation = JE::Always},
    {.row = JHostRow::J3S,      .bkgIndex = JB::Ratio,     .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::J3S},
    {.row = JHostRow::J4,       .bkgIndex = JB::Ratio,     .variantWideRows = true, .plusDoubleRows = true,
                                .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .plusRebuildDrop = true, .emulation = JE::NewGeneration, .resizer = JS::J4,
                                .eightBitDots = true},
    {.row = JHostRow::J5,       .bkgIndex = JB::P5,        .dcGroup = JD::Ped255, .rowRepair = JR::JP5,
                                .clockGain = JC::Above230MHz, .digitalGain = JG::WithVariant, .xcalPerRow = 24,
                                .lastRowsRepeated = true,
                                .emulation = JE::NewGenerationHdRoi2, .resizer = JS::P5},
    {.row = JHostRow::P3,       .dcGroup = JD::Ped192, .emulation = JE::HdRoi2},
    {.row = JHostRow::P4S,      .bkgIndex = JB::Exposure,  .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::J3S},
    {.row = JHostRow::P4,       .bkgIndex = JB::Exposure,  .variantWideRows = true, .plusDoubleRows = true,
                                .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::NewGeneration, .resizer = JS::J4,
                                .eightBitDots = true},
    {.row = JHostRow::P5,       .bkgIndex = JB::J5Pair,    .dcGroup = JD::Ped255, .rowRepair = JR::JP5,
                                .digitalGain = JG::WithVariant, .xcalPerRow = 24, .lastRowsRepeated = true,
                                .emulation = JE::NewGenerationHdRoi2, .resizer = JS::P5},
    {.row = JHostRow::J6,       .bkgIndex = JB::J6,        .dcGroup = JD::Ped192, .rowRepair = JR::J67,
                                .clockGain = JC::Above230MHz, .emulation = JE::NewGenerationHdRoi2},
    {.row = JHostRow::J7,       .bkgIndex = JB::Ratio,     .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::MemConfig2to4},
    {.row = JHostRow::P7,       .bkgIndex = JB::Exposure,  .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::MemConfig2to4},
    {.row = JHostRow::J8,       .bkgIndex = JB::Ratio,     .dcGroup = JD::Ped192, .clockGain = JC::Above230MHz,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::MemConfigBelow5},
    {.row = JHostRow::P8,       .bkgIndex = JB::Exposure,  .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::MemConfigBelow5},
    {.row = JHostRow::JZ10,     .dcGroup = JD::Ped192,     .clockGain = JC::Above230MHz, .digitalGain = JG::Never},
    {.row = JHostRow::Z9,       .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240, .digitalGain = JG::Never,
                                .xcalPerRow = 32, .emulation = JE::Always, .resizer = JS::Z9, .hDemosaic = true},
    {.row = JHostRow::Z4,       .bkgIndex = JB::Z4,        .variantWideRows = true, .dcGroup = JD::Ped192,
                                .clockGain = JC::Above200MHz,
                                .plusRebuildDrop = true, .emulation = JE::NewGeneration, .resizer = JS::J4,
                                .hDemosaic = true},
    {.row = JHostRow::Z5P5,     .bkgIndex = JB::J5Pair,    .dcGroup = JD::Ped255, .rowRepair = JR::JP5,
                                .digitalGain = JG::WithVariant, .xcalPerRow = 24,
                                .emulation = JE::HdRoi2, .resizer = JS::P5, .hDemosaic = true},
    {.row = JHostRow::Z5,       .bkgIndex = JB::J5Pair,    .dcGroup = JD::Ped255, .rowRepair = JR::JP5,
                                .digitalGain = JG::WithVariant, .xcalPerRow = 24,
                                .emulation = JE::Always, .resizer = JS::Z5, .hDemosaic = true},
    {.row = JHostRow::Z10,      .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240,
                                .digitalGain = JG::FirmwareBelow171, .xcalPerRow = 28,
                                .emulation = JE::Always, .resizer = JS::J10, .hDemosaic = true},
    {.row = JHostRow::Z10Fixed, .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240,
                                .digitalGain = JG::FirmwareBelow171, .xcalPerRow = 28,
                                .emulation = JE::Always, .resizer = JS::J10Fixed, .hDemosaic = true},
    {.row = JHostRow::Z7,       .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240,
                                .digitalGain = JG::FirmwareBelow171, .xcalPerRow = 16,
                                .emulation = JE::Always, .resizer = JS::Z7, .hDemosaic = true},
    {.row = JHostRow::Z8,       .bkgIndex = JB::Z4,        .dcGroup = JD::Ped192, .clockGain = JC::Above200MHz,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::MemConfigBelow5,
                                .hDemosaic = true},
    {.row = JHostRow::P4New,    .bkgIndex = JB::Z4,        .variantWideRows = true, .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::NewGeneration, .resizer = JS::J4,
                                .hDemosaic = true},
    {.row = JHostRow::TR7,      .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240,
                                .digitalGain = JG::FirmwareBelow171, .xcalPerRow = 16,
                                .emulation = JE::Always, .resizer = JS::TR7, .hDemosaic = true},
    {.row = JHostRow::TR9M,     .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240, .digitalGain = JG::Never,
                                .xcalPerRow = 32, .emulation = JE::Always, .hDemosaic = true},
    {.row = JHostRow::Z16,      .bkgIndex = JB::GainLevel, .dcGroup = JD::Ped240, .xcalPerRow = 28,
                                .emulation = JE::Always, .hDemosaic = true},
    {.row = JHostRow::J3SNew,   .bkgIndex = JB::Z4,        .dcGroup = JD::Ped192,
                                .plusRebuildDrop = true, .emulation = JE::Always, .resizer = JS::J3S,
                                .hDemosaic = true},
};
// clang-format on

}  // namespace models

// The rules of a jHost value; the rows are in the enumeration's order.
constexpr const JHostRules& JHostRulesOf(JHostRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kJHostRows[i < std::size(models::kJHostRows) ? i : 0];
}

constexpr bool JHostRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kJHostRows); ++i)
        if (models::kJHostRows[i].row != static_cast<JHostRow>(i)) return false;
    return std::size(models::kJHostRows) == kEnumCount<JHostRow>;
}
static_assert(JHostRowsInOrder(), "one rule per jHost value, in the enumeration's order");
