/*
 * Chooses the pixel layout a frame is worked in, finishes the image in place and delivers it to
 * the caller's buffer. OutputPixelsOf separates the working depth from the delivered pixel, so
 * 4-byte output is processed as 24-bit colour and widened only by DeliverImage. FinishImage passes
 * the image through the work buffer and back: noise filter, sharpening, colour adjustment,
 * rotation, flip, then lookup table. Each step takes the previous one's result, so their order
 * matters.
 */
#include "imaging/readout/finishing_pipeline.h"

#include <cstring>
#include <iterator>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "camera/settings_read_rules.h"
#include "imagelib/image_bytes.h"
#include "imagelib/xrgb_pixels.h"

namespace {

constexpr int32_t kDenoiseRadius = 2;
constexpr uint32_t kMaxLutExpMode = 1;  // the lookup table is applied up to exposure mode 1
constexpr uint32_t kMirrorBit = 1, kFlipBit = 2;
constexpr uint32_t kFixedOne = 0x10000;     // 1.0 in 16.16
constexpr uint32_t kNaturalGreyDepth = 16;  // a monochrome sensor's outputs up to this depth are its own
constexpr uint32_t kColourBytesDepth = 24, kXrgbDepth = 32;
constexpr uint32_t kTenBitColourDepth = 30;  // three words of 10 bits

bool QuarterTurned(uint32_t rotation) { return rotation == 1 || rotation == 3; }

}  // namespace

const uint32_t kIdentityColourMatrix[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

// Depth 32 has to be tested before the fallback, which gives three 16-bit words to depths such as
// 30 and 48.
uint32_t FinishingPixelBytes(uint32_t depth) {
    if (depth <= 8) return 1;
    if (depth <= 16) return 2;
    if (depth <= 24) return 3;
    if (depth == kXrgbDepth) return static_cast<uint32_t>(pixform::kXrgbPixelBytes);
    return 6;
}

uint32_t OutputPixels::DeliveredBytes() const { return xrgb ? static_cast<uint32_t>(pixform::kXrgbPixelBytes) : bytes; }

// Depth 32 in a format that is not XRGB becomes 30, so its pixels count 6 bytes instead of 4.
OutputPixels OutputPixelsOf(uint32_t format, uint32_t depth) {
    OutputPixels o;
    if (pixform::IsXrgbFormat(format)) {
        o.format = IMG_FMT_BGR24;
        o.depth = kColourBytesDepth;
        o.xrgb = true;
    } else {
        o.format = format;
        o.depth = depth == kXrgbDepth ? kTenBitColourDepth : depth;
    }
    o.bytes = FinishingPixelBytes(o.depth);
    return o;
}

// For example, BGR24 at depth 32 works at 30 bits and needs 6 bytes against the format's 3, so it
// does not fit.
bool DeliveredPixelsFitFormat(uint32_t format, uint32_t depth) {
    return OutputPixelsOf(format, depth).DeliveredBytes() <= GetImageSizeBytes(format, 1);
}

void DeliverImage(const OutputPixels& o, const uint8_t* image, uint8_t* out, uint64_t pixels) {
    if (o.xrgb)
        pixform::BgrToXrgb(image, out, pixels);
    else
        std::memcpy(out, image, pixels * o.bytes);
}

bool NaturalOutput(bool colourSensor, uint32_t depth) {
    return colourSensor ? depth > kNaturalGreyDepth : depth <= kNaturalGreyDepth;
}

void FinishImage(ReadOutHost& host, const _CAMERA_SETTINGS& s, uint8_t* image, uint32_t w, uint32_t h, uint32_t depth,
                 const uint32_t* matrix, std::span<uint8_t> work, const FinishingSteps& steps) {
    const size_t bytes = size_t{w} * h * FinishingPixelBytes(depth);
    // An empty image or a work buffer that is too small skips every step and leaves the image as
    // it was.
    if (bytes == 0 || work.size() < bytes) return;
    const HIMG handle = host.ImageHandle();
    const auto W = static_cast<int32_t>(w), H = static_cast<int32_t>(h), D = static_cast<int32_t>(depth);

    // Only filtering and colour adjustment depend on this test; rotation, flip and lookup table
    // still follow when it fails.
    if (!steps.naturalOnly || NaturalOutput(steps.colourSensor, depth)) {
        if (steps.noise == FinishNoise::RangeFilter && s.nDynamicNr != 0) {
            Denoise(image, work.data(), W, H, kDenoiseRadius, static_cast<int32_t>(s.nDynamicNr), D);
        } else {
            std::memcpy(work.data(), image, bytes);
            // The smoothing leaves the outer rows and columns of its output
            // unwritten: they keep the copy's samples.
            if (steps.noise == FinishNoise::Gaussian && s.nGaussFlt != 0)
                ImgGaussian(handle, image, work.data(), W, H, D, static_cast<int32_t>(s.nGaussFlt));
        }
        // Both branches bring the result from work back into image, where the colour adjustment
        // expects it.
        if (s.nSharpen != 0)
            ImgSharpen(handle, W, H, D, work.data(), image, static_cast<int32_t>(s.nSharpen),
                       static_cast<int32_t>(s.nSharpenThr));
        else
            std::memcpy(image, work.data(), bytes);

        GBCHS(image, W, H, D, matrix, static_cast<int32_t>(GammaWordOf(s)), static_cast<int32_t>(GammaLevelWordOf(s)),
              static_cast<int32_t>(s.nBrightness), static_cast<int32_t>(s.nContrast), static_cast<int32_t>(s.nHue),
              static_cast<int32_t>(s.nSaturation), 0);
    }

    // An angle beyond the list turns nothing.
    const uint32_t rotation = s.nRotAngle < std::size(kRotationDegrees) ? s.nRotAngle : 0;
    if (rotation != 0) {
        // The rotation reads one buffer and writes another, so the source is copied out first.
        std::memcpy(work.data(), image, bytes);
        ImgRotate(handle, W, H, D, work.data(), image, kRotationDegrees[rotation]);
    }
    if (s.nFlip != 0) {
        // A quarter turn swaps the sides: a 640 x 480 image is flipped as 480 x 640.
        const bool turned = QuarterTurned(rotation);
        ImgFlip(handle, turned ? H : W, turned ? W : H, D, image, (s.nFlip & kMirrorBit) != 0 ? 1 : 0,
                (s.nFlip & kFlipBit) != 0 ? 1 : 0);
    }
    if (s.nLut == 0 || s.nExpMode > kMaxLutExpMode) return;
    switch (steps.lut) {
    case FinishLut::Camera: host.ApplyLookupTable(image, W, H, D); break;
    case FinishLut::Raw: host.ApplyLookupTableRaw(image, W, H, D); break;
    case FinishLut::None: break;
    }
}
