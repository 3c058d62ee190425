// What the BN transport tells about its cameras before they are opened: the
// list that discovery finds, and each camera's enumeration and identity
// records, built from queries (these cameras keep no identity record of their
// own, nor a name).
#include <cstdio>
#include <cstring>
#include <memory>

#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "camera/models/reported_types.h"
#include "camera/models/sensor_types.h"
#include "platform/os_strings.h"
#include "ports/bn/bn_port.h"
#include "ports/common/discovery.h"
#include "ports/common/net_adapters.h"
#include "ports/common/net_address.h"
#include "ports/common/text_enumeration.h"

using namespace qvport;
using namespace bntext;

namespace {

// The identity record as these cameras' builder fills it.
constexpr uint16_t kMinTime100ns = 230;
constexpr uint32_t kSerialPerAddress = 101;  // the serial number is made from the bus address

// What the enumeration record takes from it.
constexpr uint32_t kBayerNone = 0;
constexpr uint32_t kDefaultMinTimeNs = 23000;
constexpr uint32_t kCapabilities = 0;
constexpr char kBnDefaultNamePrefix[] = "LC2K";  // the name of a BN model without a prefix of its own

}  // namespace

void CBNPort::Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing) {
    if (list == nullptr || total == nullptr) return;
    Broadcast();
    BroadcastCmd(kBroadcastAttach, m_nEnumIPAdd);
    auto found = std::make_unique<_QV_ENUMITEMEX[]>(kLocalListSize);
    uint32_t count = kLocalListSize;
    GEEnumerate(found.get(), &count, kDiscoverText, kCommandPort, m_nEnumIPAdd);

    const uint32_t traceId = m_Log.m_nTraceId;
    FillTextEnumeration(list, total, existing, found.get(), count, {.idBase = kCameraIdBase, .cmdPort = kCommandPort},
                        [this](const _QV_ENUMITEMEX& camera, _QV_ENUMITEMEX& record) {
                            m_Log.m_nTraceId = record.nCameraId;
                            m_BN.camAddress.store(camera.nCamAddress);
                            strcpy_s(m_BN.cameraIp, sizeof m_BN.cameraIp, camera.szIpText);
                            record.nInterface = kInterfaceEthernet;
                            record.nModelCode = models::kBnModelBeforeIdentity;
                            GetEnumInfo(&record);
                        });
    m_Log.m_nTraceId = traceId;
}

bool CBNPort::GetVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return false;
    ClearVendorTexts(*info);
    uint32_t type = 0;
    if (!AskField(kAskCameraType, kCameraType, type)) return false;
    SetVendorTypeWords(*info, type, kMinTime100ns);
    uint32_t typeCode = 0;
    if (!AskField(kAttach, kTypeCode, typeCode)) return false;
    SetVendorModelWords(*info, BnCameraType(typeCode).model);
    SetVendorTag(*info);
    info->nSerialNo = uint32_t{m_BN.camAddress.load()} * kSerialPerAddress;
    return true;
}

bool CBNPort::GetControllersVersion(uint32_t* firmware, uint32_t* hardware) {
    if (firmware) *firmware = 0;
    if (hardware) *hardware = 0;
    TextReply reply;
    if (!Ask(kAttach, reply) || !reply.Has(kFirmwareAt, kFirmwareDigits)) return false;
    uint32_t version = 0;
    for (size_t i = 0; i < kFirmwareDigits; ++i) {
        const char digit = reply.text[kFirmwareAt + i];
        version = version * 10 + static_cast<uint32_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);
    }
    if (firmware) *firmware = version;
    return true;
}

bool CBNPort::GetEnumInfo(_QV_ENUMITEMEX* item) {
    if (item == nullptr) return false;
    _VENDOR_INFO id{};
    if (!GetVendorInfo(&id)) return false;
    FillTextEnumRecord(*item, id,
                       {.sensorType = kSensorBn,
                        .bayerPattern = kBayerNone,
                        .defaultMinTimeNs = kDefaultMinTimeNs,
                        .capabilities = kCapabilities});
    item->nSubModel = 0;
    GetControllersVersion(&item->nFirmware, &item->nHwVersion);
    m_Id.m_nFwVersion = item->nFirmware;
    m_Id.m_nHwVer = item->nHwVersion;

    // The camera keeps no name: one is made from the model and the serial number.
    if (item->nModelCode == models::kBnUnknownType.model) {
        snprintf(item->szName, sizeof item->szName, "Cam_%010u", item->nSerialNo);
    } else {
        const char* prefix = ModelRowOf(item->nModelCode).bnNamePrefix;
        snprintf(item->szName, sizeof item->szName, "Cam_%s%06u", prefix[0] != '\0' ? prefix : kBnDefaultNamePrefix,
                 item->nSerialNo);
    }
    return true;
}
