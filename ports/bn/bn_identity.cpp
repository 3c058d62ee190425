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

constexpr uint32_t kRecordState = sizeof(_QV_ENUMITEM);  // nState of a complete record

// The identity record as these cameras' builder fills it.
constexpr uint16_t kVendorInfoBytes = 512;
constexpr char kVendorTag[] = "VINF";
constexpr size_t kVendorTextsAt[] = {24, 64, 104, 144};  // texts cleared at their first byte
constexpr uint32_t kTypeMonochrome = 2;                   // camera type 2 is stored as "not colour"
constexpr uint16_t kMinTime100ns = 230;
constexpr uint16_t kHardwareRevision = 4;
constexpr uint32_t kSerialPerAddress = 101;  // the serial number is made from the bus address

// What the enumeration record takes from it.
constexpr uint32_t kDefaultMemConfig = 2;
constexpr uint32_t kLongSerialAbove = 2999999999u;
constexpr uint32_t kNsPer100ns = 100;
constexpr uint32_t kDefaultMinTimeNs = 23000;
constexpr uint32_t kModelBeforeIdentity = 15;  // the record's model until the camera tells its own
constexpr uint32_t kUnknownModel = 0;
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
                            record.nModelCode = kModelBeforeIdentity;
                            GetEnumInfo(&record);
                        });
    m_Log.m_nTraceId = traceId;
}

bool CBNPort::GetVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return false;
    auto* bytes = reinterpret_cast<uint8_t*>(info);
    for (size_t at : kVendorTextsAt) bytes[at] = 0;

    uint32_t type = 0;
    if (!AskField(kAskCameraType, kCameraType, type)) return false;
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
    info->wMinTime100ns = kMinTime100ns;

    uint32_t typeCode = 0;
    if (!AskField(kAttach, kTypeCode, typeCode)) return false;
    info->wModel = static_cast<uint16_t>(BnCameraType(typeCode).model);
    info->wClock10kHz = 0;
    info->wClocksPerRow = 0;
    info->wReg50Value = 0;
    info->wReg51Value = 0;
    info->wReg30Value = 0;
    info->wHwRevision = kHardwareRevision;

    info->wSize = kVendorInfoBytes;
    memcpy(info->szTag, kVendorTag, sizeof kVendorTag - 1);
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
    item->nState = kRecordState;
    item->bOpen = 0;
    item->nSensorType = kSensorBn;
    item->nBayerPattern = 0;
    item->nModelCode = id.wModel;
    item->nSubModel = 0;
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
    item->nClockHz = 0;
    item->nMinTimeNs = id.wMinTime100ns != 0 ? uint32_t{id.wMinTime100ns} * kNsPer100ns : kDefaultMinTimeNs;
    item->nCapabilities = 0;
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

    if (item->nModelCode == kUnknownModel) {
        snprintf(item->szName, sizeof item->szName, "Cam_%010u", item->nSerialNo);
    } else {
        const char* prefix = ModelRowOf(item->nModelCode).bnNamePrefix;
        snprintf(item->szName, sizeof item->szName, "Cam_%s%06u", prefix[0] != '\0' ? prefix : kBnDefaultNamePrefix,
                 item->nSerialNo);
    }
    return true;
}
