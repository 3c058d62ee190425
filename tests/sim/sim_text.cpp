/*
 * Turns numbers into fixed-width text fields and back, and builds a camera's reply while applying
 * scripted faults to it. Parsing reports bad input as an empty optional or false, never as a
 * partial number. Reply shaping first gathers the effects of the matching rules, then assembles,
 * pads and cuts the text, so those last steps keep their order whatever the order of the rules.
 */
#include "tests/sim/sim_text.h"

#include <cstdio>

namespace qvsim {
namespace {

std::optional<uint32_t> NumberAt(std::string_view text, size_t at, size_t digits, uint32_t base) {
    // The order matters: once `at` is known to be within the text, the subtraction cannot wrap.
    if (at > text.size() || digits > text.size() - at || digits == 0) return std::nullopt;
    uint32_t value = 0;
    for (char c : text.substr(at, digits)) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// The width is a minimum: 0x123 in 2 hexadecimal digits stays "123", while 10 in 4 gives "000A".
std::string Digits(uint32_t value, size_t digits, const char* format) {
    char text[24];
    snprintf(text, sizeof text, format, static_cast<int>(digits), value);
    return text;
}

}  // namespace

std::string Hex(uint32_t value, size_t digits) { return Digits(value, digits, "%0*X"); }

std::string Decimal(uint32_t value, size_t digits) { return Digits(value, digits, "%0*u"); }

std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits) {
    return NumberAt(text, at, digits, 16);
}

std::optional<uint32_t> DecimalAt(std::string_view text, size_t at, size_t digits) {
    return NumberAt(text, at, digits, 10);
}

// "01001F" with widths 2 and 4 gives 1 and 31. On failure `out` keeps the fields read before the
// bad one.
bool Fields(std::string_view arguments, std::initializer_list<size_t> widths, std::vector<uint32_t>& out) {
    out.clear();
    size_t at = 0;
    for (size_t width : widths) {
        const auto value = HexAt(arguments, at, width);
        if (!value) return false;
        out.push_back(*value);
        at += width;
    }
    return at == arguments.size();
}

std::optional<TextAnswer> ShapeReply(std::vector<TextRule>& rules, int code, const std::string& address,
                                     std::string status, std::string echo, std::string data) {
    TextAnswer answer;
    bool silence = false;
    size_t truncateTo = std::string::npos, fillTo = 0;
    for (TextRule& rule : rules) {
        if (rule.times == 0 || (rule.code != TextRule::kAnyCode && rule.code != code)) continue;
        // A negative count is never used up. Silenced replies use up the other matching rules too,
        // and of two rules with the same fault the later wins.
        if (rule.times > 0) --rule.times;
        switch (rule.fault) {
        case TextFault::Silence: silence = true; break;
        case TextFault::Status: status = rule.text; break;
        case TextFault::Data: data = rule.text; break;
        case TextFault::WrongCode:
            echo = rule.text.empty() ? Hex(static_cast<uint8_t>(code + 1), kByteDigits) : rule.text;
            break;
        case TextFault::Late: answer.delayMs = rule.delayMs; break;
        case TextFault::OtherAddress: answer.otherAddress = true; break;
        case TextFault::Truncate: truncateTo = rule.length; break;
        case TextFault::Fill: fillTo = rule.length; break;
        }
    }
    if (silence) return std::nullopt;
    std::string body = kTextMarker + address + status + echo + data;
    // Comparing sums keeps the unsigned difference from wrapping. A body of 9 filled to 20 gets 9
    // zeros, and CR LF makes up the rest.
    if (fillTo > body.size() + kTextLineEnd.size()) body.append(fillTo - body.size() - kTextLineEnd.size(), '0');
    answer.text = body + std::string(kTextLineEnd);
    // Cutting comes after filling and may take the CR LF away; it never lengthens the reply.
    if (truncateTo < answer.text.size()) answer.text.resize(truncateTo);
    return answer;
}

}  // namespace qvsim
