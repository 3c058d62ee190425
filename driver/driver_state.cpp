#include "driver/driver_state.h"

#include "QvDriver.h"

// Constructed at start-up; its destructor, at process exit, releases the slot
// bindings (each loaded plug-in gets PoLinkDeinit and is unloaded).
CCamFinder g_CamFinder;

CameraRegistry g_CameraHandles;

namespace {

constexpr uint32_t kEveryAdapter = 0xFFFFFFFFu;  // enumerate on every host adapter
constexpr uint32_t kPluginsOwnPort = 0;          // each plug-in keeps its own command port
constexpr uint32_t kInitialLinkParam = 2048;     // no plug-in of ours reads it

}  // namespace

_QV_LINKINIT g_LI = {
    .nEnumIPAdd = kEveryAdapter, .nCmdPort = kPluginsOwnPort, .nLinkParam = kInitialLinkParam, .szFolder = ""};

std::mutex g_DriverStateLock;
