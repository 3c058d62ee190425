/*
 * Turns MAC text into a zeroed target record, parsing the address from the record's own cut,
 * upper-cased copy and not from the caller's string.
 */
#include "driver/mac_text.h"

#include <cstring>

#include "camera/models/interface_types.h"
#include "driver/text_fields.h"
#include "platform/mac_text.h"
#include "platform/os_strings.h"

_QV_ENUMITEMEX MacTargetRecord(const char* macText) {
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    CopyTextField(record.szMacText, macText, kMacTextChars);
    strupr(record.szMacText);
    const uint64_t mac = MacTextToAddress(record.szMacText);
    // Address 0x001122334455 gives low word 0x22334455 and high word 0x0011.
    record.nMacLow = static_cast<uint32_t>(mac);
    record.nMacHigh = static_cast<uint32_t>(mac >> 32);
    record.nInterface = kInterfaceEthernet;
    return record;
}
