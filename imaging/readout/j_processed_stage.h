// The J read-out's stage for frames the camera processed itself: the plan of
// what is cut out of the transfer (pure, over the camera view and the frame's
// settings) that JCameraProcessedStage (j_stages.h) carries out.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "imaging/readout/j_transfer_plan.h"

// How the image is taken out of the transfer.
enum class JProcessedKind : uint8_t { Copy, HdCopy, J4Super, J4Ex, J3S, Generic, J6 };

struct JProcessedPlan {
    JProcessedKind kind = JProcessedKind::Copy;
    uint32_t w = 0, h = 0;  // the image before binning
    uint32_t d = 0;         // pixel depth of the frame
    uint32_t p = 0;         // bytes a pixel: the image is w h p bytes
    bool preview = false;   // chroma-subsampled: converted over convW x convH first
    uint32_t convW = 0, convH = 0;
    int32_t extra = 0, x0 = 0, y0 = 0;  // the extraction's column offset, column skip and row offset
    uint32_t q = 0;                     // rows skipped by the HD-window copy
    uint32_t binned = 0;                // image bytes after binning
};

JProcessedPlan PlanJProcessed(const CameraView& cam, const _CAMERA_SETTINGS& fs, const JTransferPlan& plan);
