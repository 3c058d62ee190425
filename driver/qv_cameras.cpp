// Enumeration, and the driver's side of opening and closing a camera: finding
// the camera, binding its plug-in, and keeping the camera listed as open (the
// finder's open list and the handle registry) from its open to its close.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "QvDriver.h"
#include "camera/models/interface_types.h"
#include "driver/camera_access.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_state.h"
#include "driver/plugin_choice.h"
#include "driver/plugin_names.h"
#include "driver/qv_bodies.h"
#include "driver/recording_path.h"
#include "driver/xport.h"

namespace {

constexpr uint32_t kRawOpenWithOwnIdentity = 1u << 24;  // QvOpenCamera: play with the recording's identity
constexpr uint32_t kSingleRecording = 0xFFFFFFFFu;      // PoEnumerate: the one recording the record names

QV_ERROR CloseIfOpen(COrvCamera& camera) {
    if (!IsCameraOpen(camera)) return QV_ERR_NONE;
    return camera.Close();
}

// Frees a closed camera: its binding first (PoLinkDeinit, then the plug-in is
// unloaded), then the camera object.
void FreeCamera(std::unique_ptr<COrvCamera> camera) { delete TakeBinding(*camera); }

// Opens the camera through the binding with its plug-in loaded. On success the
// camera owns the binding and is listed as open; on failure both are freed
// (the binding's destructor unloads the plug-in).
QV_ERROR OpenWithBinding(std::unique_lock<ReadersWriterLock>& driverState, std::unique_ptr<CXPort> port,
                         _QV_ENUMITEMEX& record, QV_HANDLE* phCamera) {
    std::unique_ptr<COrvCamera> camera(new (std::nothrow) COrvCamera());
    if (!camera) return QV_ERR_NO_RESOURCES;
    const QV_ERROR result = camera->Open(&record, port.get());
    if (result != QV_ERR_NONE) {
        camera.reset();  // the camera first: it may still refer to its binding
        return result;
    }
    port.release();  // now the camera's m_pPort
    return api::AdmitOpenCamera(driverState, std::move(camera), record, phCamera);
}

// The camera's threads call the application while holding the camera as a
// public call does: a callback that closes its own camera is refused instead
// of waiting for itself, and a camera being closed calls back no more.
bool HoldForCallback(COrvCamera& camera, void (*call)(void*), void* argument) {
    const CameraRegistry::Hold hold = g_CameraHandles.Acquire(&camera);
    if (!hold) return false;
    call(argument);
    return true;
}

// Puts a folder into the link settings while it lives; the driver's lock is held meanwhile.
class LinkFolderOverride {
public:
    explicit LinkFolderOverride(const char* folder) {
        memcpy(m_saved, g_LI.szFolder, sizeof m_saved);
        strcpy(g_LI.szFolder, folder);
    }
    ~LinkFolderOverride() { memcpy(g_LI.szFolder, m_saved, sizeof m_saved); }
    LinkFolderOverride(const LinkFolderOverride&) = delete;
    LinkFolderOverride& operator=(const LinkFolderOverride&) = delete;

private:
    char m_saved[sizeof g_LI.szFolder];
};

}  // namespace

namespace api {

QV_ERROR EnumerateCameras(_QV_ENUMITEM* items, uint32_t* count, uint32_t filter) {
    uint32_t n;
    {
        std::lock_guard lock(g_DriverStateLock);
        ModuleFolderText folder;
        CopyModuleFolder(folder);
        n = g_CamFinder.EnumCameras(filter, folder);
        if (n > *count) n = *count;
        for (uint32_t i = 0; i < n; ++i) g_CamFinder.GetEnumItem(i, items + i);
    }
    *count = n;
    return QV_ERR_NONE;
}

QV_ERROR OpenEnumeratedCamera(QV_CAMERA_ID id, QV_HANDLE* phCamera) {
    std::unique_lock lock(g_DriverStateLock);
    _QV_ENUMITEMEX record;
    if (!g_CamFinder.FindEnumItem(id & kCameraIdMask, &record)) return QV_ERR_NOT_FOUND;
    if (record.bOpen != 0) return QV_ERR_IN_USE;

    std::unique_ptr<CXPort> port(new (std::nothrow) CXPort());
    if (!port) return QV_ERR_NO_RESOURCES;
    // A plug-in that does not load makes the port open fail: no need to look.
    port->LoadPortLibrary(OpenPluginName(record));
    port->LinkInit(&g_LI);
    if (record.nInterface == kInterfaceRawPlayer && record.bRawOption != 0 && (id & kRawOpenWithOwnIdentity) != 0)
        record.bRawOpenFlag = 1;
    return OpenWithBinding(lock, std::move(port), record, phCamera);
}

QV_ERROR OpenRecording(const char* path, QV_HANDLE* phCamera) {
    std::unique_lock lock(g_DriverStateLock);
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    char folder[kRecordingFolderChars + 1];
    if (!SplitRecordingPath(path, folder, record.szName)) return QV_ERR_BAD_PARAMETER;

    std::unique_ptr<CXPort> port(new (std::nothrow) CXPort());
    if (!port) return QV_ERR_NO_RESOURCES;
    ModuleFolderText moduleFolder;
    CopyModuleFolder(moduleFolder);
    char pluginPath[kPluginPathChars + 1];
    if (PluginPath(moduleFolder, plugin::kRaw, pluginPath)) port->LoadPortLibrary(pluginPath);
    {
        // The plug-in keeps its own copy of the link settings: the override
        // ends before the open may let the driver's lock go.
        const LinkFolderOverride parentFolder(folder);
        port->LinkInit(&g_LI);
    }

    uint32_t count = 1;
    if (port->Enumerate(&record, &count, kSingleRecording) != 0 || count != 1) return QV_ERR_NOT_FOUND;
    return OpenWithBinding(lock, std::move(port), record, phCamera);
}

// A camera that could not be listed was never handed out, so no call or
// callback can reach it; its close waits for the camera's threads, whose
// callbacks may call into the driver, so the caller's lock is let go first.
QV_ERROR AdmitOpenCamera(std::unique_lock<ReadersWriterLock>& driverState, std::unique_ptr<COrvCamera> camera,
                         const _QV_ENUMITEMEX& record, QV_HANDLE* phCamera) {
    camera->SetCallbackHold(HoldForCallback);
    if (g_CamFinder.AddOpenCamera(camera.get(), &record)) {
        if (g_CameraHandles.Add(camera.get())) {
            *phCamera = camera.release();
            return QV_ERR_NONE;
        }
        g_CamFinder.RemoveOpenCamera(camera.get());
    }
    driverState.unlock();
    CloseIfOpen(*camera);
    FreeCamera(std::move(camera));
    return QV_ERR_NO_RESOURCES;
}

// Closing waits for the camera's own threads, whose callbacks may call back
// into the driver: only the open list is changed under the lock, which the
// close waits for in turn (the enumeration or open in progress, and the calls
// already waiting for it).
QV_ERROR CloseCamera(COrvCamera& camera) {
    std::unique_ptr<COrvCamera> owned(&camera);
    // Even a close that throws leaves the camera out of the open list and freed.
    struct Forget {
        std::unique_ptr<COrvCamera>& camera;
        ~Forget() {
            {
                std::lock_guard lock(g_DriverStateLock);
                g_CamFinder.RemoveOpenCamera(camera.get());
            }
            FreeCamera(std::move(camera));
        }
    } forget{owned};
    return CloseIfOpen(camera);
}

}  // namespace api
