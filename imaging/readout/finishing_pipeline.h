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

// The image library keeps 32-bit pixels as three 16-bit words, wider than the
// caller's XRGB32 pixel of 4 bytes: an image of that depth cannot be coloured,
// turned or flipped in the caller's buffer.
inline bool FinishableInCallerPixels(uint32_t depth) { return depth != 32; }

// The 16.16 identity colour matrix (row-major, 3 x 3): the colour adjustment
// under it changes nothing.
extern const uint32_t kIdentityColourMatrix[9];

// Which noise filter comes before the sharpening.
enum class FinishNoise : uint8_t {
    RangeFilter,  // QVP_DYNAMIC_NR: the range filter
    Gaussian,     // QVP_GAUSS_FLT: the 3 x 3 smoothing
    None,
};
// Which lookup table ends the finishing.
enum class FinishLut : uint8_t {
    Camera,  // the table over the finished output codes (ReadOutHost::ApplyLookupTable)
    Raw,     // the table as the raw read-outs apply it (ReadOutHost::ApplyLookupTableRaw)
    None,
};
// The steps a read-out's finishing takes; the defaults are the full list.
struct FinishingSteps {
    FinishNoise noise = FinishNoise::RangeFilter;
    // Noise filter, sharpening and colour adjustment only when the output is
    // natural for the sensor: a colour sensor's image above 16 bits per pixel,
    // a monochrome sensor's up to 16. Other outputs are only turned, flipped
    // and looked up.
    bool naturalOnly = false;
    bool colourSensor = false;  // what naturalOnly weighs the depth against
    FinishLut lut = FinishLut::Camera;
};

// Finishes the w x h image of `depth` bits per pixel in `image` in place, under
// the settings s and the 3 x 3 16.16 colour matrix `matrix`:
// 1. the noise filter of `steps` as the settings ask (the range filter with
//    radius 2, or the smoothing) into `work`, else a copy there;
// 2. QVP_SHARPEN: sharpening from `work` back into `image`, else a copy back;
// 3. the colour adjustment (gammas, brightness, contrast, hue, saturation);
// 4. QVP_ROT_ANGLE: a copy to `work`, turned back into `image`;
// 5. QVP_FLIP: mirror (bit 0) and flip (bit 1) in place, on the turned image;
// 6. QVP_LUT with QVP_EXP_MODE at most 1: the lookup table of `steps`.
// Steps 1 to 3 are left out for an output that is not natural when `steps`
// asks for natural outputs only.
// `work` holds at least w x h x FinishingPixelBytes(depth) bytes.
void FinishImage(ReadOutHost& host, const _CAMERA_SETTINGS& s, uint8_t* image, uint32_t w, uint32_t h,
                 uint32_t depth, const uint32_t* matrix, std::span<uint8_t> work, const FinishingSteps& steps = {});

// The output of `depth` bits per pixel is the sensor's natural one: colour
// above 16 bits, monochrome up to 16.
bool NaturalOutput(bool colourSensor, uint32_t depth);
