// The J read-out's stage for frames the camera processed itself: the plan of
// what is cut out of the transfer (pure, over the camera view and the frame's
// file) that JCameraProcessedStage (j_stages.h) carries out.
//
// Legend: w x h the image before binning, d its pixel depth, p its bytes a
// pixel (the image is w h p bytes); dx, dy, ox, oy the transfer plan's extra
// columns and rows and offsets; k the dark columns the camera left in a row.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "imaging/readout/j_transfer_plan.h"

// How the image is taken out of the transfer.
enum class JProcessedKind : uint8_t { Copy, HdCopy, J4Super, J4Ex, J3S, Generic, J6 };

struct JProcessedPlan {
    JProcessedKind kind = JProcessedKind::Copy;
    uint32_t w = 0, h = 0;  // the image before binning
    uint32_t d = 0;         // pixel depth of the frame
    uint32_t p = 0;         // bytes a pixel (FinishingPixelBytes of d): the image is w h p bytes
    bool preview = false;   // chroma-subsampled: converted over convW x convH first
    uint32_t convW = 0, convH = 0;
    // The extraction's arguments: the row's extra pixels, the column and row
    // the image starts at. J4Super and J3S work the column out themselves: for
    // them x0 is the dark columns they are given (J3S) or none.
    int32_t extra = 0, x0 = 0, y0 = 0;
    uint32_t q = 0;       // rows skipped by the HD-window copy
    uint32_t factor = 1;  // binning factor: QVP_BINNING + 1
    uint64_t Bytes() const { return uint64_t{w} * h * p; }
    uint64_t BinnedBytes() const { return uint64_t{w / factor} * (h / factor) * p; }
};

JProcessedPlan PlanJProcessed(const CameraView& cam, const _CAMERA_FILE& frame, const JTransferPlan& plan);

// Bins a w x h image the camera processed (MONO16 / BGR48 samples of `bits`
// bits, else bytes) into the caller's (w / (binning + 1)) x (h / (binning + 1))
// image of the frame's format through the image library.
void BinProcessedImage(HIMG image, const _CAMERA_SETTINGS& fs, int32_t demosaic, uint32_t bayer, uint32_t depth,
                       uint32_t w, uint32_t h, uint32_t bits, const uint8_t* from, uint8_t* to);
