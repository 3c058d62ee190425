// The finishing of a frame that a read-out has brought to the output image:
// noise filter, sharpening, colour adjustment under a colour matrix, rotation,
// flip and mirror, and the camera's lookup table, each as the settings ask.
// Shared by the read-outs that deliver a converted image and then finish it
// with the image library and the driver's filters.
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "imaging/readout/readout_host.h"

// Angles of QVP_ROT_ANGLE 0 to 4, in degrees; the image library turns by the
// quarter turns and leaves 0 and 360 as they are.
constexpr int32_t kRotationDegrees[] = {0, 90, 180, 270, 360};

// Bytes per pixel of an output image of `depth` bits (QVP_PIX_DEPTH): 1 up to
// 8, 2 up to 16, 3 up to 24, 4 at 32, 6 for anything else.
uint32_t FinishingPixelBytes(uint32_t depth);

// The 16.16 identity colour matrix (row-major, 3 x 3): the colour adjustment
// under it changes nothing.
extern const uint32_t kIdentityColourMatrix[9];

// Finishes the w x h image of `depth` bits per pixel in `image` in place, under
// the settings s and the 3 x 3 16.16 colour matrix `matrix`:
// 1. QVP_DYNAMIC_NR: the range filter (radius 2) into `work`, else a copy there;
// 2. QVP_SHARPEN: sharpening from `work` back into `image`, else a copy back;
// 3. the colour adjustment (gammas, brightness, contrast, hue, saturation);
// 4. QVP_ROT_ANGLE: a copy to `work`, turned back into `image`;
// 5. QVP_FLIP: mirror (bit 0) and flip (bit 1) in place, on the turned image;
// 6. QVP_LUT with QVP_EXP_MODE at most 1: the camera's lookup table.
// `work` holds at least w x h x FinishingPixelBytes(depth) bytes.
void FinishImage(ReadOutHost& host, const _CAMERA_SETTINGS& s, uint8_t* image, uint32_t w, uint32_t h,
                 uint32_t depth, const uint32_t* matrix, std::span<uint8_t> work);
