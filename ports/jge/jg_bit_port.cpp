// What the J transport does differently from the P transport: its command port
// and camera ids, discovery of the J types, the records it fills, the identity
// record it gives the driver, the merge flags without a firmware block, and its
// image reads.
#include "ports/jge/jg_bit_port.h"

#include "camera/models/model_table.h"
#include "ports/common/discovery.h"
#include "ports/common/enum_records.h"
#include "ports/jge/jg_image_rules.h"

using namespace qvport;

namespace {

// Information items of the J records: the camera's command port, and the word
// the record keeps at offset 128.
constexpr uint32_t kInfoItemCmdPort = 52;
constexpr uint32_t kInfoItemWord128 = 53;

// Hardware versions from 122 on have the feature of record word 80.
constexpr uint32_t kLastHwWithoutFeature80 = 121;
// The identity record's exposure-mode-2 word: 1 when the camera has the mode.
constexpr uint16_t kExpMode2Available = 1;
// The J cameras' Bayer phase does not depend on their firmware.
constexpr uint32_t kBayerWithoutFirmware = 0;

// Model numbers up to this one stay as they are in the identity record the
// driver reads; later ones count from the old families.
constexpr uint16_t kLastUnshiftedNumber = 14;

// After a loss the camera's pipeline runs without the processing that would
// slow the resend.
constexpr uint32_t kLossPipeline = 0x05100000;

}  // namespace

void CJGBitPort::LinkInit(const _QV_LINKINIT& record) {
    m_nEnumIPAdd = record.nEnumIPAdd;
    CmdPortApply(record.nCmdPort);
}

void CJGBitPort::CmdPortApply(uint32_t port) {
    if (port != 0) m_nCmdPORT = port;
}

uint32_t CJGBitPort::DiscoveryMode() const { return kDiscoverJ; }

void CJGBitPort::AdjustVendorInfo(_VENDOR_INFO* info) {
    if (info != nullptr && info->wModel > kLastUnshiftedNumber)
        info->wModel = static_cast<uint16_t>(info->wModel - kOldFamilyNumberShift);
}

bool CJGBitPort::GetEnumInfo(_QV_ENUMITEMEX* item) {
    if (item == nullptr) return false;
    VendorIdentity id{};
    if (!ReadIdentityInto(item, &id)) return false;
    // The record's model code is the reported type until normalisation below.
    const uint32_t reportedType = item->nModelCode;
    item->bExpMode2 = ModelRowOf(reportedType).jExpMode2Word && id.expMode2 == kExpMode2Available ? 1 : 0;
    const bool newGen = ReadNewGeneration();
    item->bNewGen = newGen ? 1 : 0;
    item->bFeature80 = item->nHwVersion > kLastHwWithoutFeature80 ? 1 : 0;
    FillHostWords(item);
    // A failed read leaves what discovery put there.
    uint32_t first = 0, second = 0;
    if (ReadCameraInfo(kInfoItemCmdPort, &first, &second)) item->nCmdPort = first;
    if (ReadCameraInfo(kInfoItemWord128, &first, &second)) item->nWord128 = first;

    item->bNoCompression = 0;
    const ModelAndSubModel normal =
        NormaliseCameraType(item->nModelCode, item->nSubModel, TypeRows::JTransport, newGen, item->nClockHz);
    item->nModelCode = normal.model;
    item->nSubModel = normal.subModel;
    FillSensorAndCapabilities(item, id.vendorWord, kBayerWithoutFirmware);
    FillName(item);
    return true;
}

void CJGBitPort::EXDR_Init() {
    if (FwInfo().Has(kFwPresent)) {
        CPGBitPort::EXDR_Init();
        return;
    }
    const MergeFlags flags = JMergeFlagsWithoutBlock(m_Id.m_nModel, m_Id.m_nSubModelCode, m_Id.m_nFwVersion);
    m_Id.m_bCamXdr = flags.xdr ? 1 : 0;
    m_Id.m_bCamExdr = flags.exdr ? 1 : 0;
}

// ---- image reads ----

ImageRead CJGBitPort::InitFlags(int mode, const TransferSettings& settings) const {
    return JImageRead(mode, m_Id, settings);
}

uint32_t CJGBitPort::TransferDatagramBytes(const TransferSettings& settings) const { return settings.dgrSize; }

uint32_t CJGBitPort::MaxListSizeCalc(const ImageRead& read, const TransferSettings& settings, uint32_t bytes,
                                     uint32_t datagramBytes) const {
    return JSegmentCount(m_Id, settings, bytes, datagramBytes, read.sizeHint, read.mode);
}

TransferRules CJGBitPort::ImageRules(const ImageRead& read, const TransferSettings&) const {
    TransferRules rules;
    rules.drainOnLoss = true;
    rules.pipelineOnLoss = m_Id.m_bNewGeneration != 0;
    rules.lossPipelineWord = kLossPipeline;
    rules.hint = read.sizeHint;
    rules.hintWithoutJpeg = true;
    return rules;
}

int CJGBitPort::HDMI_XDR_Manage(const ImageRead& read, const TransferSettings& settings, uint16_t port,
                                uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint32_t size,
                                uint32_t* bytes) {
    const uint32_t hint = read.sizeHint ? SizeHint(m_Id, settings, size, true) : 0;
    const uint8_t headerFlags = settings.jpeg != 0 ? CMDF_IMAGE_OPTION : 0;
    // A request alone carries no pre-read words.
    CCmdRecord request = ImageRequest(read, port, addressLow, addressHigh, flags, hint, headerFlags, false);
    return AnswerOfRequestOnly(read, settings, request, true, size, bytes);
}
