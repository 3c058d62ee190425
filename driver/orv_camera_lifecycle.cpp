// Opening, attaching and closing a camera (the camera side of QvOpenCamera,
// QvAttach and QvCloseCamera).
#include "driver/orv_camera.h"

// Opening a real camera is not available yet: every open is refused.
QV_ERROR COrvCamera::Open(_QV_ENUMITEMEX*, CXPort*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::Attach() { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::Close() { return QV_ERR_NONE; }
void COrvCamera::EnableDiagnosticTrace(const char*, uint32_t) {}
