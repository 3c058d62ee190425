// The globals an application may set or read (declared in QvDriver.h): the
// plug-in folder, the calibration mode and the 1024-row mode switch; and the
// link settings the driver hands its plug-ins, with the lock that guards them.
#include <cstring>

#include "QvDriver.h"
#include "driver/link_settings.h"

char g_szModuleDir[260];
int g_bIsXCalibrate;
int g_bDisbSuper1024;

namespace {

constexpr uint32_t kEveryAdapter = 0xFFFFFFFFu;  // enumerate on every host adapter
constexpr uint32_t kPluginsOwnPort = 0;          // each plug-in keeps its own command port
constexpr uint32_t kInitialLinkParam = 2048;     // no plug-in of ours reads it

}  // namespace

_QV_LINKINIT g_LI = {
    .nEnumIPAdd = kEveryAdapter, .nCmdPort = kPluginsOwnPort, .nLinkParam = kInitialLinkParam, .szFolder = ""};

ReadersWriterLock g_DriverStateLock;

std::string CopyLinkFolder() {
    std::lock_guard lock(g_DriverStateLock);
    return std::string(g_LI.szFolder, strnlen(g_LI.szFolder, sizeof g_LI.szFolder));
}
