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

// The pixels a read-out builds and finishes an output in, by the frame's image
// format and depth. A 32-bit output (IMG_FMT_XRGB32, IMG_FMT_XRGB32B) is the
// 24-bit image of the same frame: converted, binned, resized, filtered,
// coloured, turned, flipped and looked up as B, G, R bytes in the work
// buffers, then delivered into the caller's 4-byte pixels, byte 0 as the
// caller had it, then R, G, B. A depth of 32 in any other format (the BGR48
// format that a depth of 32 selects) is three words of 10-bit channels, which
// the image library calls 30.
struct OutputPixels {
    uint32_t format = 0;  // the IMG_FMT_* code the conversion writes
    uint32_t depth = 8;   // bits per pixel every step works at
    uint32_t bytes = 1;   // bytes of a pixel of the work image (FinishingPixelBytes of the depth)
    bool xrgb = false;    // delivered into 4-byte pixels
    // Bytes of a pixel in the caller's buffer.
    uint32_t DeliveredBytes() const;
};
OutputPixels OutputPixelsOf(uint32_t format, uint32_t depth);
// Whether the pixels delivered at `depth` fit the bytes a pixel of `format`
// takes in the caller's image (QVP_FRAME_SIZE_IMG counts them by the format).
bool DeliveredPixelsFitFormat(uint32_t format, uint32_t depth);

// The finished image of `pixels` pixels of `o` into the caller's buffer: a
// 32-bit output into bytes 3, 2 and 1 of its pixels, any other copied whole.
// The two buffers do not overlap.
void DeliverImage(const OutputPixels& o, const uint8_t* image, uint8_t* out, uint64_t pixels);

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
void FinishImage(ReadOutHost& host, const _CAMERA_SETTINGS& s, uint8_t* image, uint32_t w, uint32_t h, uint32_t depth,
                 const uint32_t* matrix, std::span<uint8_t> work, const FinishingSteps& steps = {});

// The output of `depth` bits per pixel is the sensor's natural one: colour
// above 16 bits, monochrome up to 16.
bool NaturalOutput(bool colourSensor, uint32_t depth);
