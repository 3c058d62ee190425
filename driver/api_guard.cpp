#include "driver/api_guard.h"

#include "driver/camera_access.h"

QV_ERROR ApiCall::Admit(HandleRule rule, QV_HANDLE handle) {
    switch (rule) {
    case HandleRule::None: break;
    case HandleRule::Camera:
    case HandleRule::CameraOrNull:
        hold_ = g_CameraHandles.Acquire(handle);
        camera = hold_.get();
        if (camera == nullptr && rule == HandleRule::Camera) return QV_ERR_NULL_HANDLE;
        break;
    case HandleRule::Closing: {
        COrvCamera* listed = nullptr;
        const CameraRegistry::Withdrawal withdrawal = g_CameraHandles.Withdraw(handle, listed);
        if (withdrawal == CameraRegistry::Withdrawal::Unknown) return QV_ERR_NULL_HANDLE;
        traceId = CameraIdOf(*listed);
        // Closing from inside a call on the same camera would free the camera
        // under that call: it stays open, and this thread still holds it.
        if (withdrawal == CameraRegistry::Withdrawal::HeldByCaller) return QV_ERR_BUSY;
        camera = listed;
        break;
    }
    }
    if (camera != nullptr) traceId = CameraIdOf(*camera);
    stage = Stage::Admitted;
    return QV_ERR_NONE;
}
