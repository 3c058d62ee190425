// How the J read-out finishes a frame the camera processed itself, keyed by
// the model table's jProcessed and jHeaderRows columns: the dark columns the
// camera left in each row of the transfer, and how the rows that carried the
// camera's header are repaired. Conditions on the frame's own settings (native
// geometry, Super1024, HD ROI index, noise reduction) and on the current ones
// (IRIG, AE, zoom, plus) are tested by the stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// The dark columns per row the camera leaves in a processed frame, before the
// zoom scales them; the stage takes the counts of the ROI families
// (camera/roi_ratio.h) or kProcessedFixedDarkColumns.
enum class JDarkCount : uint8_t {
    None,     // no dark columns to skip
    J3S,      // the J3S family's count
    Z5,       // the Z5 family's count
    J10,      // the J10 family's count
    Z7,       // the Z7 family's count
    TR7,      // the TR7 family's count
    Z9,       // the Z9 family's count
    Fixed32,  // kProcessedFixedDarkColumns
};
inline constexpr uint32_t kProcessedFixedDarkColumns = 32;
// A frame at the sensor's native geometry carries this many dark columns in
// every row, whatever the model's own count.
inline constexpr uint32_t kProcessedNativeDarkColumns = 32;

struct JProcessedRules {
    JProcessedRow row;
    JDarkCount darkCount = JDarkCount::None;
};

struct JHeaderRules {
    JHeaderRows row;
    bool cascade = false;      // the header bytes move down row by row (at current zoom 100); else the row pairs
    bool hdRoiExempt = false;  // the cascade runs only with the current HD ROI index 2 or more
    bool extra = false;        // under the frame's noise reduction and a region left of column 100,
                               // 132 - ROIX more pixels of row 0 are repaired
    bool wholeRow = false;     // under the frame's noise reduction the whole of row 0 is repaired, with or
                               // without IRIG and AE
};
inline constexpr uint32_t kHeaderExtraColumnLimit = 100;  // regions from this column carry no extra pixels
inline constexpr uint32_t kHeaderExtraColumnEnd = 132;    // the extra pixels end at this sensor column

namespace models {

using JK = JDarkCount;

// clang-format off
inline constexpr JProcessedRules kJProcessedRows[] = {
    {.row = JProcessedRow::Copy},
    {.row = JProcessedRow::J4},
    {.row = JProcessedRow::J3Wide,        .darkCount = JK::J3S},
    {.row = JProcessedRow::P5},
    {.row = JProcessedRow::Z5P5},
    {.row = JProcessedRow::Z5,            .darkCount = JK::Z5},
    {.row = JProcessedRow::J10,           .darkCount = JK::J10},
    {.row = JProcessedRow::J10Window,     .darkCount = JK::J10},
    {.row = JProcessedRow::J10NativeOnly, .darkCount = JK::J10},
    {.row = JProcessedRow::Z7,            .darkCount = JK::Z7},
    {.row = JProcessedRow::TR7,           .darkCount = JK::TR7},
    {.row = JProcessedRow::Z9,            .darkCount = JK::Z9},
    {.row = JProcessedRow::Z9Fixed,       .darkCount = JK::Fixed32},
    {.row = JProcessedRow::Z16,           .darkCount = JK::Fixed32},
    {.row = JProcessedRow::J6},
    {.row = JProcessedRow::Hd},
};
inline constexpr JHeaderRules kJHeaderRows[] = {
    {.row = JHeaderRows::Pairs},
    {.row = JHeaderRows::Cascade,                 .cascade = true},
    {.row = JHeaderRows::CascadeHdRoiExempt,      .cascade = true, .hdRoiExempt = true},
    {.row = JHeaderRows::CascadeExtra,            .cascade = true, .extra = true},
    {.row = JHeaderRows::CascadeHdRoiExemptExtra, .cascade = true, .hdRoiExempt = true, .extra = true},
    {.row = JHeaderRows::CascadeWholeRow,         .cascade = true, .wholeRow = true},
};
// clang-format on

}  // namespace models

// The rules of a jProcessed value; the rows are in the enumeration's order.
constexpr const JProcessedRules& JProcessedRulesOf(JProcessedRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kJProcessedRows[i < std::size(models::kJProcessedRows) ? i : 0];
}

// The rules of a jHeaderRows value; the rows are in the enumeration's order.
constexpr const JHeaderRules& JHeaderRulesOf(JHeaderRows row) {
    const auto i = static_cast<size_t>(row);
    return models::kJHeaderRows[i < std::size(models::kJHeaderRows) ? i : 0];
}

constexpr bool JProcessedRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kJProcessedRows); ++i)
        if (models::kJProcessedRows[i].row != static_cast<JProcessedRow>(i)) return false;
    for (size_t i = 0; i < std::size(models::kJHeaderRows); ++i)
        if (models::kJHeaderRows[i].row != static_cast<JHeaderRows>(i)) return false;
    return std::size(models::kJProcessedRows) == kEnumCount<JProcessedRow> &&
           std::size(models::kJHeaderRows) == kEnumCount<JHeaderRows>;
}
static_assert(JProcessedRowsInOrder(), "one rule per jProcessed and jHeaderRows value, in the enumeration's order");
