// Which acquisition rules a camera follows: the DAC re-adjustment before a
// recording starts, live streaming, the software trigger and the stop's
// extras. The rows name the models; the code switches on the answers.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/models/model_table.h"
#include "camera/models/model_traits.h"

// The DAC re-adjustment a recording start runs first.
enum class DacCheck : uint8_t { None, J3, J4, J5, P4, P5, D10, Qv3, Qv4, Qv57 };

namespace acquisition {

struct DacCheckRow {
    uint64_t models;
    std::optional<Choice> when;  // none: always
    DacCheck check;
};

// The first row that applies wins; a camera no row names checks nothing.
// clang-format off
inline constexpr DacCheckRow kDacCheckRows[] = {
    {Models({9}),                          Choice::SubModel0or3,   DacCheck::J3},
    {Models({9}),                          Choice::SubModel1or2,   DacCheck::J4},
    {Models({10, 22, 24}),                 std::nullopt,           DacCheck::J4},
    {Models({11}),                         Choice::Variant,        DacCheck::J5},
    {Models({18}),                         Choice::SubModelAbove2, DacCheck::P4},
    {Models({18}),                         std::nullopt,           DacCheck::J3},
    {Models({19, 23, 25, 28, 32, 33, 40}), std::nullopt,           DacCheck::P4},
    {Models({20, 29}),                     Choice::Variant,        DacCheck::P5},
    {Models({30, 36}),                     std::nullopt,           DacCheck::D10},
    {Models({1}),                          Choice::HwRevisionAbove1, DacCheck::Qv3},
    {Models({2}),                          std::nullopt,           DacCheck::Qv4},
    {Models({3, 5, 6}),                    std::nullopt,           DacCheck::Qv57},
};
// clang-format on

constexpr DacCheck DacCheckOf(const CameraTraitsKey& key) {
    for (const DacCheckRow& row : kDacCheckRows)
        if (IsOneOf(row.models, key.model) && (!row.when || Holds(*row.when, key))) return row.check;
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

// The first QV and D cameras (codes 0-5) trigger from this firmware on, and never the first QV3 hardware.
inline constexpr uint64_t kTriggerByFirmware = Models({0, 1, 2, 3, 4, 5});
inline constexpr uint32_t kTriggerFirstFirmware = 10;
constexpr bool CanTrigger(const CameraTraits& traits, uint32_t firmware) {
    if (!IsOneOf(kTriggerByFirmware, traits.key.model)) return true;
    return firmware >= kTriggerFirstFirmware && !traits.earlyQv3;
}

// Register-word cameras that also open and close a grab of the frame-grabber port.
inline constexpr uint64_t kGrabberRegisterWord = Models({6, 7, 8});

// P-group cameras of the old generation count their frames from the trigger
// frame and one more, and store them in the older frame format.
constexpr bool IsOldGenerationP(const CameraTraits& traits, bool newGen) {
    return traits.group == ModelGroup::P && !newGen;
}

}  // namespace acquisition
