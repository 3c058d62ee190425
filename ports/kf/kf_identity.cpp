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

constexpr uint32_t kRecordState = sizeof(_QV_ENUMITEM);  // nState of a complete record

// The identity record as these cameras' builder fills it.
constexpr uint16_t kVendorInfoBytes = sizeof(_VENDOR_INFO);
constexpr char kVendorTag[] = "VINF";
constexpr size_t kVendorTextsAt[] = {24, 64, 104, 144};  // texts cleared at their first byte
constexpr uint32_t kTypeMonochrome = 2;                   // camera type 2 is stored as "not colour"
constexpr uint16_t kMinTime100ns = 50;
constexpr uint16_t kHardwareRevision = 4;

// What the enumeration record takes from it.
constexpr uint32_t kBayerPhase = BAYER_GBRG;
constexpr uint32_t kDefaultMemConfig = 2;
constexpr uint32_t kLongSerialAbove = 2999999999u;
constexpr uint32_t kHzPer10kHz = 10000;
constexpr uint32_t kNsPer100ns = 100;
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
    auto* bytes = reinterpret_cast<uint8_t*>(info);
    for (size_t at : kVendorTextsAt) bytes[at] = 0;

    KFReply reply;
    uint32_t type = 0;
    if (!Ask(kftext::kAskCameraType, reply) || !reply.Read(kftext::kCameraType, type)) return false;
    info->bHasFlash = 1;
    info->bIrig = 0;
    info->bColor = static_cast<uint8_t>(type == kTypeMonochrome ? 0 : type);
    info->wSensorVariant = 0;
    info->wMaxMemBanks = 0;
    info->wMemConfig = 0;
    info->wExtraRows = 0;
    info->wWord190 = 0;
    info->wWord192 = 0;
    info->wWord206 = 0;
    info->wWord208 = 0;
    info->wExpMode2 = 0;
    info->wMinTime100ns = kMinTime100ns;

    uint32_t typeCode = 0;
    ModelAndSubModel model{};
    if (!Ask(kftext::kAskCameraInfo, reply) || !reply.Read(kftext::kCameraTypeCode, typeCode) ||
        !TextCameraType(typeCode, &model))
        return false;
    info->wModel = static_cast<uint16_t>(model.model);
    info->wSubModel = static_cast<uint16_t>(model.subModel);
    info->wClock10kHz = 0;
    info->wClocksPerRow = 0;
    info->wReg50Value = 0;
    info->wReg51Value = 0;
    info->wReg30Value = 0;
    info->wHwRevision = kHardwareRevision;

    uint32_t serial = 0;
    if (!Ask(kftext::kAskSerialNumber, reply) || !reply.Read(kftext::kSerialNumber, serial)) return false;
    info->nSerialNo = serial;
    info->wSize = kVendorInfoBytes;
    memcpy(info->szTag, kVendorTag, sizeof kVendorTag - 1);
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
    item->nState = kRecordState;
    item->bOpen = 0;
    item->nSensorType = kSensorKf;
    item->nBayerPattern = kBayerPhase;
    item->nModelCode = id.wModel;  // the sub-model is not copied
    item->nHwRevision = id.wHwRevision;
    item->bColor = id.bColor != 0 ? 1 : 0;
    item->nInterface = kInterfaceEthernet;
    item->nSerialNo = id.nSerialNo;
    item->nMemConfig = id.wMemConfig != 0 ? id.wMemConfig : kDefaultMemConfig;

    GetControllersVersion(&item->nFirmware, &item->nHwVersion);
    m_Id.m_nFwVersion = item->nFirmware;
    m_Id.m_nHwVer = item->nHwVersion;

    item->bExpMode2 = 0;
    item->bIrig = id.bIrig;
    item->bLongSerial = id.nSerialNo > kLongSerialAbove ? 1 : 0;
    item->nClockHz = uint32_t{id.wClock10kHz} * kHzPer10kHz;
    item->nMinTimeNs = id.wMinTime100ns != 0 ? uint32_t{id.wMinTime100ns} * kNsPer100ns : kDefaultMinTimeNs;
    item->nCapabilities = kCapabilities;
    item->bFeature80 = 0;
    item->bNewGen = 0;
    item->bNoCompression = 0;
    item->bPlus = 0;
    item->bRawOption = 0;
    item->bHasFlash = id.bHasFlash;

    // An empty MAC text leaves the words as they are.
    StringToMACAddress(item->szMacText, &item->nMacLow, &item->nMacHigh);
    MACStringToNumber(item->szAdapterMacText, &item->nAdapterMacLow, &item->nAdapterMacHigh);
    IPStringToNumber(item->szAdapterIpText, &item->nAdapterIp);
    IPStringToNumber(item->szAdapterMaskText, &item->nAdapterMask);
    FindAdapterMTU(item->nAdapterIp, &item->nAdapterMtu);

    snprintf(item->szName, sizeof item->szName, "Cam_%010u", item->nSerialNo);
    // The name the camera keeps replaces the made-up one, cut to the record's field.
    KFReply reply;
    Ask(kftext::kAskCameraName, reply);
    reply.QuotedText(item->szName, sizeof item->szName);
    return true;
}
