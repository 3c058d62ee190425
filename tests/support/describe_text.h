// Reading what the trace log's describing functions (CXTrace::Get...Descr and the
// like) write for a code: into a buffer of exactly the room callers give, filled
// beforehand so that a missing terminator or an untouched buffer shows. And the
// records its hexadecimal dumps are tested with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace qvtest {

using DescribeFn = void (*)(int, char*);

// The text written for code; the buffer holds `before` first ('#' throughout
// when null).
inline std::string DescribeText(DescribeFn describe, int code, const char* before = nullptr) {
    char out[CXTrace::kDescrBytes];
    if (before)
        snprintf(out, sizeof out, "%s", before);
    else
        memset(out, '#', sizeof out);
    describe(code, out);
    return std::string(out, strnlen(out, sizeof out));
}

// The fallback "Command %02X" / "Error %02X" of a code, as printf writes it.
inline std::string HexFallback(const char* word, int code) {
    char text[32];
    snprintf(text, sizeof text, "%s %02X", word, static_cast<unsigned>(code));
    return text;
}

// A binary record as trace lines get it: header bytes 42 01 00 and the code,
// the u16 words 0x1234 and 0x0008 (little-endian), then the payload 0xA0, 0xA1, ...
inline std::vector<uint8_t> TracedRecord(uint8_t code, int length) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const uint8_t header[8] = {0x42, 0x01, 0x00, code, 0x34, 0x12, 0x08, 0x00};
    for (int i = 0; i < length; ++i) bytes[i] = i < 8 ? header[i] : static_cast<uint8_t>(0xA0 + i - 8);
    return bytes;
}

}  // namespace qvtest
