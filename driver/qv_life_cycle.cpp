// The driver's life cycle: version, options before loading, loading and
// unloading, and the trace settings.
#include "Pixform.h"
#include "QvDriver.h"
#include "camera/zoom.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/qv_bodies.h"
#include "imaging/colour/degamma_table.h"

namespace {

constexpr uint32_t kDriverVersion = 0x0002000E;  // 2.14
constexpr uint32_t kInterfaceVersion = 1;
constexpr int kCalibrationZoomAlignment = 16;

}  // namespace

namespace api {

QV_ERROR GetVersion(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version != nullptr && second != nullptr) {
        *version = kDriverVersion;
        *second = 0;
    }
    if (third != nullptr) *third = 0;
    return QV_ERR_NONE;
}

QV_ERROR PreLoadDriver(uint32_t interfaceVersion, uint32_t calibrationMode) {
    if (interfaceVersion != kInterfaceVersion) return QV_ERR_BAD_ARGUMENT;
    g_bIsXCalibrate = static_cast<int>(calibrationMode);
    if (calibrationMode != 0) SetZoomAlignment(kCalibrationZoomAlignment);
    return QV_ERR_NONE;
}

QV_ERROR LoadDriver() {
    ImgLoadDriver();
    InitDegammaTable();
    return QV_ERR_NONE;
}

QV_ERROR UnloadDriver() {
    ImgUnloadDriver();
    return QV_ERR_NONE;
}

// A null path counts as an empty one: the trace then has no file to write to.
QV_ERROR EnableDiagnosticTrace(COrvCamera* camera, const char* path, uint32_t mode) {
    const char* text = path != nullptr ? path : "";
    g_Log.EnableTrace(text, static_cast<int>(mode));
    if (camera != nullptr) camera->EnableDiagnosticTrace(text, mode);
    return QV_ERR_NONE;
}

}  // namespace api
