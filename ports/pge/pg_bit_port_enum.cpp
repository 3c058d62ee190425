// What the P transport tells about its cameras before they are opened: the list
// that discovery finds, and each camera's enumeration record filled from its
// identity record and information items.
#include <cstdio>
#include <cstring>
#include <memory>

#include "camera/models/interface_types.h"
#include "camera/models/model_traits.h"
#include "platform/os_strings.h"
#include "platform/os_system.h"
#include "ports/common/camera_identity.h"
#include "ports/common/discovery.h"
#include "ports/common/enum_records.h"
#include "ports/common/net_address.h"
#include "ports/pge/pg_bit_port.h"

using namespace qvport;

namespace {

// Get Info Structure: the identity record at the start of the answer's data,
// which holds up to 2048 bytes (the short datagram on the 10/100 link).
constexpr size_t kIdentityAnswerData = kHeaderBytes;
constexpr int kIdentityAnswerBytes = static_cast<int>(kHeaderBytes) + 2048;
constexpr uint32_t kIdentityRetryMs = 10;

// Information items a record is filled from.
constexpr uint32_t kInfoItemFeatures = 15;  // bit 15 of its first word: the extended feature set
constexpr int kFeatureNewGenBit = 15;
constexpr uint32_t kInfoItemSensorVariant = 25;
constexpr uint32_t kInfoItemPiv = 30;  // bit 0 of its first word: PIV timing
constexpr uint32_t kPivBit = 0x1;
constexpr uint32_t kInfoItemDisk = 33;     // its first word: recorder-disk blocks
constexpr uint32_t kInfoItemNetwork = 51;  // its second word: the camera's subnet mask

// Firmware from 90 on may report that the camera cannot compress.
constexpr uint32_t kFirstFwNoCompressionWord = 90;
constexpr uint16_t kNoCompressionSet = 1;
// TR-M firmware above 196 has the feature of capability bit 0x10.
constexpr uint32_t kLastFwWithoutTrMiniCaps = 196;
constexpr uint32_t kCapsTrMiniFirmware = 0x10;
// A firmware block of variant 7 keeps the larger reserved disk area.
constexpr int8_t kLargeReserveVariant = 7;

// The record of a camera whose memory calibration failed at start-up.
constexpr uint32_t kStateCannotRecord = 1;
constexpr uint32_t kDdrStatusRegister = 0x84080008;

// An identity record without a model number keeps it as it is.
constexpr uint16_t kNoNumber = 0;

constexpr size_t kRecordState = sizeof(_QV_ENUMITEM);  // nState of a complete record
constexpr uint32_t kVersionByteMask = 0xFF;

// The new record at the caller's position, from what discovery found.
void FillListedRecord(_QV_ENUMITEMEX& record, const _QV_ENUMITEMEX& found, uint32_t cameraId, uint32_t cmdPort) {
    memset(&record, 0, sizeof record);
    record.nCameraId = cameraId;
    record.nState = kRecordState;
    record.nModelCode = found.nModelCode;
    record.bColor = found.bColor;
    record.nSerialNo = found.nSerialNo;
    record.nHwRevision = found.nHwRevision;
    record.nFirmware = found.nFirmware;
    record.nInterface = found.nInterface;
    record.nSubModel = found.nSubModel;
    record.nMacLow = found.nMacLow;
    record.nMacHigh = found.nMacHigh;
    record.nIpAddress = found.nIpAddress;
    record.nIpMask = found.nIpMask;
    record.nHwVersion = found.nHwVersion;
    strcpy_s(record.szIpText, sizeof record.szIpText, found.szIpText);
    strcpy_s(record.szAdapterMacText, sizeof record.szAdapterMacText, found.szAdapterMacText);
    strcpy_s(record.szAdapterIpText, sizeof record.szAdapterIpText, found.szAdapterIpText);
    strcpy_s(record.szAdapterMaskText, sizeof record.szAdapterMaskText, found.szAdapterMaskText);
    record.nCmdPort = cmdPort;
    record.nVerMajor = static_cast<uint8_t>(found.nHwVersion & kVersionByteMask);
    record.nVerMinor = 0;
    MACAddressToString(found.nMacLow, found.nMacHigh, record.szMacText);
    CCamPort::MACStringToNumber(record.szAdapterMacText, &record.nAdapterMacLow, &record.nAdapterMacHigh);
    CCamPort::IPStringToNumber(record.szAdapterIpText, &record.nAdapterIp);
    CCamPort::IPStringToNumber(record.szAdapterMaskText, &record.nAdapterMask);
    FindAdapterMTU(record.nAdapterIp, &record.nAdapterMtu);
}

bool ListedAlready(const _QV_ENUMITEMEX* list, uint32_t existing, uint32_t ip) {
    for (uint32_t i = 0; i < existing; ++i)
        if (list[i].nIpAddress == ip) return true;
    return false;
}

}  // namespace

