// The port's view of the camera's identity: firmware information block,
// capability word and the address-text conversions the transports use.
#include <cstring>

#include "platform/os_system.h"
#include "ports/common/cam_port.h"
#include "ports/common/camera_identity.h"

namespace {

constexpr uint32_t kDebugProbeOperation = 0x700;
constexpr uint32_t kDebugProbeBytes = 256;
constexpr size_t kProbeSignatureOffset = 17;  // in the probe's answer data, after "$ORV"
constexpr char kProbeTag[] = "$ORV";          // the probe's answer data begin with these four characters
constexpr size_t kProbeTagBytes = sizeof kProbeTag - 1;

// Get Firmware Info answers with the block at its start, in a buffer of 2048
// data bytes (the short datagram on the 10/100 link).
constexpr size_t kFwInfoAnswerData = 8;
constexpr int kFwInfoAnswerBytes = 2056;

}  // namespace

bool CCamPort::ReadFwInfoStruct() {
    using namespace qvport;
    // On the 10/100 link the answer must fit the short datagram.
    CCmdRecord command(CMD_GET_FIRMWARE_INFO, m_Id.m_bSlowLink ? CMDF_SPLIT_FIRST : 0);
    CRspRecord answer(m_Id.m_bSlowLink ? kSlowLinkDatagramBytes : kFwInfoAnswerBytes);
    if (Exchange(command, answer, kTimeout600ms) && answer.Covers(kFwInfoAnswerData, kFwInfoBytes)) {
        memcpy(m_Id.m_abFwInfoBlock, answer.Bytes() + kFwInfoAnswerData, kFwInfoBytes);
        return true;
    }
    memset(m_Id.m_abFwInfoBlock, 0, sizeof m_Id.m_abFwInfoBlock);
    return false;
}

namespace {

template <typename Item>
void FillCapabilities(CCamPort& port, Item* item, uint32_t vendorWord, uint32_t pivFlag) {
    using namespace qvport;
    item->nCapabilities = 0;
    if (!port.ReadFwInfoStruct()) return;
    const FwInfoView fw(port.m_Id.m_abFwInfoBlock);
    item->nCapabilities = ComputeCapabilities(fw, vendorWord, pivFlag, item->nSensorType, item->nSubModel);
    item->nFwInfoWord = fw.Get(kFwEnumItemWord);
    if (fw.Has(kFwPresent) && !fw.Has(kFwMergesExposureMode2)) item->bExpMode2 = 0;
    if (item->nCapabilities & CAPS_FW16_BIT6) {
        uint8_t probe[kDebugProbeBytes] = {};
        if (port.Debug(kDebugProbeOperation, kDebugProbeBytes, probe) && memcmp(probe, kProbeTag, kProbeTagBytes) == 0)
            item->nSignature = LoadLE32(probe + kProbeSignatureOffset);
    }
}

}  // namespace

void CCamPort::ReadMiscCapabilities(_QV_ENUMITEM* item, uint32_t vendorWord, uint32_t pivFlag) {
    if (item != nullptr) FillCapabilities(*this, item, vendorWord, pivFlag);
}

void CCamPort::ReadMiscCapabilities(_QV_ENUMITEMEX* item, uint32_t vendorWord, uint32_t pivFlag) {
    if (item != nullptr) FillCapabilities(*this, item, vendorWord, pivFlag);
}

uint32_t CCamPort::DetectSensorModel(uint32_t model, uint32_t subModel, uint32_t variant) {
    return qvport::DetectSensorModel(model, subModel, variant);
}

uint32_t CCamPort::DetectBayerPattern(uint32_t model, uint32_t subModel, uint32_t firmware) {
    return qvport::DetectBayerPattern(model, subModel, firmware);
}

void CCamPort::MACStringToNumber(const char* text, uint32_t* low, uint32_t* high) {
    qvport::MacTextToNumber(text, low, high);
}

void CCamPort::IPStringToNumber(const char* text, uint32_t* address) {
    if (address != nullptr) *address = qvport::IpTextToNumber(text);
}

void CCamPort::ComputerMemory(uint32_t* low, uint32_t* high) {
    constexpr uint64_t kOneGiB = 0x40000000, kHalfGiB = 0x20000000;
    uint32_t totalLow = 0, totalHigh = 0;
    OS_MemorySize(&totalLow, &totalHigh);
    const uint64_t total = (static_cast<uint64_t>(totalHigh) << 32) | totalLow;
    const uint64_t reserve = total <= kOneGiB ? kHalfGiB : kOneGiB;
    const uint64_t usable = total > reserve ? total - reserve : 0;
    if (low) *low = static_cast<uint32_t>(usable);
    if (high) *high = static_cast<uint32_t>(usable >> 32);
}
