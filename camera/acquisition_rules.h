// Which acquisition rules a camera follows: the DAC re-adjustment before a
// recording starts, live streaming, the software trigger and the stop's
// extras. The rows are keyed by the camera's sensor line; the code switches on
// the answers.
#pragma once

#include <cstdint>

#include "camera/models/model_table.h"
#include "camera/models/model_traits.h"

// The DAC re-adjustment a recording start runs first.
enum class DacCheck : uint8_t { None, J3, J4, J5, P4, P5, D10, Qv3, Qv4, Qv57 };

namespace acquisition {

struct DacCheckRow {
    SensorLine line;
    Choice when;
    DacCheck check;
};

// The first row of the camera's line that applies wins; a line no row names
// checks nothing.
// clang-format off
inline constexpr DacCheckRow kDacCheckRows[] = {
    {SensorLine::J3,  Choice::Always,           DacCheck::J3},
    {SensorLine::P3,  Choice::Always,           DacCheck::J3},
    {SensorLine::J4,  Choice::Always,           DacCheck::J4},
    {SensorLine::J5,  Choice::Variant,          DacCheck::J5},
    {SensorLine::P4,  Choice::Always,           DacCheck::P4},
    {SensorLine::P5,  Choice::Variant,          DacCheck::P5},
    {SensorLine::Z10, Choice::Always,           DacCheck::D10},
    {SensorLine::Qv3, Choice::HwRevisionAbove1, DacCheck::Qv3},
    {SensorLine::Qv4, Choice::Always,           DacCheck::Qv4},
    {SensorLine::Qv5, Choice::Always,           DacCheck::Qv57},
    {SensorLine::Qv7, Choice::Always,           DacCheck::Qv57},
    {SensorLine::D3,  Choice::Always,           DacCheck::Qv57},
};
// clang-format on

constexpr DacCheck DacCheckOf(const CameraTraits& traits) {
    for (const DacCheckRow& row : kDacCheckRows)
        if (row.line == traits.line && Holds(row.when, traits.key)) return row.check;
    return DacCheck::None;
}

// Binary-protocol cameras: the J, P and Z groups (codes 9-11, 18-45).
constexpr bool IsBinaryProtocol(ModelGroup group) {
    return group == ModelGroup::J || group == ModelGroup::P || group == ModelGroup::Z;
}
constexpr bool IsTextProtocol(ModelGroup group) { return group == ModelGroup::KF || group == ModelGroup::BN; }
// The oldest cameras, the register-word families and code 0.
constexpr bool IsRegisterWordOrNone(ModelGroup group) {
    return group == ModelGroup::RegisterWord || group == ModelGroup::Other;
}

// Live streaming: the Z group from this firmware on, and the PCI-X cameras.
inline constexpr uint32_t kLiveFirstFirmware = 155;
constexpr bool CanStreamLive(const CameraTraits& traits, uint32_t firmware) {
    return (traits.group == ModelGroup::Z && firmware >= kLiveFirstFirmware) || traits.group == ModelGroup::PciX;
}

// The first QV cameras (and code 0) trigger, preview and read their memory
// back from this firmware on, and never the first QV3 hardware.
inline constexpr uint32_t kTriggerFirstFirmware = 10;
constexpr bool CanTrigger(const CameraTraits& traits, uint32_t firmware) {
    if (!traits.firstQv && traits.group != ModelGroup::Other) return true;
    return firmware >= kTriggerFirstFirmware && !traits.earlyQv3;
}

// The cameras that count their recorded frames (the port's total) report them
// from these firmware versions on.
inline constexpr uint32_t kTotalFramesFirmwareQv4 = 51;
inline constexpr uint32_t kTotalFramesFirmware = 74;
constexpr bool ReportsTotalFrames(const CameraTraits& traits, uint32_t firmware) {
    if (traits.line == SensorLine::Qv4) return firmware > kTotalFramesFirmwareQv4;
    return IsBinaryProtocol(traits.group) && firmware > kTotalFramesFirmware;
}

// P-group cameras of the old generation count their frames from the trigger
// frame and one more, and store them in the older frame format.
constexpr bool IsOldGenerationP(const CameraTraits& traits, bool newGen) {
    return traits.group == ModelGroup::P && !newGen;
}

}  // namespace acquisition
