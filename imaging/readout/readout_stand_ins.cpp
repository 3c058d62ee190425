// The read-outs that are not built yet: each refuses the read. A read-out that
// gets built moves out of this file into its own.
#include "imaging/readout/readout_variants.h"

QV_ERROR CameraReadDataJ(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataP(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataKF(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataTRM(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataPCIX(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataD(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataQV3(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataQV3C(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataOthers(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
