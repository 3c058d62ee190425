// The last steps of the J-family host pipeline: the plus-mode rebuild, the
// packed raw output, the resizer emulation of the players, and the image
// build into the caller's buffer. The output is planned, and the caller's
// buffer and the work buffers checked against it, before anything is written.
//
// Legend: W x H the working geometry, w x h the output image, p its bytes per
// pixel, d its bits per pixel.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/readout_context.h"

struct JOutput {
    uint32_t w = 0, h = 0;  // output image
    uint32_t p = 1;         // bytes per pixel
    uint32_t d = 8;         // bits per pixel
    uint32_t start = 0;     // first column of the output in the built image
    bool matching = false;  // the output format is the camera's own: filters, tone and lookup table apply
};

// The output of a frame, before any write. Pure.
JOutput PlanJOutput(const ReadOutContext& ctx, const JHostFrame& frame);
// Builds the image into the caller's buffer (args.buffer); the caller's
// file is only read.
QV_ERROR JOutputStage(const ReadOutContext& ctx, const ReadOutArgs& args, JHostFrame& frame);
