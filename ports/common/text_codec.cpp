/*
 * Turns text digits into integers and back: the hex readers sum shifted results of hex, so its -1
 * enters the sum like a digit, while the writers format through snprintf.
 */
#include "ports/common/text_codec.h"

#include <cstdio>

int hex(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// 528 is 11 x 48, the ASCII offset of '0' weighted by ten and by one.
uint8_t dec2c(const char* digits) { return static_cast<uint8_t>(10 * digits[0] + digits[1] - 528); }

int hex2c(const char* digits) { return 16 * hex(digits[0]) + hex(digits[1]); }

namespace {

// The mask turns -1 into 255, so hex2s reads "000G" as 0x00FF.
uint32_t LowByte(char digit) { return static_cast<uint32_t>(hex(digit)) & 0xFFu; }

}  // namespace

uint16_t hex2s(const char* digits) {
    return static_cast<uint16_t>((LowByte(digits[0]) << 12) + (LowByte(digits[1]) << 8) + (LowByte(digits[2]) << 4) +
                                 LowByte(digits[3]));
}

uint32_t hex2i(const char* digits) {
    uint32_t value = (static_cast<uint32_t>(hex(digits[0])) << 28) + (static_cast<uint32_t>(hex(digits[1])) << 24);
    // Shifts run from 20 for digit 2 down to 0 for digit 7.
    for (int i = 2; i < 8; ++i) value += LowByte(digits[i]) << (4 * (7 - i));
    return value;
}

int i2hex(uint32_t value, char* text) { return std::snprintf(text, 9, "%04X", static_cast<unsigned>(value)); }

// Two digits are the minimum: 5 gives "05", 0x1234 gives "1234".
int s2hex(uint16_t value, char* text) { return std::snprintf(text, 5, "%02X", static_cast<unsigned>(value)); }

int c2hex(uint8_t value, char* text) { return std::snprintf(text, 3, "%02X", static_cast<unsigned>(value)); }