void CPGBitPort::Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing) {
    if (list == nullptr || total == nullptr) return;
    // The caller's array holds *total records; the first `existing` are its own.
    const uint32_t capacity = *total;
    if (existing > capacity) existing = capacity;
    *total = existing;

    auto found = std::make_unique<_QV_ENUMITEMEX[]>(kLocalListSize);
    uint32_t count = kLocalListSize;
    GEEnumerate(found.get(), &count, DiscoveryMode(), CommandPort(), EnumerationAdapter());

    uint32_t next = existing;
    for (uint32_t i = 0; i < count; ++i) {
        if (existing != 0 && ListedAlready(list, existing, found[i].nIpAddress)) continue;
        // The caller's array is full: further cameras are not listed.
        if (next >= capacity) break;
        _QV_ENUMITEMEX& record = list[next];
        FillListedRecord(record, found[i], CameraIdBase() + next, CommandPort());
        AimAt(record, false);
        m_Id.m_bSlowLink = record.nInterface == kInterfaceSlowEthernet ? 1 : 0;
        // A camera whose identity cannot be read is listed all the same; its state says so.
        GetEnumInfo(&record);
        ++next;
    }
    *total = next;
}

uint32_t CPGBitPort::DiscoveryMode() const { return kDiscoverP; }

bool CPGBitPort::GetVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return false;
    const bool slow = m_Id.m_bSlowLink != 0;
    CCmdRecord command(CMD_GET_INFO_STRUCTURE, slow ? CMDF_SPLIT_FIRST : 0);
    CRspRecord answer(slow ? kSlowLinkDatagramBytes : kIdentityAnswerBytes);
    if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kIdentityAnswerData, kVendorInfoBytes))
        return false;
    memcpy(info, answer.Bytes() + kIdentityAnswerData, kVendorInfoBytes);
    return IsVendorInfoTagValid(answer.Bytes() + kIdentityAnswerData, kVendorInfoBytes);
}

void CPGBitPort::AdjustVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return;
    // What the driver's identity read expects: model numbers counted from the
    // old families, and no compression word before firmware 90.
    if (info->wModel != kNoNumber) info->wModel = static_cast<uint16_t>(info->wModel - kOldFamilyNumberShift);
    if (info->wFirmware < kFirstFwNoCompressionWord) info->wNoCompression = 0;
}

bool CPGBitPort::ReadIdentityInto(_QV_ENUMITEMEX* item, VendorIdentity* id) {
    _VENDOR_INFO info{};
    bool read = GetVendorInfo(&info);
    if (!read) {
        OS_Sleep(kIdentityRetryMs);
        read = GetVendorInfo(&info);
    }
    if (!read || !DecodeVendorIdentity(reinterpret_cast<const uint8_t*>(&info), sizeof info, id)) {
        item->nState = 0;
        return false;
    }
    ApplyVendorIdentity(*id, item);
    m_Id.m_nFwVersion = item->nFirmware;
    m_Id.m_nHwVer = item->nHwVersion;
    return true;
}

