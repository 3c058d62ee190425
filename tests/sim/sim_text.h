// What the simulated cameras of the text protocol (KF and BN) share: the
// hexadecimal fields of their texts, the scriptable misbehaviour of a reply and
// the reply as a carrier sends it.
//
//   command  "#" address code arguments CR LF
//   reply    "#" address status code data CR LF: the address at characters 1-2,
//            the status at 3-4, the echoed code at 5-6 and the data from 7
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

constexpr std::string_view kTextLineEnd = "\r\n";
constexpr char kTextMarker = '#';
// A command: "#", the address at 1-2, the code at 3-4, its arguments from 5.
constexpr size_t kCommandAddressAt = 1, kCommandCodeAt = 3, kArgumentsAt = 5;
// A reply: the status at 3-4, the echoed code at 5-6, the data from 7.
constexpr size_t kReplyStatusAt = 3, kReplyCodeAt = 5, kReplyDataAt = 7;
// The identify text has no address.
constexpr std::string_view kIdentifyText = "54\r\n";
// Names travel between quotes.
constexpr char kQuote = '"';
// Exposure texts carry a sub-command before the value: 01 and 02.
constexpr uint32_t kExposureFirst = 1, kExposureSecond = 2;
// Widths of the fields, in hexadecimal digits.
constexpr size_t kByteDigits = 2, kShortDigits = 4, kWordDigits = 8;

// `value` in at least `digits` upper-case hexadecimal digits, zeros in front.
std::string Hex(uint32_t value, size_t digits);
// `value` in at least `digits` decimal digits, zeros in front.
std::string Decimal(uint32_t value, size_t digits);
// The value of exactly `digits` upper- or lower-case hexadecimal digits at `at`.
std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits);
// The value of exactly `digits` decimal digits at `at`.
std::optional<uint32_t> DecimalAt(std::string_view text, size_t at, size_t digits);
// Reads hexadecimal fields of the given widths that fill `arguments` exactly.
bool Fields(std::string_view arguments, std::initializer_list<size_t> widths, std::vector<uint32_t>& out);

// Every rule that matches a command applies to its reply and counts one of its
// times; texts the camera does not answer anyway count for none. The command
// itself is carried out whatever becomes of its reply.
enum class TextFault {
    Silence,       // no reply
    Status,        // the status characters are `text` ("01", "12", "18", ...)
    Data,          // the reply data (from character 7) is `text` in place of the camera's
    WrongCode,     // the echoed code is `text` (the next code when empty)
    Late,          // the reply comes `delayMs` later, after the exchange gave up
    OtherAddress,  // the reply comes from the camera's second address
    Truncate,      // only the first `length` characters of the reply are sent
    Fill,          // the reply is padded with '0' before its CR LF to `length` characters
};

struct TextRule {
    static constexpr int kAnyCode = -1;
    static constexpr int kAlways = -1;
    static constexpr uint32_t kLateMs = 1500;  // after the KF command time-out of 1.2 s

    TextFault fault = TextFault::Silence;
    int code = kAnyCode;  // the command code it applies to (0x54 the identify text)
    int times = 1;        // how many matching commands it applies to; kAlways
    std::string text{};
    size_t length = 0;
    uint32_t delayMs = kLateMs;
};

// A reply as the carrier sends it (text, or any bytes: a BN frame chunk).
struct TextAnswer {
    std::string text;
    uint32_t delayMs = 0;       // sent this much later
    bool otherAddress = false;  // sent from the second address
};

// The reply "#" address status echo data CR LF to a command of `code`, shaped by
// the rules that match it (their times counted); none when a rule silences it.
std::optional<TextAnswer> ShapeReply(std::vector<TextRule>& rules, int code, const std::string& address,
                                     std::string status, std::string echo, std::string data);

}  // namespace qvsim
