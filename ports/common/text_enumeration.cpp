/*
 * Builds the camera list of a text-protocol transport and the identity data behind it.
 * FillTextEnumeration appends a zeroed record for each found camera the caller does not list yet,
 * fills in its addresses and hands it to the transport's callback. The vendor setters each write
 * their own part of a _VENDOR_INFO, which FillTextEnumRecord then translates into an enumeration
 * record, so they have to run before it. Nothing is kept between calls: all results go into the
 * caller's structures.
 */
#include "ports/common/text_enumeration.h"

#include <cstring>

#include "camera/models/interface_types.h"
#include "platform/os_strings.h"
#include "ports/common/cam_port.h"
#include "ports/common/net_adapters.h"
#include "ports/common/net_address.h"

namespace qvport {
namespace {

constexpr uint32_t kRecordState = sizeof(_QV_ENUMITEM);  // nState of a complete record
constexpr uint8_t kRecordVersionMajor = 1, kRecordVersionMinor = 0;

// Searches only the caller's own records, not those added during the same call, so two found
// entries with one address both get a record.
bool ListedAlready(const _QV_ENUMITEMEX* list, uint32_t existing, uint32_t ip) {
    for (uint32_t i = 0; i < existing; ++i)
        if (list[i].nIpAddress == ip) return true;
    return false;
}

}  // namespace

void FillTextEnumeration(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing, const _QV_ENUMITEMEX* found,
                         uint32_t count, const TextEnumerationIds& ids, const TextCameraIdentify& identify) {
    if (list == nullptr || total == nullptr) return;
    // On entry *total is the room in the list; on return it is the number of records used.
    const uint32_t capacity = *total;
    // Keeps the search and the first write inside the list: with room for 3 and existing 5,
    // existing becomes 3, nothing is added and *total stays 3.
    if (existing > capacity) existing = capacity;
    uint32_t next = existing;
    for (uint32_t i = 0; found != nullptr && i < count; ++i) {
        const _QV_ENUMITEMEX& camera = found[i];
        if (ListedAlready(list, existing, camera.nIpAddress)) continue;
        if (next >= capacity) break;
        _QV_ENUMITEMEX& record = list[next];
        // The bus address stays 0 in the record: Open asks the camera for it.
        memset(&record, 0, sizeof record);
        // The id follows the position in the whole list: with idBase 100 and two records of the
        // caller, the first new camera gets 102.
        record.nCameraId = ids.idBase + next;
        record.nState = kRecordState;
        strcpy_s(record.szAdapterIpText, sizeof record.szAdapterIpText, camera.szAdapterIpText);
        strcpy_s(record.szAdapterMaskText, sizeof record.szAdapterMaskText, camera.szAdapterMaskText);
        strcpy_s(record.szAdapterMacText, sizeof record.szAdapterMacText, camera.szAdapterMacText);
        CCamPort::MACStringToNumber(record.szAdapterMacText, &record.nAdapterMacLow, &record.nAdapterMacHigh);
        CCamPort::IPStringToNumber(record.szAdapterIpText, &record.nAdapterIp);
        CCamPort::IPStringToNumber(record.szAdapterMaskText, &record.nAdapterMask);
        record.nIpAddress = camera.nIpAddress;
        strcpy_s(record.szIpText, sizeof record.szIpText, camera.szIpText);
        record.nVerMajor = kRecordVersionMajor;
        record.nVerMinor = kRecordVersionMinor;
        record.nCmdPort = ids.cmdPort;
        // Runs once the addresses and command port are in the record, so the callback can use
        // them. It returns no result, so the record counts even if the query failed.
        identify(camera, record);
        // Has to follow identify: the MAC words are still 0 from the memset until the callback
        // sets them.
        MACAddressToString(record.nMacLow, record.nMacHigh, record.szMacText);
        ++next;
    }
    *total = next;
}

namespace {

constexpr size_t kVendorTextsAt[] = {24, 64, 104, 144};  // texts cleared at their first byte
constexpr uint32_t kTypeMonochrome = 2;                  // stored as "not colour"
constexpr uint16_t kHardwareRevision = 4;
constexpr char kVendorTag[] = "VINF";

constexpr uint32_t kDefaultMemConfig = 2;
constexpr uint32_t kLongSerialAbove = 2999999999u;
constexpr uint32_t kHzPer10kHz = 10000;
constexpr uint32_t kNsPer100ns = 100;

}  // namespace

void ClearVendorTexts(_VENDOR_INFO& info) {
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    for (size_t at : kVendorTextsAt) bytes[at] = 0;
}

void SetVendorTypeWords(_VENDOR_INFO& info, uint32_t cameraType, uint16_t minTime100ns) {
    info.bHasFlash = 1;
    info.bIrig = 0;
    // Other types keep their low byte here; FillTextEnumRecord later reduces any nonzero value to
    // 1.
    info.bColor = static_cast<uint8_t>(cameraType == kTypeMonochrome ? 0 : cameraType);
    info.wSensorVariant = 0;
    info.wMaxMemBanks = 0;
    // A 0 left here makes FillTextEnumRecord report kDefaultMemConfig.
    info.wMemConfig = 0;
    info.wExtraRows = 0;
    info.wWord190 = 0;
    info.wWord192 = 0;
    info.wWord206 = 0;
    info.wWord208 = 0;
    info.wMinTime100ns = minTime100ns;
}

void SetVendorModelWords(_VENDOR_INFO& info, uint32_t model) {
    info.wModel = static_cast<uint16_t>(model);
    info.wClock10kHz = 0;
    info.wClocksPerRow = 0;
    info.wReg50Value = 0;
    info.wReg51Value = 0;
    info.wReg30Value = 0;
    info.wHwRevision = kHardwareRevision;
}

void SetVendorTag(_VENDOR_INFO& info) {
    info.wSize = sizeof(_VENDOR_INFO);
    // Copies the four letters without the terminating zero, so the byte after them keeps its
    // value.
    memcpy(info.szTag, kVendorTag, sizeof kVendorTag - 1);
}

// The item is not cleared first, so fields not written here keep their values, and its MAC and
// adapter texts must already be set because words are derived from them.
void FillTextEnumRecord(_QV_ENUMITEMEX& item, const _VENDOR_INFO& id, const TextEnumInfoRules& rules) {
    item.nState = kRecordState;
    item.bOpen = 0;
    item.nSensorType = rules.sensorType;
    item.nBayerPattern = rules.bayerPattern;
    item.nModelCode = id.wModel;
    item.nHwRevision = id.wHwRevision;
    item.bColor = id.bColor != 0 ? 1 : 0;
    item.nInterface = kInterfaceEthernet;
    item.nSerialNo = id.nSerialNo;
    item.nMemConfig = id.wMemConfig != 0 ? id.wMemConfig : kDefaultMemConfig;
    item.bExpMode2 = 0;
    item.bIrig = id.bIrig;
    item.bLongSerial = id.nSerialNo > kLongSerialAbove ? 1 : 0;
    item.nClockHz = uint32_t{id.wClock10kHz} * kHzPer10kHz;
    // The identity counts in 100 ns steps: 20 becomes 2000 ns, while 0 selects the transport's
    // default.
    item.nMinTimeNs = id.wMinTime100ns != 0 ? uint32_t{id.wMinTime100ns} * kNsPer100ns : rules.defaultMinTimeNs;
    item.nCapabilities = rules.capabilities;
    item.bFeature80 = 0;
    item.bNewGen = 0;
    item.bNoCompression = 0;
    item.bPlus = 0;
    item.bRawOption = 0;
    item.bHasFlash = id.bHasFlash;

    // An empty MAC text leaves the words as they are.
    StringToMACAddress(item.szMacText, &item.nMacLow, &item.nMacHigh);
    CCamPort::MACStringToNumber(item.szAdapterMacText, &item.nAdapterMacLow, &item.nAdapterMacHigh);
    CCamPort::IPStringToNumber(item.szAdapterIpText, &item.nAdapterIp);
    CCamPort::IPStringToNumber(item.szAdapterMaskText, &item.nAdapterMask);
    // Looks the adapter up by the address word converted two lines above, so the order matters.
    FindAdapterMTU(item.nAdapterIp, &item.nAdapterMtu);
}

}  // namespace qvport
