// The 8-bit dark-column stage of the J read-out at pixel depth 8. The frame
// arrives in work buffer 0 as rows of width + dark-column bytes, after the
// camera's dark rows; the image leaves in work buffer 0, width bytes a row.
//
// A frame row: the left dark group is bytes 12, 13, 14, 15, 32 and 33, the
// image starts at byte 34 (32 in the plain path of cameras without the wider
// dark band), the right dark group is the row's last six bytes.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/dark_columns/dark_levels.h"

// The calibration frames' window (m_nCalRoiWidth, m_nCalRoiHeight).
struct CalibrationWindow {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The pedestal the later stages add back: 32 when the levels were kept for
// them, else 0. With the dark-column correction on and a read-out variant word
// above 1, the left and right levels of each row are kept (calibration
// applies, or background subtraction is on) or subtracted along the row from
// the image plus 32; otherwise the image is copied, its first and last two rows
// lowered by their left level. Nothing is done, with 0, when the frame or the
// image does not fit the work buffers.
uint32_t RemoveDarkColumns8Bit(const DarkColumnCamera& cam, std::span<uint8_t> work0, std::span<uint8_t> work1,
                               CalibrationWindow calibration, int width, int rows, const DarkLevelArrays& levels);
