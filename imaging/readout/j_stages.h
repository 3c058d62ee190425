// The stages of the J-family read-out after the transfer and decoding: frames
// the camera processed itself are cut out and finished; all others (and every
// frame of the raw-file player) go through the host pipeline of calibration
// frames, dark level, background and gain, and image building. A stage runs
// while the read-out holds the port lock and returns the read's result.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/readout_context.h"

// A J-family frame after the transfer and decoding.
struct JDecodedFrame {
    JTransferPlan plan;
    uint32_t bytesRead = 0;  // as the port reported them (0: not reported); the rest was zero-filled
    uint32_t buffer = 0;     // the work buffer that holds the frame: samples, pixels, or the transfer
    bool jpeg = false;       // decoded from a JPEG frame into pixels of jpegWidth x jpegHeight
    uint32_t jpegWidth = 0, jpegHeight = 0;
    // Bits of each decoded sample: the transfer's, or those the decoder brought
    // them to (narrowed to the frame's depth, or JPEG bytes widened to it).
    uint32_t bits = 0;
};

// Bytes of the finished image the caller's buffer holds: the frame's format
// over its zoomed region. No stage writes more into the caller's buffer.
uint64_t CallerImageBytes(const _CAMERA_SETTINGS& fs);

QV_ERROR JCameraProcessedStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& frame);
QV_ERROR JHostPipelineStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& frame);
