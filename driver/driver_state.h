// The driver's process-wide state besides its trace log, shared by every thread
// and camera. The exported globals the application may set (g_szModuleDir,
// g_bIsXCalibrate, g_bDisbSuper1024) are declared in QvDriver.h.
#pragma once

#include <cstring>
#include <mutex>

#include "QvDriver.h"
#include "QvPort.h"
#include "driver/cam_finder.h"
#include "platform/handle_registry.h"

// Port slots, enumerated cameras and open cameras.
extern CCamFinder g_CamFinder;

// The camera handles that name an open camera, and the calls in flight on
// each: a handle the registry does not list is refused without being read.
using CameraRegistry = HandleRegistry<COrvCamera>;
extern CameraRegistry g_CameraHandles;

// Link settings handed to every plug-in the driver binds, and the driver-state
// lock that guards them with the finder's lists (driver/link_settings.h).
#include "driver/link_settings.h"

// The plug-in folder as a terminated text (an application may fill every byte
// of g_szModuleDir; such a folder is then too long to load from).
using ModuleFolderText = char[sizeof g_szModuleDir + 1];
inline void CopyModuleFolder(ModuleFolderText& out) {
    memcpy(out, g_szModuleDir, sizeof g_szModuleDir);
    out[sizeof g_szModuleDir] = '\0';
}
