#include "driver/driver_state.h"

#include "QvDriver.h"

// Constructed at start-up; its destructor, at process exit, releases the slot
// bindings (each loaded plug-in gets PoLinkDeinit and is unloaded).
CCamFinder g_CamFinder;

CameraRegistry g_CameraHandles;
