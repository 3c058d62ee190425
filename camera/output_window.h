// The output window words of a settings record: which part of its output the
// camera's JPEG encoder or TR-mini resizer keeps.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// Writes S's words 896 (left offset), 900 (top offset; right margin on the TR
// mini models), 904 (width), 908 (height) and 972 (TR mini models: bottom and
// top margins) for the binned ROI size W x H. Models outside the TR mini group
// write only with S's JPEG mode on.
void ComputeJpegSize(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t W, uint32_t H);
