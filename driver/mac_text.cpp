#include "driver/mac_text.h"

#include <cstring>

#include "driver/interface_types.h"
#include "driver/text_fields.h"
#include "platform/os_strings.h"

namespace {

uint32_t HexDigit(char c) {
    const auto code = static_cast<uint8_t>(c);
    return c >= '0' && c <= '9' ? code - '0' : code - 55u;
}

}  // namespace

uint64_t ParseMacText(const char* upperText) {
    constexpr int kPairs = 6;
    constexpr int kPairStride = 3;  // two digits and a separator
    uint64_t mac = 0;
    for (int i = 0; i < kPairs; ++i) {
        const char* pair = upperText + i * kPairStride;
        const uint32_t value = HexDigit(pair[0]) * 16 + HexDigit(pair[1]);
        mac = (mac << 8) | (value & 0xFF);
    }
    return mac;
}

_QV_ENUMITEMEX MacTargetRecord(const char* macText) {
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    CopyTextField(record.szMacText, macText, kMacTextChars);
    strupr(record.szMacText);
    const uint64_t mac = ParseMacText(record.szMacText);
    record.nMacLow = static_cast<uint32_t>(mac);
    record.nMacHigh = static_cast<uint32_t>(mac >> 32);
    record.nInterface = kInterfaceEthernet;
    return record;
}
