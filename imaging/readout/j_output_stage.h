// The last steps of the J-family host pipeline: the plus-mode completion, the
// packed raw output, the resizer emulation of the players, and the image
// build into the caller's buffer. The output is planned, and the caller's
// buffer and the work buffers checked against it, before anything is written.
//
// Legend: W x H the working geometry, w x h the output image, p its bytes per
// pixel, d its bits per pixel.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/readout_context.h"

// What the output stage makes of a frame.
enum class JOutputKind : uint8_t {
    PackedRaw,         // an undecoded read on the flash-file player: the corrected samples packed
    CalibrationFrame,  // the J6 during a calibration: the whole transferred frame
    ResizerEmulation,  // a player frame built at sensor size and brought to its region as the camera would
    Standard,          // converted, cropped and binned in one pass, then filtered
};

struct JOutput {
    JOutputKind kind = JOutputKind::Standard;
    uint32_t w = 0, h = 0;     // output image
    uint32_t p = 1;            // bytes per pixel the stage works at
    uint32_t d = 8;            // bits per pixel the stage works at
    OutputPixels pixels{};     // the format it converts into, and how the caller receives the image
    uint32_t start = 0;        // first column of the output in the built image
    bool matching = false;     // the output format is the camera's own: filters, tone and lookup table apply
    uint32_t sourceWidth = 0;  // W of the conversion (the dark columns too during a background acquisition)
    bool plus = false;         // the camera delivered half the rows: the stage completes them
    bool orient = false;       // rotation and flip apply
    int32_t pixelGain = 0;     // the image library's gain mode
    int32_t demosaic = 0;      // the image library's demosaic code
    uint64_t bytes = 0;        // bytes written into the caller's buffer
};

// Bytes of a pixel of d bits as the caller receives it, and the most any
// step of the image library writes for it in the frame's format; bytes of a
// working sample of B bits.
uint32_t JOutputPixelBytes(uint32_t d);
uint64_t JLargestPixelBytes(uint32_t d, uint32_t format);
uint32_t JSampleBytes(uint32_t B);

// The output of a frame, before any write. Pure.
JOutput PlanJOutput(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan,
                    const JHostFrame& frame);

// The caller's buffer and the work buffers against the planned output:
// QV_ERR_NONE, or what the read answers without writing anything
// (QV_ERR_BUFFER_TOO_SMALL for a zoomed region the output exceeds;
// QV_ERR_FAILED, or QV_ERR_BAD_STORED_DATA on a player, otherwise).
QV_ERROR CheckJOutput(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan,
                      const JHostFrame& frame, const JOutput& o);

// Builds the image into the caller's buffer (args.buffer) after the checks
// above; the caller's file is only read. A 32-bit output is built, filtered,
// coloured and turned as the 24-bit image in a work buffer and delivered last.
QV_ERROR JOutputStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan, JHostFrame& frame);

// The steps of the output stage that have a file of their own.

// Whether a player frame is brought to its region as the camera's resizer
// would (the calibration is not kept in the camera).
bool EmulatesResizer(const ReadOutContext& ctx, const JTransferPlan& plan);
// The work-buffer bytes the emulation needs, by buffer (0 when it fits any).
struct JEmulationNeeds {
    uint64_t work1 = 0, work2 = 0;
};
JEmulationNeeds ResizerEmulationNeeds(const ReadOutContext& ctx, const JTransferPlan& plan, const JHostFrame& frame,
                                      const JOutput& o);
// The build at sensor size, the resize and extraction of the line, and the
// binning into the caller's buffer. The binning and region it changes for the
// build are the frame's copy in `frame`, never the caller's record.
void EmulateResizer(const ReadOutContext& ctx, const JTransferPlan& plan, JHostFrame& frame, const JOutput& o,
                    uint8_t* out);
