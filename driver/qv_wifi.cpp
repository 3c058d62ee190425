// Wi-Fi commands and access-point scans of cameras on an Ethernet link that also
// speaks Wi-Fi, through the P-family plug-in bound for the call.
#include <mutex>

#include "QvDriver.h"
#include "camera/models/interface_types.h"
#include "driver/driver_state.h"
#include "driver/plugin_names.h"
#include "driver/qv_bodies.h"
#include "driver/wifi_blocks.h"
#include "driver/xport.h"

namespace {

constexpr uint32_t kWiFiConnect = 0;
constexpr uint32_t kWiFiPassRecord = 1;  // the caller's record goes to the camera as it is

// The enumerated record of a camera that takes Wi-Fi commands.
QV_ERROR FindWiFiCamera(QV_CAMERA_ID id, _QV_ENUMITEMEX& record) {
    if (!g_CamFinder.FindEnumItem(id, &record)) return QV_ERR_NOT_FOUND;
    if (record.nInterface != kInterfaceEthernet && record.nInterface != kInterfaceSlowEthernet)
        return QV_ERR_NOT_SUPPORTED;
    return QV_ERR_NONE;
}

void BindWiFiPlugin(CXPort& port) {
    port.LoadPortLibrary(plugin::kPGE);
    port.LinkInit(&g_LI);
}

}  // namespace

QV_ERROR api::WiFiCommand(QV_CAMERA_ID id, uint32_t command, _QV_WIFI_CMD* record) {
    std::lock_guard lock(g_DriverStateLock);
    _QV_ENUMITEMEX camera;
    if (const QV_ERROR found = FindWiFiCamera(id, camera); found != QV_ERR_NONE) return found;
    CXPort port;
    BindWiFiPlugin(port);

    int32_t result;
    if (command == kWiFiConnect) {
        uint8_t block[kWiFiJoinBlockBytes];
        BuildWiFiJoinBlock(*record, block);
        result = port.WiFiSendCommand(&camera, command, block);
    } else if (command == kWiFiPassRecord) {
        result = port.WiFiSendCommand(&camera, command, record);
    } else {
        uint8_t block[kWiFiQueryBlockBytes] = {};
        result = port.WiFiSendCommand(&camera, command, block);
        if (result == 0) ReadWiFiQueryBlock(block, *record);
    }
    return result == 0 ? QV_ERR_NONE : QV_ERR_NOT_FOUND;
}

QV_ERROR api::WiFiEnumAccessPoints(QV_CAMERA_ID id, _QV_WIFI_AP* entries, int32_t* count) {
    std::lock_guard lock(g_DriverStateLock);
    _QV_ENUMITEMEX camera;
    if (const QV_ERROR found = FindWiFiCamera(id, camera); found != QV_ERR_NONE) return found;
    CXPort port;
    BindWiFiPlugin(port);

    uint8_t scan[kWiFiScanBytes] = {};
    if (port.WiFiEnumAccessPoints(&camera, scan) != 0) {
        *count = 0;
        return QV_ERR_NOT_FOUND;
    }
    *count = CopyAccessPoints(scan, entries, *count);
    return QV_ERR_NONE;
}
