// The camera's resizer registers: the input size it scales from, found by one
// of two routes (the sensor window with the zoom route's margins, or the output
// window with the family's resizer margins), zoomed by the image zoom, and the
// four register values of a size.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/roi_geometry.h"

// Registers of the resizer.
constexpr uint32_t kRegResizeWidth = 688;
constexpr uint32_t kRegResizeLastRow = 692;
constexpr uint32_t kRegResizeColumnStep = 696;
constexpr uint32_t kRegResizeRowStep = 700;

// The zoomed resizer input of the camera's current settings; nothing when the
// zoom route finds the zoom at 100 %.
std::optional<roi::Size> ResizerInput(const CameraView& cam);

struct ResizeRegisterValues {
    uint32_t width, lastRow, columnStep, rowStep;
};
// The register values of a w x h input: the steps are 0x7FE00 / (side - 1). A
// side below 2 has no step: nothing is written for it.
std::optional<ResizeRegisterValues> ResizeRegistersOf(uint32_t width, uint32_t height);
