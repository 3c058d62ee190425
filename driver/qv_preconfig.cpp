// Network pre-configuration of cameras before they are opened, and the link
// settings handed to the plug-ins bound later.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QvDriver.h"
#include "camera/models/interface_types.h"
#include "driver/driver_state.h"
#include "driver/mac_text.h"
#include "driver/plugin_choice.h"
#include "driver/plugin_names.h"
#include "driver/qv_bodies.h"
#include "driver/text_fields.h"
#include "driver/xport.h"

namespace {

constexpr int32_t kLastKey = 1000;  // a larger key is refused at once
constexpr uint32_t kFirstFirmwareWithGateway = 100;
// A subnet mask's first octet, in the top byte, is all ones.
constexpr int kMaskTopOctetShift = 24;
constexpr uintptr_t kMaskTopOctet = 0xFF;

// A plug-in result: 0 success, anything else a failure of the port.
QV_ERROR PortResult(int32_t result) { return result == 0 ? QV_ERR_NONE : QV_ERR_PORT; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A key that acts on one enumerated camera through its plug-in, bound for this
// call only. traceId becomes the camera id once the camera was found.
QV_ERROR ConfigureEnumeratedCamera(uint32_t id, int32_t key, uint32_t value, uint32_t value2, uint32_t& traceId) {
    _QV_ENUMITEMEX record;
    if (!g_CamFinder.FindEnumItem(id, &record)) return QV_ERR_NOT_FOUND;
    traceId = id;
    if (record.bOpen != 0) return QV_ERR_IN_USE;
    if (record.nInterface != kInterfaceEthernet && !IsNewFamilyModel(record.nModelCode)) return QV_ERR_NOT_SUPPORTED;

    CXPort port;
    port.LoadPortLibrary(PreConfigPluginName(record.nModelCode, record.nInterface));
    port.LinkInit(&g_LI);
    switch (key) {
    case QV_PRECFG_SET_IP: return PortResult(port.SetIpAddress(&record, value, value2));
    case QV_PRECFG_CMD_PORT: return PortResult(port.SetCmdPort(&record, value));
    case QV_PRECFG_GATEWAY:
        if (record.nFirmware < kFirstFirmwareWithGateway) return QV_ERR_NONE;
        return PortResult(port.SetDefaultGw(&record, value));
    case QV_PRECFG_RESTORE_IP: return PortResult(port.SetIpAddress(&record, record.nIpAddress, record.nIpMask));
    default: return QV_ERR_NONE;  // a key without an action only binds the plug-in
    }
}

// Sets the address of a camera given by its MAC text. value2 is a subnet mask,
// or, for the oldest Ethernet plug-in, the address of a text naming the host
// adapter's MAC: the two are told apart only by bits 24-31, all ones in a mask
// (so a mask must start with 255).
QV_ERROR SetIpByMac(const char* macText, uint32_t address, uintptr_t value2) {
    if (macText == nullptr) return QV_ERR_BAD_ARGUMENT;
    _QV_ENUMITEMEX record = MacTargetRecord(macText);

    const auto mask = static_cast<uint32_t>(value2);
    CXPort port;
    for (const char* name : {plugin::kPGE, plugin::kJGE}) {
        port.LoadPortLibrary(name);
        port.LinkInit(&g_LI);
        if (port.SetIpAddress(&record, address, mask) == 0) return QV_ERR_NONE;
    }

    if (value2 == 0 || ((value2 >> kMaskTopOctetShift) & kMaskTopOctet) == kMaskTopOctet) return QV_ERR_PORT;
    const char* adapterMac = reinterpret_cast<const char*>(value2);
    if (!IsHexDigit(adapterMac[0])) return QV_ERR_PORT;
    port.LoadPortLibrary(plugin::kOldEthernet);
    port.LinkInit(&g_LI);
    CopyTextField(record.szAdapterMacText, adapterMac, sizeof record.szAdapterMacText - 1);
    return PortResult(port.SetIpAddress(&record, address, 0));
}

// Asks a KF camera at the IPv4 address for its address and mask.
QV_ERROR AskKfAddress(uint32_t ip, uint32_t* address, uint32_t* mask) {
    if (address == nullptr || mask == nullptr) return QV_ERR_BAD_ARGUMENT;
    CXPort port;
    port.LoadPortLibrary(plugin::kKF);  // this query takes no link settings
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    snprintf(record.szIpText, sizeof record.szIpText, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF,
             (ip >> 8) & 0xFF, ip & 0xFF);
    return PortResult(port.GetIpAddress(&record, address, mask));
}

QV_ERROR StoreLinkFolder(const char* folder) {
    if (folder == nullptr) return QV_ERR_BAD_ARGUMENT;
    // A cut folder would name another one.
    if (!TextFits(folder, sizeof g_LI.szFolder - 1)) return QV_ERR_BAD_PARAMETER;
    CopyTextField(g_LI.szFolder, folder, sizeof g_LI.szFolder - 1);
    return QV_ERR_NONE;
}

QV_ERROR ApplyKey(uintptr_t first, uint32_t key, uintptr_t value, uintptr_t value2, uint32_t& traceId) {
    // Keys compare signed: negative keys are camera keys like any other unlisted key.
    const auto signedKey = static_cast<int32_t>(key);
    if (signedKey > kLastKey) return QV_ERR_BAD_ARGUMENT;
    const auto low = static_cast<uint32_t>(value);
    switch (signedKey) {
    case QV_PRECFG_ENUM_ADAPTER: g_LI.nEnumIPAdd = low; return QV_ERR_NONE;
    case QV_PRECFG_LINK_CMD_PORT:
        if (low == 0) return QV_ERR_BAD_ARGUMENT;
        g_LI.nCmdPort = low;
        return QV_ERR_NONE;
    case QV_PRECFG_RAW_FOLDER: return StoreLinkFolder(reinterpret_cast<const char*>(value));
    case QV_PRECFG_DISABLE_SUPER1024: g_bDisbSuper1024 = static_cast<int>(low); return QV_ERR_NONE;
    case QV_PRECFG_LINK_PARAM: g_LI.nLinkParam = low; return QV_ERR_NONE;
    case QV_PRECFG_IP_BY_MAC: return SetIpByMac(reinterpret_cast<const char*>(first), low, value2);
    case QV_PRECFG_KF_GET_IP:
        return AskKfAddress(static_cast<uint32_t>(first), reinterpret_cast<uint32_t*>(value),
                            reinterpret_cast<uint32_t*>(value2));
    default:
        return ConfigureEnumeratedCamera(static_cast<uint32_t>(first), signedKey, low, static_cast<uint32_t>(value2),
                                         traceId);
    }
}

}  // namespace

QV_ERROR api::PreConfigure(uintptr_t first, uint32_t key, uintptr_t value, uintptr_t value2, uint32_t& traceId) {
    std::lock_guard lock(g_DriverStateLock);
    return ApplyKey(first, key, value, value2, traceId);
}
