// The blocks the Wi-Fi calls exchange with a camera through its plug-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvDriver.h"

inline constexpr size_t kWiFiJoinBlockBytes = 65;   // connect: mode byte, network name, pass phrase
inline constexpr size_t kWiFiQueryBlockBytes = 60;  // answer of a query command
inline constexpr size_t kWiFiScanBytes = 771;       // count byte and 22 entries of 35 bytes
inline constexpr int32_t kWiFiScanEntries = 22;
inline constexpr size_t kWiFiScanEntryBytes = 35;  // three signed bytes and a 32-byte name
inline constexpr size_t kWiFiTextChars = 31;       // a name or pass phrase without its terminator

// The connect block: byte 0 the low byte of word 0, bytes 1-32 the network
// name, bytes 33-64 the pass phrase, each text cut to 31 characters and
// terminated inside its 32 bytes.
void BuildWiFiJoinBlock(const _QV_WIFI_CMD& command, uint8_t* block);

// Takes a query answer into the caller's record: the network name from byte 4,
// word 1 from byte 36, word 2 from byte 40, word 0 from byte 56.
void ReadWiFiQueryBlock(const uint8_t* block, _QV_WIFI_CMD& command);

// Writes the access points of a scan into at most capacity entries: the count
// byte is signed, limited to the 22 entries of the scan and to the capacity,
// and a negative count writes nothing. Names from the camera are cut to 31
// characters and always terminated. The number of entries written.
int32_t CopyAccessPoints(const uint8_t* scan, _QV_WIFI_AP* entries, int32_t capacity);
