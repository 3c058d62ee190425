// The TR-mini read-out's transfer: its sizes, the rows it skips and how its
// samples arrive, pure over the camera view, the frame's settings and the read.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "imaging/readout/readout_context.h"

// Rows the camera sends ahead of the picture: none in calibration mode or on
// hardware that sends none.
uint32_t ComputeTRMSkipRows(bool calibrationMode, uint32_t hwVersion);

struct TrmPlan {
    uint32_t W = 0, H = 0;  // the region at full resolution
    uint32_t D = 0;         // dark columns a row
    uint32_t S = 0;         // rows skipped ahead of the picture
    uint32_t B = 10;        // bits a sample
    uint64_t E = 0;         // samples of the frame
    uint64_t b = 0;         // bytes of the frame
    uint64_t L = 0;         // bytes transferred
    uint64_t request = 0;   // bytes asked of the port
    bool pipeline = false, chroma = false, leadingBlock = false, undecoded = false, rawPlayer = false,
         flashPlayer = false, trmh = false, eightBit = false, headerOnly = false;
};

TrmPlan PlanTrmTransfer(const CameraView& cam, const _CAMERA_FILE& frame, const ReadOutOptions& options,
                        int32_t flags);

// Bytes an undecoded read of the frame transfers (the download slot's size).
uint32_t TrmUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);