bool CPGBitPort::ReadNewGeneration() {
    uint32_t features = 0, unused = 0;
    if (!ReadCameraInfo(kInfoItemFeatures, &features, &unused)) ReadCameraInfo(kInfoItemFeatures, &features, &unused);
    return ((features >> kFeatureNewGenBit) & 1) != 0;
}

void CPGBitPort::FillHostWords(_QV_ENUMITEMEX* item) {
    item->bRawOption = 0;
    MACStringToNumber(item->szAdapterMacText, &item->nAdapterMacLow, &item->nAdapterMacHigh);
    IPStringToNumber(item->szAdapterIpText, &item->nAdapterIp);
    IPStringToNumber(item->szAdapterMaskText, &item->nAdapterMask);
    uint32_t network = 0, mask = 0;
    item->nIpMask = ReadCameraInfo(kInfoItemNetwork, &network, &mask) ? mask : 0;
}

void CPGBitPort::FillSensorAndCapabilities(_QV_ENUMITEMEX* item, uint32_t vendorWord, uint32_t bayerFirmware) {
    uint32_t variant = 0;
    ReadCameraInfo(kInfoItemSensorVariant, &variant, nullptr);
    item->nSensorType = DetectSensorModel(item->nModelCode, item->nSubModel, variant);
    item->nBayerPattern = DetectBayerPattern(item->nModelCode, item->nSubModel, bayerFirmware);
    // The capability reader wants the sensor type: it follows the sensor detection.
    uint32_t piv = 0;
    ReadCameraInfo(kInfoItemPiv, &piv, nullptr);
    ReadMiscCapabilities(item, vendorWord, piv & kPivBit);
}

void CPGBitPort::FillName(_QV_ENUMITEMEX* item) {
    snprintf(item->szName, sizeof item->szName, "Cam_%010u", item->nSerialNo);
    char name[kNameBytes] = {};
    // The name stored in the camera replaces the made-up one; without one it stays.
    if (ReadCameraName(name) && name[0] != '\0') strcpy_s(item->szName, sizeof item->szName, name);
}

bool CPGBitPort::GetEnumInfo(_QV_ENUMITEMEX* item) {
    if (item == nullptr) return false;
    VendorIdentity id{};
    if (!ReadIdentityInto(item, &id)) return false;
    const bool newGen = ReadNewGeneration();
    item->bNewGen = newGen ? 1 : 0;
    item->bFeature80 = item->bNewGen;
    FillHostWords(item);

    item->bNoCompression =
        (!newGen && item->nFirmware >= kFirstFwNoCompressionWord && id.noCompression == kNoCompressionSet) ? 1 : 0;
    const ModelAndSubModel normal =
        NormaliseCameraType(item->nModelCode, item->nSubModel, TypeRows::PTransport, newGen, item->nClockHz);
    item->nModelCode = normal.model;
    item->nSubModel = normal.subModel;
    FillSensorAndCapabilities(item, id.vendorWord, item->nFirmware);

    const ModelRow& row = ModelRowOf(item->nModelCode);
    if (row.trMini && item->nFirmware > kLastFwWithoutTrMiniCaps) item->nCapabilities |= kCapsTrMiniFirmware;

    if (row.group == ModelGroup::Z) {
        uint32_t blocks = 0;
        ReadCameraInfo(kInfoItemDisk, &blocks, nullptr);
        const DiskReserve reserve = row.trMini                                    ? DiskReserve::TrMini
                                    : FwInfo().ZVariant() == kLargeReserveVariant ? DiskReserve::Large
                                                                                  : DiskReserve::None;
        const uint64_t bytes = RecorderDiskBytes(blocks, reserve);
        item->nDiskSizeLow = static_cast<uint32_t>(bytes);
        item->nDiskSizeHigh = static_cast<uint32_t>(bytes >> 32);
    }

    FillName(item);

    if (row.trMini && GetErrorCode() == PO_ERR_DDR_CALIBRATION) {
        item->nState = kStateCannotRecord;
        ReadLongRegister(kDdrStatusRegister, &item->nDdrRegister);
        return false;
    }
    return true;
}
