/*
 * Turns what a camera reports about itself into the numbers the rest of the port works with. A raw
 * identity record is checked for its tag, decoded into a VendorIdentity, and then copied into an
 * enumeration item with units converted and missing values replaced. Separate helpers look up the
 * sensor type and Bayer phase in the model table, fold product letters and firmware features into
 * one capability word, and parse MAC and IP text. No state is kept between calls, so results
 * depend on the arguments and the model table alone.
 */
#include "ports/common/camera_identity.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "camera/models/model_traits.h"
#include "platform/byte_order.h"
#include "platform/mac_text.h"

namespace qvport {
namespace {

// Offsets of the identity record's fields.
constexpr size_t kViTagAt = 2, kViSerialAt = 8, kViColorAt = 12, kViHwRevisionAt = 18, kViModelAt = 20,
                 kViMemConfigAt = 22, kViClockAt = 184, kViMinTimeAt = 196, kViIrigAt = 204, kViFlashAt = 205,
                 kViPlusAt = 210, kViFirmwareAt = 212, kViHwVersionAt = 214, kViMacLowAt = 216, kViMacHighAt = 220,
                 kViExpMode2At = 316, kViNoCompressionAt = 398, kViSubModelAt = 408, kViVendorWordAt = 452;

// Six two-digit groups and the five separators between them: 6 x 2 + 5 = 17.
constexpr int kMacTextChars = 17;

// Firmware up to 105 reports no sub-model.
constexpr uint32_t kSubModelLastMissingFirmware = 105;
// The identity record's exposure-mode-2 word: 1 when the camera has the mode.
constexpr uint16_t kExpMode2Available = 1;

}  // namespace

// The key carries no firmware or generation, so those fields keep their defaults and cannot
// influence the answer.
uint32_t DetectSensorModel(uint32_t model, uint32_t subModel, uint32_t variant) {
    return SensorTypeOf({.model = model, .subModel = subModel, .sensorVariant = variant});
}

uint32_t DetectBayerPattern(uint32_t model, uint32_t subModel, uint32_t firmware) {
    return BayerPhaseOf({.model = model, .subModel = subModel, .firmware = firmware});
}

// The product letters select at most one family branch; the firmware features and the PIV flag are
// then added whatever the family, so an unknown product still gets those bits.
uint32_t ComputeCapabilities(const FwInfoView& fw, uint32_t vendorWord, uint32_t pivFlag, uint32_t sensorType,
                             uint32_t subModel) {
    uint32_t caps = 0;
    const char l0 = fw.ProductLetter(0), l1 = fw.ProductLetter(1), l2 = fw.ProductLetter(2), l3 = fw.ProductLetter(3);

    if (l0 == 'P') {
        if (l1 == 'W') {
            caps |= CAPS_PW;
        } else if (l1 == 'S') {
            // The low bits count only when the high byte is 0x5A, and the lowest set bit wins:
            // 0x5A03 gives CAPS_PS_VENDOR_BIT0 alone, while 0x5A00 falls through to CAPS_PS_PLAIN.
            const bool vendorMarked = ((vendorWord >> 8) & 0xFF) == 0x5A;
            if (vendorMarked && (vendorWord & 0x1))
                caps |= CAPS_PS_VENDOR_BIT0;
            else if (vendorMarked && (vendorWord & 0x2))
                caps |= CAPS_PS_VENDOR_BIT1;
            else if (vendorMarked && (vendorWord & 0x4))
                caps |= CAPS_PS_VENDOR_BIT2;
            else
                caps |= CAPS_PS_PLAIN;
        }
    } else if (l0 == 'E') {
        caps |= CAPS_E;
    } else if (l0 == 'F') {
        caps |= CAPS_F;
    } else if (l0 == 'Z') {
        // Variant 4 gets CAPS_Z, variant 5 also CAPS_Z_HIGH, and variant 7 neither. The sensor
        // capability below is tested outside this condition, so excluded cameras can still receive
        // it.
        if (l1 != 'w' && fw.ZVariant() != 7) {
            caps |= CAPS_Z;
            if (fw.ZVariant() > 4) caps |= CAPS_Z | CAPS_Z_HIGH;
        }
        if (HasZSensorCapability(sensorType, subModel, fw.Get(kFwSubVariant))) caps |= CAPS_Z_SENSOR;
    } else if (l0 == 'T' && l1 == 'R' && l2 == 'M') {
        caps |= CAPS_Z | CAPS_Z_HIGH;
        if (l3 == 'H') caps |= CAPS_TRMH;
    }

    if (fw.Has(kFwSecondNoiseReduction)) caps |= CAPS_FW18_BIT8;
    if (fw.Has(kFwSuper1024)) caps |= CAPS_FW18_BIT20;
    if (fw.Has(kFwBurstRecording)) caps |= CAPS_FW17_BIT3;
    if (fw.Has(kFwJpegEncoder)) caps |= CAPS_FW19_BIT11;
    // Either feature sets this shared bit, so the capability word cannot tell which one was
    // present.
    if (fw.Has(kFwMonthDayTimeCode) || fw.Has(kFwFeature15Bit10)) caps |= CAPS_FW15_BIT7_10;
    if (fw.Has(kFwFeature15Bit9)) caps |= CAPS_FW15_BIT9;
    if (fw.Has(kFwThirdTimeCodeMode)) caps |= CAPS_FW15_BIT8;
    if (fw.Has(kFwIeee1588)) caps |= CAPS_FW15_BIT11;
    if (fw.Has(kFwFeature15Bit12) || fw.Has(kFwFeature15Bit13)) caps |= CAPS_FW15_BIT12_13;
    if (fw.Has(kFwFeature16Bit6)) caps |= CAPS_FW16_BIT6;
    if (pivFlag != 0) caps |= CAPS_PIV;
    return caps;
}

// Needs six bytes, since the four tag letters start at offset 2; their case is ignored.
bool IsVendorInfoTagValid(const uint8_t* record, size_t size) {
    if (record == nullptr || size < kViTagAt + 4) return false;
    static constexpr char kTag[] = "VINF";
    for (size_t i = 0; i < 4; ++i)
        if (toupper(record[kViTagAt + i]) != kTag[i]) return false;
    return true;
}

// All checks come before the first store, so on failure the output is left untouched. The
// full-size check is what allows the fixed offsets below to be read without further tests.
bool DecodeVendorIdentity(const uint8_t* record, size_t size, VendorIdentity* out) {
    if (out == nullptr || size < kVendorInfoBytes || !IsVendorInfoTagValid(record, size)) return false;
    out->serialNo = LoadLE32(record + kViSerialAt);
    out->color = record[kViColorAt];
    out->hwRevision = LoadLE16(record + kViHwRevisionAt);
    out->modelNumber = LoadLE16(record + kViModelAt);
    out->memConfig = LoadLE16(record + kViMemConfigAt);
    out->clock10kHz = LoadLE16(record + kViClockAt);
    out->minTime100ns = LoadLE16(record + kViMinTimeAt);
    out->irig = record[kViIrigAt];
    out->hasFlash = record[kViFlashAt];
    out->plus = record[kViPlusAt];
    out->firmware = LoadLE16(record + kViFirmwareAt);
    out->hwVersion = LoadLE16(record + kViHwVersionAt);
    out->macLow = LoadLE32(record + kViMacLowAt);
    out->macHigh = LoadLE32(record + kViMacHighAt);
    out->expMode2 = LoadLE16(record + kViExpMode2At);
    out->noCompression = LoadLE16(record + kViNoCompressionAt);
    out->subModel = LoadLE16(record + kViSubModelAt);
    out->vendorWord = LoadLE16(record + kViVendorWordAt);
    return true;
}

namespace {

// One body serves both item types, which share these field names; nState receives the size of
// _QV_ENUMITEM for the extended item too.
template <typename Item>
void FillIdentity(const VendorIdentity& id, Item* item) {
    item->nState = sizeof(_QV_ENUMITEM);  // the public record's size marks it complete
    item->bOpen = 0;
    item->nModelCode = id.modelNumber + 1u;
    item->nHwRevision = id.hwRevision;
    item->bColor = id.color != 0 ? 1 : 0;
    item->nSerialNo = id.serialNo;
    item->nMemConfig = id.memConfig != 0 ? id.memConfig : 2;
    item->nFirmware = id.firmware;
    item->nHwVersion = id.hwVersion;
    item->bIrig = id.irig;
    item->bLongSerial = id.serialNo > 2'999'999'999u ? 1 : 0;
    // Counts of 10 kHz become Hz: 23000 gives 230,000,000. The largest 16-bit count gives
    // 655,350,000, which still fits 32 bits.
    item->nClockHz = id.clock10kHz * 10000u;
    item->nSubModel = id.firmware <= kSubModelLastMissingFirmware ? 0 : id.subModel;
    // Reads nModelCode back from the item, so that field must be filled first. The word counts
    // only for models whose table row says they use it.
    item->bExpMode2 = ModelRowOf(item->nModelCode).expMode2Word && id.expMode2 == kExpMode2Available ? 1 : 0;
    // Units of 100 ns become ns, so 25 gives 2500; a zero word falls back to 1000 ns.
    item->nMinTimeNs = id.minTime100ns != 0 ? id.minTime100ns * 100u : 1000u;
    item->bPlus = id.plus;
    item->bHasFlash = id.hasFlash;
    item->nMacLow = id.macLow;
    item->nMacHigh = id.macHigh;
}

}  // namespace

void ApplyVendorIdentity(const VendorIdentity& id, _QV_ENUMITEM* item) {
    if (item != nullptr) FillIdentity(id, item);
}

void ApplyVendorIdentity(const VendorIdentity& id, _QV_ENUMITEMEX* item) {
    if (item != nullptr) FillIdentity(id, item);
}

// Text shorter than 17 characters is refused with both outputs untouched; either output may be
// null.
bool MacTextToNumber(const char* text, uint32_t* low, uint32_t* high) {
    if (text == nullptr || strnlen(text, kMacTextChars) < kMacTextChars) return false;
    const uint64_t mac = MacTextToAddress(text);
    if (high) *high = static_cast<uint32_t>(mac >> 32);
    if (low) *low = static_cast<uint32_t>(mac);
    return true;
}

uint32_t IpTextToNumber(const char* text) {
    uint32_t address = 0;
    if (text == nullptr) return 0;
    const char* p = text;
    if (*p == '[') ++p;
    int value = 0;
    for (int group = 0; group < 4; ++group) {
        char digits[4] = {};
        int n = 0;
        // At most three characters are taken, leaving the fourth byte of digits as the terminator
        // sscanf needs.
        while (n < 3 && p[n] != '\0' && p[n] != '.' && p[n] != ']') {
            digits[n] = p[n];
            ++n;
        }
        sscanf(digits, "%d", &value);  // a group without digits keeps the previous value
        // Only the low eight bits of a group are kept, so 300 becomes 44 and cannot spill into the
        // neighbouring group.
        address = (address << 8) + (static_cast<uint32_t>(value) & 0xFF);
        p += n;
        if (group < 3 && *p != '\0') ++p;  // the separator; never past the text's end
    }
    return address;
}

}  // namespace qvport
