// Opening, attaching and closing a camera (the camera side of QvOpenCamera,
// QvAttach and QvCloseCamera), and the camera's share of the trace settings.
#include "driver/camera_object/orv_camera.h"
#include "driver/text_fields.h"
#include "driver/xport.h"
#include "platform/trace.h"

// Opening a real camera is not available yet: every open is refused.
QV_ERROR COrvCamera::Open(_QV_ENUMITEMEX*, CXPort*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::Attach() { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::Close() { return QV_ERR_NONE; }

void COrvCamera::EnableDiagnosticTrace(const char* path, uint32_t mode) {
    if (m_pPort == nullptr) return;
    // The plug-in takes a writable text; it gets a copy, and a missing path
    // reaches it as an empty one. Cut like the driver's own log path.
    char text[CXTrace::kPathBytes];
    CopyTextField(text, path ? path : "", sizeof text - 1);
    m_pPort->EnablePortLog(m_Id.m_nSerialNo, text, static_cast<int32_t>(mode));
}
