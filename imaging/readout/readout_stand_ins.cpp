// The read-outs and stages that are not built yet: each refuses the read and
// touches nothing (a stage's read-out releases the port lock it holds). A
// read-out or stage that gets built moves out of this file into its own.
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_variants.h"

QV_ERROR CameraReadDataP(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataKF(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataTRM(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataPCIX(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataD(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataQV3(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataQV3C(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR CameraReadDataOthers(const ReadOutContext&, const ReadOutArgs&) { return QV_ERR_NOT_SUPPORTED; }

QV_ERROR JCameraProcessedStage(const ReadOutContext&, const ReadOutArgs&, const JDecodedFrame&) {
    return QV_ERR_NOT_SUPPORTED;
}
QV_ERROR JHostPipelineStage(const ReadOutContext&, const ReadOutArgs&, const JDecodedFrame&) {
    return QV_ERR_NOT_SUPPORTED;
}
