// How each line measures its background bank, keyed by the model table's
// bkgPlan column: the sample depth the calibration records at, and the numbers
// of the plans that two lines share with numbers of their own (periods,
// exposure, gain levels, how a frame's address is found). The steps themselves
// are built in calibration/background_plan.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// Where a frame of the recording lies in camera memory.
enum class BkgFrameAddress : uint8_t {
    Index,             // the read-out takes the frame index
    FrameBytes,        // index x the bytes of a frame with its dark rows and columns at the pixel depth
    RoiPixels,         // index x the bytes of the settings' pixel count at the pixel depth
    RoiPixelsAndDark,  // as RoiPixels with the dark columns of every row
    AddressList,       // the camera's address list of the recording
};

struct BackgroundPlanRules {
    BackgroundPlan plan;
    // Bits per sample the calibration records at: 8 is the 8-bit image format,
    // more the 16-bit one; 0 takes the sensor's bits (the old-generation J4
    // sensor delivers 8).
    uint8_t depth = 10;
    BkgFrameAddress address = BkgFrameAddress::FrameBytes;
    // The gain-step plans: the period of each of the two steps and the
    // exposure (0: the settings' own), each with its second-bank value (0: the
    // same as the first bank's), the gain levels stepped through and whether
    // the steps are taken again with the exposure-mode bit.
    uint32_t periodUs[2] = {};
    uint32_t bank2PeriodUs[2] = {};
    uint32_t exposureUs = 0;
    uint32_t bank2ExposureUs = 0;
    uint8_t gainLevels = 0;
    bool exposureModePass = false;
};

namespace models {

// clang-format off
inline constexpr BackgroundPlanRules kBackgroundPlanRows[] = {
    {.plan = BackgroundPlan::None,            .depth = 8},
    {.plan = BackgroundPlan::Qv3GainSteps,    .address = BkgFrameAddress::Index},
    {.plan = BackgroundPlan::Qv4,             .depth = 8, .address = BkgFrameAddress::Index},
    {.plan = BackgroundPlan::J4Periods,       .depth = 0},
    {.plan = BackgroundPlan::J4Bands,         .depth = 0},
    {.plan = BackgroundPlan::J6Windows,       .depth = 12},
    {.plan = BackgroundPlan::J3GainSteps,     .address = BkgFrameAddress::RoiPixels,
     .periodUs = {2000, 1000}, .bank2PeriodUs = {1000, 500}, .exposureUs = 900, .bank2ExposureUs = 450,
     .gainLevels = 4},
    {.plan = BackgroundPlan::J5GainSteps,     .address = BkgFrameAddress::RoiPixelsAndDark,
     .periodUs = {5000, 2000}, .bank2PeriodUs = {2500, 1001}, .exposureUs = 5,
     .gainLevels = 3},
    {.plan = BackgroundPlan::J5ClockSpeeds},
    {.plan = BackgroundPlan::P3Pairs},
    {.plan = BackgroundPlan::P5Periods},
    {.plan = BackgroundPlan::CurrentSettings},
    {.plan = BackgroundPlan::Z4Bands},
    {.plan = BackgroundPlan::P4Steps},
    {.plan = BackgroundPlan::P4Periods,       .address = BkgFrameAddress::AddressList},
    {.plan = BackgroundPlan::P3GainSteps,     .address = BkgFrameAddress::AddressList,
     .periodUs = {2000, 1000}, .exposureUs = 900,
     .gainLevels = 4, .exposureModePass = true},
    {.plan = BackgroundPlan::P5GainSteps,     .address = BkgFrameAddress::AddressList,
     .periodUs = {5000, 2000}, .gainLevels = 3},
    {.plan = BackgroundPlan::Qv5,             .depth = 8, .address = BkgFrameAddress::Index,
     .periodUs = {40000, 1250}, .exposureUs = 100},
    {.plan = BackgroundPlan::Qv7,             .depth = 8, .address = BkgFrameAddress::Index,
     .periodUs = {40000, 1350}, .exposureUs = 100},
    {.plan = BackgroundPlan::Qv6,             .depth = 8, .address = BkgFrameAddress::Index},
    {.plan = BackgroundPlan::D3,              .depth = 8, .address = BkgFrameAddress::Index},
    {.plan = BackgroundPlan::D5,              .depth = 8, .address = BkgFrameAddress::Index},
    {.plan = BackgroundPlan::PciX,            .address = BkgFrameAddress::Index},
};
// clang-format on

}  // namespace models

// The rules of a bkgPlan value; the rows are in the enumeration's order.
constexpr const BackgroundPlanRules& BackgroundPlanRulesOf(BackgroundPlan plan) {
    const auto i = static_cast<size_t>(plan);
    return models::kBackgroundPlanRows[i < std::size(models::kBackgroundPlanRows) ? i : 0];
}

constexpr bool BackgroundPlanRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kBackgroundPlanRows); ++i)
        if (models::kBackgroundPlanRows[i].plan != static_cast<BackgroundPlan>(i)) return false;
    return std::size(models::kBackgroundPlanRows) == kEnumCount<BackgroundPlan>;
}
static_assert(BackgroundPlanRowsInOrder(), "one rule per bkgPlan value, in the enumeration's order");
