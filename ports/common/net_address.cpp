/*
 * Converts IPv4 and hardware addresses between text and numbers, and tells which IPv4 addresses a
 * camera cannot have. IPv4 text is parsed in one place, SplitAddress; the Square variants first
 * drop one leading character, and the Long variants pack the four parts with the first octet in
 * the top byte. IPv4 parsing reports no failure: parts it does not find are 0.
 */
#include "ports/common/net_address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ports/common/camera_identity.h"

namespace {

constexpr size_t kTextCopyChars = 255;

// First octets (the address's top byte) of addresses no camera can have.
constexpr int kFirstOctetShift = 24;
constexpr uint32_t kFirstMulticastOctet = 224;
constexpr uint32_t kLastMulticastOctet = 239;
constexpr uint32_t kLoopbackOctet = 127;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// An opening bracket is no separator, so it must be dropped first: strtol would read "[10" as 0.
bool IsAddressSeparator(char character) {
    return character == ']' || character == '.' || character == '\r' || character == '\n';
}

// The first four non-empty parts of the text (at most 255 characters of it).
void SplitAddress(const char* text, uint8_t parts[4]) {
    memset(parts, 0, 4);
    if (text == nullptr) return;
    const size_t length = strnlen(text, kTextCopyChars);
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        while (at < length && IsAddressSeparator(text[at])) ++at;
        // Parts not found keep their 0: "10.1" gives 10, 1, 0, 0.
        if (at >= length) return;
        char number[kTextCopyChars + 1];
        size_t n = 0;
        while (at < length && !IsAddressSeparator(text[at])) number[n++] = text[at++];
        number[n] = '\0';
        // Only the low 8 bits are kept, so 300 gives 44; a part that does not begin with a number
        // gives 0.
        parts[part] = static_cast<uint8_t>(strtol(number, nullptr, 10));
    }
}

// An empty text is returned as it is, so the pointer never steps past the terminator.
const char* AfterBracket(const char* text) { return (text != nullptr && text[0] != '\0') ? text + 1 : text; }

void StoreParts(const uint8_t parts[4], uint8_t* octet1, uint8_t* octet2, uint8_t* octet3, uint8_t* octet4) {
    if (octet1) *octet1 = parts[0];
    if (octet2) *octet2 = parts[1];
    if (octet3) *octet3 = parts[2];
    if (octet4) *octet4 = parts[3];
}

uint32_t PartsToLong(const uint8_t parts[4]) {
    return (uint32_t{parts[0]} << 24) | (uint32_t{parts[1]} << 16) | (uint32_t{parts[2]} << 8) | parts[3];
}

}  // namespace

void StringAddressToByte(const char* text, uint8_t* octet1, uint8_t* octet2, uint8_t* octet3, uint8_t* octet4) {
    uint8_t parts[4];
    SplitAddress(text, parts);
    StoreParts(parts, octet1, octet2, octet3, octet4);
}

void StringAddressToByteSquare(const char* text, uint8_t* octet1, uint8_t* octet2, uint8_t* octet3, uint8_t* octet4) {
    StringAddressToByte(AfterBracket(text), octet1, octet2, octet3, octet4);
}

void StringAddressToLong(const char* text, uint32_t* value) {
    uint8_t parts[4];
    SplitAddress(text, parts);
    if (value) *value = PartsToLong(parts);
}

void StringAddressToLongSquare(const char* text, uint32_t* value) { StringAddressToLong(AfterBracket(text), value); }

// The write is bounded by kAddressTextBytes, not by the real size of the buffer, so the caller
// must provide that many bytes.
void ByteAddressToString(uint8_t octet1, uint8_t octet2, uint8_t octet3, uint8_t octet4, char* buffer) {
    if (buffer) snprintf(buffer, kAddressTextBytes, "[%u.%u.%u.%u]", octet1, octet2, octet3, octet4);
}

void ByteAddressToString(uint32_t value, char* buffer) {
    ByteAddressToString(static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), buffer);
}

// The first two bytes come from the low half of `high`: 0x0011 and 0x22334455 give
// "00-11-22-33-44-55".
void MACAddressToString(uint32_t low, uint32_t high, char* buffer) {
    if (buffer)
        snprintf(buffer, kAddressTextBytes, "%02X-%02X-%02X-%02X-%02X-%02X", (high >> 8) & 0xFF, high & 0xFF,
                 (low >> 24) & 0xFF, (low >> 16) & 0xFF, (low >> 8) & 0xFF, low & 0xFF);
}

bool StringToMACAddress(const char* text, uint32_t* low, uint32_t* high) {
    return qvport::MacTextToNumber(text, low, high);
}

bool IsForbiddenAddress(uint32_t ip, uint32_t mask) {
    const uint32_t first = ip >> kFirstOctetShift;
    if (first >= kFirstMulticastOctet && first <= kLastMulticastOctet) return true;
    if (first == kLoopbackOctet) return true;
    if ((ip | mask) == kAllOnes) return true;  // the subnet's broadcast address
    return ip != 0 && (ip & ~mask) == 0;       // the subnet's own address
}

bool MACAddressFromIPAddress(uint32_t, uint32_t*, uint32_t*) { return true; }
