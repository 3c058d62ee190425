#include "driver/driver_state.h"

#include "QvDriver.h"

// Constructed at start-up; its destructor, at process exit, releases the slot
// bindings (each loaded plug-in gets PoLinkDeinit and is unloaded).
CCamFinder g_CamFinder;

CameraRegistry g_CameraHandles;

_QV_LINKINIT g_LI = {0xFFFFFFFFu, 0, 2048, ""};

std::mutex g_DriverStateLock;

char g_szModuleDir[260];
int g_bIsXCalibrate;
int g_bDisbSuper1024;
