/*
 * Translates between the driver's Wi-Fi records and the fixed byte blocks a camera exchanges.
 * Constant offsets locate the fields, and static asserts tie the last field of each layout to the
 * block size in the header. The functions keep no state and take no block length, so the caller
 * must supply blocks of full size.
 */
#include "driver/wifi_blocks.h"

#include <algorithm>
#include <cstring>

#include "driver/text_fields.h"
#include "platform/byte_order.h"

namespace {

constexpr size_t kTextFieldBytes = kWiFiTextChars + 1;

constexpr size_t kJoinModeAt = 0;
constexpr size_t kJoinNameAt = 1;
constexpr size_t kJoinPassPhraseAt = kJoinNameAt + kTextFieldBytes;
static_assert(kJoinPassPhraseAt + kTextFieldBytes == kWiFiJoinBlockBytes);

// Bytes 0-3 and 44-55 of the answer are not read.
constexpr size_t kQueryNameAt = 4;
constexpr size_t kQueryWord1At = 36;
constexpr size_t kQueryWord2At = 40;
constexpr size_t kQueryWord0At = 56;
static_assert(kQueryWord0At + 4 == kWiFiQueryBlockBytes);

constexpr size_t kScanEntriesAt = 1;
constexpr size_t kScanValues = 3;
static_assert(kScanEntriesAt + kWiFiScanEntries * kWiFiScanEntryBytes == kWiFiScanBytes);

}  // namespace

void BuildWiFiJoinBlock(const _QV_WIFI_CMD& command, uint8_t* block) {
    // CopyTextField writes only the text and one terminator; without this the rest of each 32-byte
    // field would keep the buffer's old bytes.
    memset(block, 0, kWiFiJoinBlockBytes);
    block[kJoinModeAt] = static_cast<uint8_t>(command.nWord0);
    CopyTextField(reinterpret_cast<char*>(block + kJoinNameAt), command.szNetworkName, kWiFiTextChars);
    CopyTextField(reinterpret_cast<char*>(block + kJoinPassPhraseAt), command.szPassPhrase, kWiFiTextChars);
}

void ReadWiFiQueryBlock(const uint8_t* block, _QV_WIFI_CMD& command) {
    CopyTextField(command.szNetworkName, reinterpret_cast<const char*>(block + kQueryNameAt), kWiFiTextChars);
    command.nWord1 = LoadLE32(block + kQueryWord1At);
    command.nWord2 = LoadLE32(block + kQueryWord2At);
    command.nWord0 = LoadLE32(block + kQueryWord0At);
}

int32_t CopyAccessPoints(const uint8_t* scan, _QV_WIFI_AP* entries, int32_t capacity) {
    // A count byte of 0xFF reads as -1 and gives 0 entries; 30 with capacity 10 gives 10.
    const int32_t n =
        std::max(0, std::min({static_cast<int32_t>(static_cast<int8_t>(scan[0])), kWiFiScanEntries, capacity}));
    for (int32_t i = 0; i < n; ++i) {
        // Entry 2 starts at 1 + 2 * 35 = 71, its name at 74.
        const uint8_t* entry = scan + kScanEntriesAt + static_cast<size_t>(i) * kWiFiScanEntryBytes;
        _QV_WIFI_AP& out = entries[i];
        for (size_t v = 0; v < kScanValues; ++v) out.anScanValue[v] = static_cast<int8_t>(entry[v]);
        CopyTextField(out.szNetworkName, reinterpret_cast<const char*>(entry + kScanValues), kWiFiTextChars);
    }
    return n;
}
