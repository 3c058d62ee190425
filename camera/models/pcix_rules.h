// How the PCI-X read-out treats each board, keyed by the model table's pciX
// column: the dark bytes that lead every transfer row (which the board's
// hardware date code changes), the dark samples a row the X-calibration keeps
// and where they are, and the dark samples that lead a row of the polynomial
// response planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// Hardware versions of the PCI-X boards are date codes whose hexadecimal
// digits read year, month and day.
inline constexpr uint32_t kPciXSecondBoard = 538315010;  // 2016-09-02: twice the leading dark bytes
inline constexpr uint32_t kPciXThirdBoard = 538378528;   // 2017-01-20: no leading dark bytes

struct PciXRules {
    PciXRow row;
    uint32_t skipOld = 0;     // leading dark bytes of a transfer row before the second board
    uint32_t skipMid = 0;     // the same from the second board up to the third
    uint32_t xcalCount = 0;   // dark samples of each group the X-calibration keeps of a row
    uint32_t xcalOffset = 0;  // where the second group starts (after the picture before the second board)
    uint32_t planeDarks = 0;  // dark samples that lead each row of the polynomial planes
};

namespace models {

// clang-format off
inline constexpr PciXRules kPciXRows[] = {
    {.row = PciXRow::None},
    {.row = PciXRow::W7,  .skipOld = 8,  .skipMid = 16, .xcalCount = 8,  .xcalOffset = 8,  .planeDarks = 16},
    {.row = PciXRow::W14, .skipOld = 16, .skipMid = 32, .xcalCount = 14, .xcalOffset = 18, .planeDarks = 32},
};
// clang-format on

}  // namespace models

// The rules of a pciX value; the rows are in the enumeration's order.
constexpr const PciXRules& PciXRulesOf(PciXRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kPciXRows[i < std::size(models::kPciXRows) ? i : 0];
}

constexpr bool PciXRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kPciXRows); ++i)
        if (models::kPciXRows[i].row != static_cast<PciXRow>(i)) return false;
    return std::size(models::kPciXRows) == kEnumCount<PciXRow>;
}
static_assert(PciXRowsInOrder(), "one rule per pciX value, in the enumeration's order");
