// What the KF transport tells about its cameras before they are opened: the
// list that discovery finds, and each camera's enumeration and identity records,
// built from queries (these cameras keep no identity record of their own).
#include <cstdio>
#include <cstring>
#include <memory>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "camera/models/reported_types.h"
#include "camera/models/sensor_types.h"
#include "platform/os_strings.h"
#include "ports/common/discovery.h"
#include "ports/common/net_adapters.h"
#include "ports/common/net_address.h"
#include "ports/common/text_enumeration.h"
#include "ports/kf/kf_port.h"

using namespace qvport;

namespace {

// The identity record as these cameras' builder fills it.
constexpr uint16_t kMinTime100ns = 50;

// What the enumeration record takes from it.
constexpr uint32_t kBayerPhase = BAYER_GBRG;
constexpr uint32_t kDefaultMinTimeNs = 5000;
constexpr uint32_t kCapabilities = 64;

}  // namespace

void CKFPort::Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing) {
    if (list == nullptr || total == nullptr) return;
    Broadcast();
    auto found = std::make_unique<_QV_ENUMITEMEX[]>(kLocalListSize);
    uint32_t count = kLocalListSize;
    GEEnumerate(found.get(), &count, kDiscoverText, kCommandPort, m_nEnumIPAdd);

    const uint32_t traceId = m_Log.m_nTraceId;
    FillTextEnumeration(list, total, existing, found.get(), count, {.idBase = kCameraIdBase, .cmdPort = kCommandPort},
                        [this](const _QV_ENUMITEMEX& camera, _QV_ENUMITEMEX& record) {
                            m_Log.m_nTraceId = record.nCameraId;
                            m_KF.camAddress.store(camera.nCamAddress);
                            strcpy_s(m_KF.cameraIp, sizeof m_KF.cameraIp, camera.szIpText);
                            GetEnumInfo(&record);
                        });
    m_Log.m_nTraceId = traceId;
}

bool CKFPort::GetVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return false;
    ClearVendorTexts(*info);

    KFReply reply;
    uint32_t type = 0;
    if (!Ask(kftext::kAskCameraType, reply) || !reply.Read(kftext::kCameraType, type)) return false;
    SetVendorTypeWords(*info, type, kMinTime100ns);
    info->wExpMode2 = 0;

    uint32_t typeCode = 0;
    ModelAndSubModel model{};
    if (!Ask(kftext::kAskCameraInfo, reply) || !reply.Read(kftext::kCameraTypeCode, typeCode) ||
        !TextCameraType(typeCode, &model))
        return false;
    SetVendorModelWords(*info, model.model);
    info->wSubModel = static_cast<uint16_t>(model.subModel);

    uint32_t serial = 0;
    if (!Ask(kftext::kAskSerialNumber, reply) || !reply.Read(kftext::kSerialNumber, serial)) return false;
    info->nSerialNo = serial;
    SetVendorTag(*info);
    return true;
}

bool CKFPort::GetControllersVersion(uint32_t* firmware, uint32_t* hardware) {
    if (firmware) *firmware = 0;
    if (hardware) *hardware = 0;
    KFReply reply;
    uint32_t version = 0;
    if (!Ask(kftext::kAskCameraInfo, reply) || !reply.Read(kftext::kFirmwareVersion, version)) return false;
    if (firmware) *firmware = version;
    return true;
}

bool CKFPort::GetEnumInfo(_QV_ENUMITEMEX* item) {
    if (item == nullptr) return false;
    _VENDOR_INFO id{};
    if (!GetVendorInfo(&id)) return false;
    // The sub-model is not copied.
    FillTextEnumRecord(*item, id,
                       {.sensorType = kSensorKf,
                        .bayerPattern = kBayerPhase,
                        .defaultMinTimeNs = kDefaultMinTimeNs,
                        .capabilities = kCapabilities});
    GetControllersVersion(&item->nFirmware, &item->nHwVersion);
    m_Id.m_nFwVersion = item->nFirmware;
    m_Id.m_nHwVer = item->nHwVersion;

    snprintf(item->szName, sizeof item->szName, "Cam_%010u", item->nSerialNo);
    // The name the camera keeps replaces the made-up one, cut to the record's field.
    KFReply reply;
    Ask(kftext::kAskCameraName, reply);
    reply.QuotedText(item->szName, sizeof item->szName);
    return true;
}
