// The few members of the camera object that the public interface itself reads
// or changes: the camera id of its trace lines, the open flag that decides
// whether closing has work to do, and the port binding it frees after closing.
// Everything else the interface hands to the camera's methods.
#pragma once

#include <cstdint>

#include "driver/camera_object/orv_camera.h"

class CXPort;

inline uint32_t CameraIdOf(const COrvCamera& camera) { return camera.CameraId(); }

inline bool IsCameraOpen(const COrvCamera& camera) { return camera.IsOpen(); }

// The camera's port binding, which the caller now owns; the camera keeps none.
inline CXPort* TakeBinding(COrvCamera& camera) {
    CXPort* port = camera.Port();
    camera.SetPort(nullptr);
    return port;
}
