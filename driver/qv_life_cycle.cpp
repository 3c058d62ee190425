// The driver's life cycle: version, options before loading, loading and
// unloading, and the trace settings.
#include "Pixform.h"
#include "QvDriver.h"
#include "camera/zoom.h"
#include "driver/driver_log.h"
#include "driver/orv_camera.h"
#include "imaging/degamma_table.h"

namespace {

constexpr uint32_t kDriverVersion = 0x0002000E;  // 2.14
constexpr uint32_t kInterfaceVersion = 1;
constexpr int kCalibrationZoomAlignment = 16;

}  // namespace

QV_ERROR QvGetVersion(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version != nullptr && second != nullptr) {
        *version = kDriverVersion;
        *second = 0;
    }
    if (third != nullptr) *third = 0;
    return QV_ERR_NONE;
}

QV_ERROR QvPreLoadDriver(uint32_t interfaceVersion, uint32_t calibrationMode) {
    if (interfaceVersion != kInterfaceVersion) return QV_ERR_BAD_ARGUMENT;
    g_bIsXCalibrate = static_cast<int>(calibrationMode);
    if (calibrationMode != 0) SetZoomAlignment(kCalibrationZoomAlignment);
    return QV_ERR_NONE;
}

QV_ERROR QvLoadDriver(void) {
    ImgLoadDriver();
    InitDegammaTable();
    return QV_ERR_NONE;
}

QV_ERROR QvUnloadDriver(void) {
    ImgUnloadDriver();
    return QV_ERR_NONE;
}

// A null path counts as an empty one: the trace then has no file to write to.
QV_ERROR QvEnableDiagnosticTrace(QV_HANDLE hCamera, char* path, uint32_t mode) {
    const char* text = path != nullptr ? path : "";
    g_Log.EnableTrace(text, static_cast<int>(mode));
    auto* camera = static_cast<COrvCamera*>(hCamera);
    if (camera != nullptr) camera->EnableDiagnosticTrace(text, mode);
    g_Log.Trace(camera != nullptr ? camera->CameraId() : kNoCameraId, 0, "API: QvEnableDiagnosticTrace (%d)",
                static_cast<int>(mode));
    return QV_ERR_NONE;
}
