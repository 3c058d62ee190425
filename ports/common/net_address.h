// IPv4 and MAC addresses between their numeric and text forms. Numeric IPv4
// addresses and masks have the first octet in the top byte; a numeric MAC is a
// pair: the last four bytes, and the first two bytes in the low half of the high
// word. Adapter address texts are bracketed ("[192.168.1.2]"), adapter MAC texts
// use colons, camera MAC texts use hyphens.
#pragma once

#include <cstdint>

// Room for every text written below, terminator included.
constexpr int kAddressTextBytes = 18;

// Splits the text at "]", ".", CR and LF and reads the first four parts as
// decimal numbers cut to 8 bits; missing parts give 0.
void StringAddressToByte(const char* text, uint8_t* octet1, uint8_t* octet2, uint8_t* octet3, uint8_t* octet4);
// The same after the first character (the opening bracket).
void StringAddressToByteSquare(const char* text, uint8_t* octet1, uint8_t* octet2, uint8_t* octet3, uint8_t* octet4);
void StringAddressToLong(const char* text, uint32_t* value);
void StringAddressToLongSquare(const char* text, uint32_t* value);

// "[%u.%u.%u.%u]" into buffer (kAddressTextBytes).
void ByteAddressToString(uint8_t octet1, uint8_t octet2, uint8_t octet3, uint8_t octet4, char* buffer);
void ByteAddressToString(uint32_t value, char* buffer);
// The hyphen form, first byte first, into buffer (kAddressTextBytes).
void MACAddressToString(uint32_t low, uint32_t high, char* buffer);
// Six hexadecimal pairs at positions 0, 3, ... 15 whatever the separators; a text
// of fewer than 17 characters gives false and leaves the outputs unchanged.
bool StringToMACAddress(const char* text, uint32_t* low, uint32_t* high);

// Multicast, loopback, the subnet's broadcast address or its own address.
bool IsForbiddenAddress(uint32_t ip, uint32_t mask);
// Kept for the interface's completeness: true, outputs unchanged.
bool MACAddressFromIPAddress(uint32_t ip, uint32_t* macLow, uint32_t* macHigh);
