// The last steps of the read-outs that have the image library build the whole
// transferred frame (the PCI-X and D read-outs): the region cut out of the
// built image, binning, rotation, flip and mirror, the lookup table, and the
// delivery into the caller's buffer. The built image is full width and
// unbinned, so it never goes to the caller's buffer, which holds only the
// region: every step runs in the work buffers and only the finished region is
// written to the caller's.
//
// A 32-bit output is built as the 24-bit image and delivered into the caller's
// 4-byte pixels (OutputPixels, finishing_pipeline.h).
//
// Legend: W x R the built image, w x h the delivered region, b the binning
// code, p the library's bytes per pixel, q the caller's, d the bits per pixel.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/readout_context.h"

// Bytes of a pixel of d bits as the built frame holds it (the build, binning,
// rotation, flip and lookup table): 1 at 8, 3 at 24, three 16-bit words at the
// other depths above 16, else one 16-bit word. A 32-bit output is built at 24.
uint32_t LibraryPixelBytes(uint32_t d);

struct BuiltFrame {
    uint32_t buffer = 0;  // the work buffer holding the built image
    uint32_t W = 0, R = 0;
    uint32_t x0 = 0;           // the region's first column in the built image
    uint32_t regionWidth = 0;  // the region's columns in the built image (w x (b + 1))
    uint32_t binning = 0;      // b
    uint32_t depth = 8;        // d: the depth the build and every step work at (OutputPixels::depth)
    bool xrgb = false;         // delivered into 4-byte pixels (OutputPixels::xrgb)
};

// How the finishing orients and maps the region.
struct BuiltFrameFinish {
    uint32_t rotation = 0;  // index into g_anRotDeg; 0 turns nothing
    uint32_t flip = 0;      // bit 0 mirror, bit 1 flip
    // The camera's lookup table, applied to the w x h region of d bits; null: none.
    void (*lookupTable)(ReadOutHost& host, void* image, uint32_t w, uint32_t h, uint32_t d) = nullptr;
};

// The checks before anything is written: QV_ERR_NONE, QV_ERR_BUFFER_TOO_SMALL
// when the caller's buffer (CallerImageBytes of the frame's settings) cannot
// hold the region, QV_ERR_NOT_SUPPORTED for a depth whose pixels the library
// and the read-outs' finishing count differently, QV_ERR_FAILED when the region lies
// outside the built image or any step would not fit a work buffer.
QV_ERROR CheckBuiltFrame(const ReadOutContext& ctx, const _CAMERA_SETTINGS& frame, const BuiltFrame& built);

// Region, binning, orientation and lookup table in the work buffers, then the
// region into `out`, after CheckBuiltFrame passed. Every work buffer may be
// overwritten.
void FinishBuiltFrame(const ReadOutContext& ctx, const BuiltFrame& built, const BuiltFrameFinish& finish, uint8_t* out);
