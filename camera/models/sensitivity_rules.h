// How each model measures its pixel sensitivity under a flat field, keyed by
// the model table's sensitivity column: the levels it records (the plan), the
// sample format the run switches to, whether the period is first widened past
// the read-out, the progress total the run reports, and how its averages are
// turned into gains (histogram bins, valid window, columns left out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// The levels a run records; what each records is the plan's business
// (calibration/sensitivity_correction.cpp).
enum class SensitivityPlan : uint8_t {
    None,            // nothing recorded; the gains are saved as they are
    Qv3,             // slot g at the current period, then slot g + 4 just past the read-out
    Qv4,             // single recordings, a burst, a burst at 200 us
    Qv5,             // single recordings, a burst just past the read-out
    Qv6,             // a burst at 1.5 read-outs, a burst just past the read-out
    D3,              // slots 2g and 2g + 1, the second at a period just past the exposure
    D5,              // slot g with the current settings
    Text,            // slot 0 in raw mode, then the memory erased
    TwoPeriods,      // two periods at a fixed exposure, then the ratio step
    TwoPeriodsDacs,  // two periods per gain level, DACs rewritten, then the ratio step
    J5Clocks,        // two periods of the J5 table of the clock speed
    P3Tables,        // two entries of the P3 tables
    P5Tables,        // two entries of the P5 table of the master clock
    J6,              // the three steps of the current window, with the shutter-line repair
    PciX,            // slot g at the current pixel depth
};

// The sample format the run writes into the settings.
enum class SensitivityFormat : uint8_t {
    Bytes,   // format 0, 8-bit samples
    Ten,     // format 1, 10-bit samples
    Twelve,  // format 1, 12-bit samples
    Kept,    // the format and depth stay the user's
};

// Averages of 12-bit levels are measured over 4096 bins and are valid from 40
// to 3960; the others over 1024 bins, valid from 10 to 990. Outside the window
// a pixel is dead or saturated and keeps the neutral gain.
struct SensitivityLevels {
    uint32_t bins;
    uint32_t validLow, validHigh;
};
inline constexpr SensitivityLevels kTenBitLevels = {.bins = 1024, .validLow = 10, .validHigh = 990};
inline constexpr SensitivityLevels kTwelveBitLevels = {.bins = 4096, .validLow = 40, .validHigh = 3960};

struct SensitivityRules {
    SensitivityRow row;
    SensitivityPlan plan = SensitivityPlan::None;
    uint32_t progressTotal = 35;
    SensitivityFormat format = SensitivityFormat::Ten;
    // The period becomes three read-outs plus the exposure before any level,
    // so that the read-out never overlaps the exposure.
    bool widenPeriod = true;
    bool oneLevel = false;    // the plan records its first level only
    bool eraseFirst = false;  // the camera memory is erased (and left to settle) first
    SensitivityLevels levels = kTenBitLevels;
    uint32_t excludedColumns = 0;  // last columns of each row left out of the levels, neutral gains
    bool equaliseHonoured = true;  // the equalise request may level all four Bayer sites
};

// Pause after the memory erase at the start of a run.
inline constexpr uint32_t kSensitivityEraseSettleMs = 200;
// Columns at the end of each row of the first QV3 boards that carry no image.
inline constexpr uint32_t kQv3SingleDeadColumns = 20;

namespace models {

using SV = SensitivityRow;
using SP = SensitivityPlan;
using SF = SensitivityFormat;

// clang-format off
inline constexpr SensitivityRules kSensitivityRows[] = {
    {.row = SV::Qv0,       .format = SF::Bytes},
    {.row = SV::Qv3Single, .plan = SP::Qv3,  .progressTotal = 19, .widenPeriod = false, .oneLevel = true,
                           .excludedColumns = kQv3SingleDeadColumns, .equaliseHonoured = false},
    {.row = SV::Qv3,       .plan = SP::Qv3},
    {.row = SV::Qv4,       .plan = SP::Qv4,  .progressTotal = 51, .format = SF::Bytes},
    {.row = SV::Qv5,       .plan = SP::Qv5,  .format = SF::Bytes},
    {.row = SV::Qv6,       .plan = SP::Qv6,  .progressTotal = 64, .format = SF::Bytes, .widenPeriod = false},
    {.row = SV::D3,        .plan = SP::D3,   .format = SF::Bytes, .widenPeriod = false},
    {.row = SV::D5,        .plan = SP::D5,   .progressTotal = 64, .format = SF::Bytes, .widenPeriod = false},
    {.row = SV::Text,      .plan = SP::Text, .progressTotal = 64, .format = SF::Bytes, .eraseFirst = true},
    {.row = SV::J3,        .plan = SP::TwoPeriods, .progressTotal = 67, .widenPeriod = false},
    {.row = SV::Deep,      .progressTotal = 67},
    {.row = SV::Deep8,     .progressTotal = 67, .format = SF::Bytes},
    {.row = SV::J5,        .plan = SP::TwoPeriodsDacs, .progressTotal = 67, .widenPeriod = false},
    {.row = SV::J5Clocks,  .plan = SP::J5Clocks, .progressTotal = 67, .widenPeriod = false},
    {.row = SV::P3,        .plan = SP::TwoPeriods, .progressTotal = 67},
    {.row = SV::P3Tables,  .plan = SP::P3Tables, .progressTotal = 67},
    {.row = SV::P5,        .plan = SP::TwoPeriodsDacs, .progressTotal = 67, .widenPeriod = false},
    {.row = SV::P5Tables,  .plan = SP::P5Tables, .progressTotal = 67, .widenPeriod = false},
    {.row = SV::Z5,        .progressTotal = 67},
    {.row = SV::Z5Tables,  .plan = SP::P5Tables, .progressTotal = 67},
    {.row = SV::J6,        .plan = SP::J6, .progressTotal = 99, .format = SF::Twelve, .widenPeriod = false,
                           .levels = kTwelveBitLevels, .equaliseHonoured = false},
    {.row = SV::PciX,      .plan = SP::PciX, .progressTotal = 67, .format = SF::Kept, .widenPeriod = false},
};
// clang-format on

}  // namespace models

// The rules of a sensitivity value; the rows are in the enumeration's order.
constexpr const SensitivityRules& SensitivityRulesOf(SensitivityRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kSensitivityRows[i < std::size(models::kSensitivityRows) ? i : 0];
}

constexpr bool SensitivityRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kSensitivityRows); ++i)
        if (models::kSensitivityRows[i].row != static_cast<SensitivityRow>(i)) return false;
    return std::size(models::kSensitivityRows) == kEnumCount<SensitivityRow>;
}
static_assert(SensitivityRowsInOrder(), "one rule per sensitivity value, in the enumeration's order");
