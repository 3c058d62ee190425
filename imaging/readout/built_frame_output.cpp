// Legend: W x R the built image, w x h the delivered region, b the binning
// code, p the library's bytes per pixel, q the caller's, d the bits per pixel.
#include "imaging/readout/built_frame_output.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Pixform.h"
#include "QvDriver.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/pipeline_extract.h"

namespace {

constexpr uint32_t kGreyByteDepth = 8, kGreyWordMaxDepth = 16, kColourByteDepth = 24;
constexpr uint32_t kGreyBytes = 1, kWordBytes = 2, kColourBytes = 3, kWideColourBytes = 6;
constexpr uint32_t kMirrorBit = 1, kFlipBit = 2;

// The image format whose samples lay out a library pixel of p bytes.
int32_t FormatOfPixel(uint32_t p) {
    switch (p) {
    case kGreyBytes: return IMG_FMT_MONO8;
    case kWordBytes: return IMG_FMT_MONO16;
    case kColourBytes: return IMG_FMT_BGR24;
    default: return IMG_FMT_BGR48;
    }
}

// A work buffer other than `a`.
uint32_t Other(uint32_t a) { return a == 0 ? 1 : 0; }

// The delivery of the built frame's pixels.
OutputPixels DeliveryOf(const BuiltFrame& built) {
    OutputPixels o;
    o.depth = built.depth;
    o.bytes = LibraryPixelBytes(built.depth);
    o.xrgb = built.xrgb;
    return o;
}

}  // namespace

uint32_t LibraryPixelBytes(uint32_t d) {
    if (d == kGreyByteDepth) return kGreyBytes;
    if (d == kColourByteDepth) return kColourBytes;
    if (d > kGreyWordMaxDepth) return kWideColourBytes;
    return kWordBytes;
}

QV_ERROR CheckBuiltFrame(const ReadOutContext& ctx, const _CAMERA_SETTINGS& frame, const BuiltFrame& built) {
    const uint32_t d = built.depth;
    // The finishing's pixels are the ones built (a 32-bit output is built at 24).
    if (FinishingPixelBytes(d) != LibraryPixelBytes(d)) return QV_ERR_NOT_SUPPORTED;
    const uint64_t factor = uint64_t{built.binning} + 1;
    if (built.W == 0 || built.R == 0 || built.regionWidth == 0 || uint64_t{built.x0} + built.regionWidth > built.W)
        return QV_ERR_FAILED;
    const uint64_t w = built.regionWidth / factor, h = built.R / factor;
    if (w == 0 || h == 0) return QV_ERR_FAILED;
    if (w * h * DeliveryOf(built).DeliveredBytes() > CallerImageBytes(frame)) return QV_ERR_BUFFER_TOO_SMALL;
    const uint64_t largest = uint64_t{built.W} * built.R * LibraryPixelBytes(d);
    for (const std::span<uint8_t>& work : ctx.work)
        if (work.size() < largest) return QV_ERR_FAILED;
    return QV_ERR_NONE;
}

void FinishBuiltFrame(const ReadOutContext& ctx, const BuiltFrame& built, const BuiltFrameFinish& finish,
                      uint8_t* out) {
    HIMG image = ctx.host->ImageHandle();
    const uint32_t p = LibraryPixelBytes(built.depth);
    const auto d = static_cast<int32_t>(built.depth);
    uint32_t at = built.buffer;

    // The region's columns, when the built image is wider.
    if (built.regionWidth < built.W) {
        const uint32_t to = Other(at);
        ExtractPipelineImageGeneric(ctx.work[at].data(), ctx.work[to].data(), static_cast<int32_t>(built.regionWidth),
                                    static_cast<int32_t>(built.R), FormatOfPixel(p),
                                    static_cast<int32_t>(built.W - built.regionWidth), static_cast<int32_t>(built.x0),
                                    0);
        at = to;
    }
    // Binned from the region's own width, so the rows do not shear.
    if (built.binning != 0) {
        const uint32_t to = Other(at);
        ImgBinning(image, static_cast<int32_t>(built.regionWidth), static_cast<int32_t>(built.R), d,
                   ctx.work[at].data(), ctx.work[to].data(), static_cast<int32_t>(built.binning));
        at = to;
    }
    const uint32_t w = built.regionWidth / (built.binning + 1), h = built.R / (built.binning + 1);
    const size_t bytes = size_t{w} * h * p;
    uint8_t* region = ctx.work[at].data();

    const uint32_t r = finish.rotation < std::size(g_anRotDeg) ? finish.rotation : 0;
    if (r != 0) {
        uint8_t* scratch = ctx.work[Other(at)].data();
        std::memcpy(scratch, region, bytes);
        ImgRotate(image, static_cast<int32_t>(w), static_cast<int32_t>(h), d, scratch, region, g_anRotDeg[r]);
    }
    const bool sideways = (r & 1) != 0;
    const uint32_t ow = sideways ? h : w, oh = sideways ? w : h;
    if (finish.flip != 0)
        ImgFlip(image, static_cast<int32_t>(ow), static_cast<int32_t>(oh), d, region,
                (finish.flip & kMirrorBit) != 0 ? 1 : 0, (finish.flip & kFlipBit) != 0 ? 1 : 0);
    if (finish.lookupTable != nullptr) finish.lookupTable(*ctx.host, region, ow, oh, built.depth);
    DeliverImage(DeliveryOf(built), region, out, uint64_t{w} * h);
}
