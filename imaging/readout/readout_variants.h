// The frame read-out of each camera family, one free function each over the
// read-out context. The dispatch (readout_dispatch.h) picks one by the camera's
// read-out column of the model table and hands it the arguments its row names.
#pragma once

#include "QvTypes.h"
#include "imaging/readout/readout_context.h"

// The J family and every newer camera; the calibration acquisitions call it
// directly.
QV_ERROR CameraReadDataJ(const ReadOutContext& ctx, const ReadOutArgs& args);
// The P family of the old generation (the dispatch hands the new generation to
// the J read-out).
QV_ERROR CameraReadDataP(const ReadOutContext& ctx, const ReadOutArgs& args);
// The KF and BN cameras.
QV_ERROR CameraReadDataKF(const ReadOutContext& ctx, const ReadOutArgs& args);
// The TR-M cameras.
QV_ERROR CameraReadDataTRM(const ReadOutContext& ctx, const ReadOutArgs& args);
// The PCI-X cameras.
QV_ERROR CameraReadDataPCIX(const ReadOutContext& ctx, const ReadOutArgs& args);
// The D family behind frame grabbers; the address is a frame index.
QV_ERROR CameraReadDataD(const ReadOutContext& ctx, const ReadOutArgs& args);
// The QV3 before hardware revision 2, and from it on.
QV_ERROR CameraReadDataQV3(const ReadOutContext& ctx, const ReadOutArgs& args);
QV_ERROR CameraReadDataQV3C(const ReadOutContext& ctx, const ReadOutArgs& args);
// The other QV cameras, and every model code the table does not know.
QV_ERROR CameraReadDataOthers(const ReadOutContext& ctx, const ReadOutArgs& args);
