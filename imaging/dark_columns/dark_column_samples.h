// The dark samples of the last frame, as the application asks for them: the
// read-outs leave 32 samples per row in the X-calibration buffer, rows back to
// back; they go to the application's buffer at its pixel depth.
#pragma once

#include <cstdint>
#include <span>

#include "QvTypes.h"
#include "camera/camera_view.h"

// QV_ERR_NOT_SUPPORTED without the X-calibration buffer (the buffer
// untouched). A camera that delivers processed images has no dark samples: the
// whole buffer becomes 0. Otherwise as many whole rows as the buffer, the ROI
// height and the X-calibration buffer hold, at 1 byte (8-bit depth, shifted
// by the pixel gain), 2 (the sample), 3 (the 8-bit value three times) or 6
// (the sample three times) bytes a sample; on an unturned sensor the rows
// delivered come in reverse order. QV_ERR_NONE.
QV_ERROR ReadDarkColumns(const CameraView& cam, std::span<const uint16_t> xcal, uint8_t* buffer, uint32_t size);
