// How the D-family read-out treats each line, keyed by the model table's dRead
// column: whether a transfer row may lead with dark columns, how the
// calibration banks of a frame are chosen, and how the sensor's shutter rows
// are repaired when a frame carries no dark columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// How the background bank, gain plane and current background of a frame are chosen.
enum class DIndexRule : uint8_t {
    None,
    GainPlusPixGain,  // bank: gain + 4 x pixel gain; gain plane: gain; current background 0
    OddEven,          // two banks a gain level: the odd exposure and the second of a pair add to it
};

// How the rows the shutter disturbs are repaired in a frame without dark columns.
enum class DRowRepair : uint8_t {
    None,
    D5OrW5,  // the D5 sensor's repair on hardware above kDRowRepairD5Hardware, else the W5 one
};
inline constexpr uint32_t kDRowRepairD5Hardware = 10;

struct DReadRules {
    DReadRow row;
    bool darkColumns = false;  // transfer rows may lead with the camera's dark columns
    DIndexRule indexRule = DIndexRule::None;
    DRowRepair rowRepair = DRowRepair::None;
};

namespace models {

// clang-format off
inline constexpr DReadRules kDReadRows[] = {
    {.row = DReadRow::None},
    {.row = DReadRow::D3, .indexRule = DIndexRule::OddEven},
    {.row = DReadRow::D,  .indexRule = DIndexRule::OddEven},
    {.row = DReadRow::D5, .darkColumns = true, .indexRule = DIndexRule::GainPlusPixGain,
                          .rowRepair = DRowRepair::D5OrW5},
};
// clang-format on

}  // namespace models

// The rules of a dRead value; the rows are in the enumeration's order.
constexpr const DReadRules& DReadRulesOf(DReadRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kDReadRows[i < std::size(models::kDReadRows) ? i : 0];
}

constexpr bool DReadRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kDReadRows); ++i)
        if (models::kDReadRows[i].row != static_cast<DReadRow>(i)) return false;
    return std::size(models::kDReadRows) == kEnumCount<DReadRow>;
}
static_assert(DReadRowsInOrder(), "one rule per dRead value, in the enumeration's order");
