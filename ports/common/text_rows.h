// The rows of a text-protocol command table (the KF and BN cameras): a text
// that goes out, and a field read from a reply.
//
// A text is a printf format whose first value is the camera's bus address
// ("#%02X" then the code's two digits), followed by the arguments and, for a
// command that is answered, CR LF. The identify text is bare (no "#" and no
// address). A field is the position of a number in the reply (characters from
// the start of the reply, "#" being character 0) and its number of hexadecimal
// digits.
//
// Rows are made only at compile time: a row whose text does not carry its code,
// or whose field lies in the reply's header or has an odd width, does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ports/common/text_commands.h"

namespace textrows {

consteval int HexDigitValue(char c) {
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// "#%02X" and the code's two upper-case digits, or the bare code of the identify text.
consteval bool NamesItsCode(uint8_t code, const char* format) {
    const int at = format[0] == '#' ? 5 : 0;
    if (at == 5 && !(format[1] == '%' && format[2] == '0' && format[3] == '2' && format[4] == 'X')) return false;
    const int high = HexDigitValue(format[at]), low = HexDigitValue(format[at + 1]);
    return high >= 0 && low >= 0 && high * 16 + low == code;
}

}  // namespace textrows

struct TextCommand {
    consteval TextCommand(uint8_t commandCode, const char* text) : code(commandCode), format(text) {
        if (!textrows::NamesItsCode(commandCode, text)) throw "the text does not carry the code of its row";
    }
    uint8_t code;
    const char* format;
};

struct TextField {
    consteval TextField(uint8_t commandCode, uint8_t first, uint8_t count)
        : code(commandCode), at(first), digits(count) {
        if (first < 7 || !(count == 2 || count == 4 || count == 8))
            throw "the field lies in the header or has an odd width";
    }
    uint8_t code;    // the command whose reply holds it
    uint8_t at;      // its first character
    uint8_t digits;  // 2, 4 or 8
};

// A camera name goes out between '"', on one line, into a 128-byte field: a
// name longer than 127 characters, or holding '"', CR or LF, cannot.
inline bool TextNameFitsCommand(const char* name) {
    constexpr size_t kLongestName = 127;
    if (name == nullptr || strlen(name) > kLongestName) return false;
    return strpbrk(name, "\"\r\n") == nullptr;
}
