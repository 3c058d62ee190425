// How trace lines show codes and records: the fallback texts of codes that a list
// has no text for, the hexadecimal dump of a binary record and the one-line form
// of a text-protocol line. The lists and their texts live with the code that owns
// each code space.
#include <algorithm>
#include <cstdio>

#include "platform/byte_order.h"
#include "platform/trace.h"

namespace {

// Binary records: an 8-byte header (four bytes, then the length and the
// sequence id as 16-bit words), then at most this many payload bytes traced.
constexpr int kRecordHeaderBytes = 8;
constexpr int kRecordLengthAt = 4;
constexpr int kRecordSeqIdAt = 6;
constexpr int kMaxTracedPayload = 40;
// Header "%02X %02X %02X %02X %04X %04X", a blank, and two digits per payload byte.
constexpr int kHeaderTextChars = 4 * 3 + 2 * 5 - 1;
static_assert(kHeaderTextChars + 1 + 2 * kMaxTracedPayload < CXTrace::kCommandTextBytes);

// A text-protocol command or answer is traced up to this many characters.
constexpr int kKFTracedChars = 80;
static_assert(kKFTracedChars < CXTrace::kKFCommandTextBytes);

// Writes two upper-case digits per byte, then a terminator.
void WriteHex(char* out, const uint8_t* bytes, int count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    *out = '\0';
}

void CopyText(const char* text, char* out) { snprintf(out, CXTrace::kDescrBytes, "%s", text); }

// "Command %02X" and "Error %02X" show the code's 32 bits, as printf does.
void CopyTextOrHex(const char* text, const char* fallback, int code, char* out) {
    if (text)
        CopyText(text, out);
    else
        snprintf(out, CXTrace::kDescrBytes, "%s %02X", fallback, static_cast<unsigned>(code));
}

}  // namespace

void CXTrace::DescribeCommand(const char* name, int code, char* out) { CopyTextOrHex(name, "Command", code, out); }

void CXTrace::DescribeStatus(const char* text, int code, char* out) { CopyTextOrHex(text, "Error", code, out); }

void CXTrace::DescribeExchange(const char* text, char* out) {
    if (text)
        snprintf(out, kDescrBytes, "'%s'", text);
    else
        CopyText("No error", out);
}

void CXTrace::DescribeParameter(const char* name, int id, char* out) {
    if (name)
        CopyText(name, out);
    else
        snprintf(out, kDescrBytes, "Parameter %d", id);
}

void CXTrace::DescribeIfKnown(const char* text, char* out) {
    // Callers put their own fallback (often an empty text) there first.
    if (text) CopyText(text, out);
}

void CXTrace::DumpRecord(const void* record, int length, bool headerOnly, char* out) {
    out[0] = '\0';
    if (record == nullptr || length <= 0) return;
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (length < kRecordHeaderBytes) {
        WriteHex(out, bytes, length);
        return;
    }
    char* end = out + sprintf(out, "%02X %02X %02X %02X %04X %04X", bytes[0], bytes[1], bytes[2], bytes[3],
                              LoadLE16(bytes + kRecordLengthAt), LoadLE16(bytes + kRecordSeqIdAt));
    if (headerOnly) return;
    const int payload = std::min(length - kRecordHeaderBytes, kMaxTracedPayload);
    if (payload <= 0) return;
    *end++ = ' ';
    WriteHex(end, bytes + kRecordHeaderBytes, payload);
}

void CXTrace::GetKFCommandString(const char* text, char* out) {
    // A trace line stays one line: the protocol's CR LF become blanks.
    int n = 0;
    for (; text && n < kKFTracedChars && text[n] != '\0'; ++n)
        out[n] = (text[n] == '\r' || text[n] == '\n') ? ' ' : text[n];
    out[n] = '\0';
}

void CXTrace::GetGEVCommandDescr(int, char*) {}
