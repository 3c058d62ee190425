#include "ports/common/text_enumeration.h"

#include <cstring>

#include "platform/os_strings.h"
#include "ports/common/cam_port.h"
#include "ports/common/net_address.h"

namespace qvport {
namespace {

constexpr uint32_t kRecordState = sizeof(_QV_ENUMITEM);  // nState of a complete record
constexpr uint8_t kRecordVersionMajor = 1, kRecordVersionMinor = 0;

bool ListedAlready(const _QV_ENUMITEMEX* list, uint32_t existing, uint32_t ip) {
    for (uint32_t i = 0; i < existing; ++i)
        if (list[i].nIpAddress == ip) return true;
    return false;
}

}  // namespace

void FillTextEnumeration(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing, const _QV_ENUMITEMEX* found,
                         uint32_t count, const TextEnumerationIds& ids, const TextCameraIdentify& identify) {
    if (list == nullptr || total == nullptr) return;
    const uint32_t capacity = *total;
    if (existing > capacity) existing = capacity;
    uint32_t next = existing;
    for (uint32_t i = 0; found != nullptr && i < count; ++i) {
        const _QV_ENUMITEMEX& camera = found[i];
        if (ListedAlready(list, existing, camera.nIpAddress)) continue;
        if (next >= capacity) break;
        _QV_ENUMITEMEX& record = list[next];
        // The bus address stays 0 in the record: Open asks the camera for it.
        memset(&record, 0, sizeof record);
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
        identify(camera, record);
        MACAddressToString(record.nMacLow, record.nMacHigh, record.szMacText);
        ++next;
    }
    *total = next;
}

}  // namespace qvport
