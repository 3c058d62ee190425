// How each model's step programs carry the ROI, keyed by the model table's
// stepRoi column. Going out, the application's ROI of a step becomes the sensor
// window (by the family's ratio, or by a window the resolution index chooses),
// and the camera's dark rows ride on its height; coming back, the camera's
// answer becomes the application's view again, from the application ROI the
// block carries when it carries one. Cameras with capability bit 9 skip these
// rows: their rule is the same for every model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// A resizer ratio a step's window converts by (camera/roi_ratio.h).
enum class StepRatio : uint8_t { None, Z9, Z5, J10, Z7, TR7, TR7M, J3S };
// A family of windows chosen by the resolution index (camera/roi_index.h).
enum class StepIndex : uint8_t { None, P5, Z5, J10 };
// When the read-back takes the application ROI the block carries.
enum class StepAppRoi : uint8_t {
    Never,      // the sensor window converted back, or the index's window
    WhenGiven,  // when its width and height are both given, else converted back
    Always,     // even a width or height of 0
};

struct StepRoiRule {
    StepRoi roi;
    StepRatio out = StepRatio::None;        // sensor window by this ratio (when no index chooses it)
    StepRatio back = StepRatio::None;       // application view by this ratio (when no index chooses it)
    StepIndex indexOut = StepIndex::None;   // an index above 1 chooses the sensor window
    StepIndex indexBack = StepIndex::None;  // an index above 1 chooses the application view
    bool indexWord = false;                 // the step carries the resolution index (camera step offset 52)
    bool darkRowsOut = false;               // the sensor height sent includes the dark rows
    bool darkRowsBack = false;              // the height read back loses the dark rows before anything else
    bool width1016 = false;                 // a width of 1016 goes out as the sensor's 1024
    bool j8Words = false;                   // output class, size selector and positions (camera step offsets 52, 56)
    bool aeWindowBack = false;  // an AE window read back without the application's is converted by the ratio
    StepAppRoi app = StepAppRoi::Never;
};

namespace models {

// clang-format off
inline constexpr StepRoiRule kStepRoiRules[] = {
    {.roi = StepRoi::None},
    {.roi = StepRoi::Z9,         .out = StepRatio::Z9,  .back = StepRatio::Z9,  .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::TR9M,       .out = StepRatio::Z9,                          .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::J4Class,    .width1016 = true},
    {.roi = StepRoi::P5,         .indexOut = StepIndex::P5, .indexBack = StepIndex::P5, .indexWord = true},
    {.roi = StepRoi::Z5,         .out = StepRatio::Z5,  .back = StepRatio::Z5,
                                 .indexOut = StepIndex::Z5, .indexBack = StepIndex::Z5, .indexWord = true,
                                 .aeWindowBack = true, .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::J10Indexed, .out = StepRatio::J10, .back = StepRatio::J10,
                                 .indexOut = StepIndex::J10, .indexBack = StepIndex::J10, .indexWord = true,
                                 .darkRowsOut = true, .darkRowsBack = true, .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::J10Plain,   .indexBack = StepIndex::J10, .indexWord = true,
                                 .darkRowsOut = true, .darkRowsBack = true, .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::Z7,         .out = StepRatio::Z7,  .back = StepRatio::Z7,  .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::J8,         .j8Words = true},
    {.roi = StepRoi::TR7,        .out = StepRatio::TR7, .back = StepRatio::TR7, .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::TR7M,       .out = StepRatio::TR7M, .back = StepRatio::TR7, .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::Plain,                                                     .app = StepAppRoi::WhenGiven},
    {.roi = StepRoi::J3S,        .out = StepRatio::J3S, .darkRowsOut = true,    .app = StepAppRoi::Always},
};
// clang-format on

}  // namespace models

// The rule of a stepRoi value; the rows are in the enumeration's order.
constexpr const StepRoiRule& StepRoiRuleOf(StepRoi roi) {
    const auto i = static_cast<size_t>(roi);
    return models::kStepRoiRules[i < std::size(models::kStepRoiRules) ? i : 0];
}

constexpr bool StepRoiRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kStepRoiRules); ++i)
        if (models::kStepRoiRules[i].roi != static_cast<StepRoi>(i)) return false;
    return std::size(models::kStepRoiRules) == kEnumCount<StepRoi>;
}
static_assert(StepRoiRowsInOrder(), "one rule per stepRoi value, in the enumeration's order");
