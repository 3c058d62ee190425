// STAND-INS. The camera operations below are called by Open, Attach and the
// request queue and built elsewhere: until each one's own file lands, it
// answers here, with its final name and signature. A stand-in does nothing
// with the camera: it answers QV_ERR_NOT_SUPPORTED where the operation gives
// a result code, and leaves every output as it was otherwise. Delete each
// definition when the real one arrives.
#include "driver/camera_object/orv_camera.h"

// Calibration transfer to and from camera flash.
QV_ERROR COrvCamera::CopyFileFromFlash(QvProgressCallback, void*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::CopyFileToFlash(QvProgressCallback, void*) { return QV_ERR_NOT_SUPPORTED; }
