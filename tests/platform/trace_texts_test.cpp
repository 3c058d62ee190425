// How trace lines show codes and records: the fallbacks of codes a list has no
// text for, the hexadecimal dump of a binary record and the one-line form of a
// text-protocol line. The lists themselves are tested beside their owners.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "tests/support/describe_text.h"

namespace {

using qvtest::TracedRecord;

// Runs a describe function on a buffer filled with '#' and returns what it wrote. The fill makes
// mistakes visible: with no terminator written, strnlen stops at the buffer's end and the '#'
// characters appear in the result, as they also do when nothing is written.
template <typename Describe>
std::string Written(Describe describe) {
    char out[CXTrace::kDescrBytes];
    memset(out, '#', sizeof out);
    describe(out);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(TraceFallbacks, CommandsAndStatusesWithoutTextShowTheirCodeInHex) {
    struct Case {
        const char* text;
        int code;
        std::string command, status;
    };
    // The fallback pads to two hex digits but does not cut: 12 gives 0C and 0x100 gives 100. A
    // negative code appears as its 32-bit pattern, so -1 gives FFFFFFFF. Only a null text triggers
    // the fallback; an empty one is written as it is.
    const Case cases[] = {
        {nullptr, 0x08, "Command 08", "Error 08"},
        {nullptr, 12, "Command 0C", "Error 0C"},
        {nullptr, 0xCE, "Command CE", "Error CE"},
        {nullptr, 0x100, "Command 100", "Error 100"},
        {nullptr, -1, "Command FFFFFFFF", "Error FFFFFFFF"},
        {"Get Info", 0x02, "Get Info", "Get Info"},
        {"", 0x02, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](char* out) { CXTrace::DescribeCommand(c.text, c.code, out); }), c.command) << c.code;
        EXPECT_EQ(Written([&](char* out) { CXTrace::DescribeStatus(c.text, c.code, out); }), c.status) << c.code;
    }
}

TEST(TraceFallbacks, ExchangeResultsQuotedOrNoError) {
    EXPECT_EQ(Written([](char* out) { CXTrace::DescribeExchange("Command Time out", out); }), "'Command Time out'");
    EXPECT_EQ(Written([](char* out) { CXTrace::DescribeExchange(nullptr, out); }), "No error");
}

TEST(TraceFallbacks, ParametersWithoutTextShowTheirIdInDecimal) {
    struct Case {
        const char* text;
        int id;
        std::string written;
    };
    const Case cases[] = {
        {nullptr, 143, "Parameter 143"},
        {nullptr, -1, "Parameter -1"},
        {nullptr, INT_MIN, "Parameter -2147483648"},
        {"QVP_GAIN", 0, "QVP_GAIN"},
        {"", 142, ""},  // an empty text is a text: no fallback
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written([&](char* out) { CXTrace::DescribeParameter(c.text, c.id, out); }), c.written) << c.id;
}

// A null text must leave the buffer alone, so a caller can put a default there first and let a
// known text replace it.
TEST(TraceFallbacks, UnknownCodeLeavesTheCallersText) {
    char out[CXTrace::kDescrBytes] = "caller's text";
    CXTrace::DescribeIfKnown(nullptr, out);
    EXPECT_STREQ(out, "caller's text");
    CXTrace::DescribeIfKnown("Timeout error.", out);
    EXPECT_STREQ(out, "Timeout error.");
}

TEST(TraceFallbacks, GEVCommandWritesNothing) {
    char out[CXTrace::kDescrBytes] = "kept";
    CXTrace::GetGEVCommandDescr(0x80, out);
    EXPECT_STREQ(out, "kept");
}

// A row may hold a null text, so a null result does not tell a listed code without text (0) from a
// code that is not listed (8).
TEST(TraceLookup, FindsTheRowOfACodeAndMeasuresTheLongestText) {
    constexpr TraceTextRow kRows[] = {{-1, "minus one"}, {0, nullptr}, {7, "seven"}, {7, "second seven"}};
    EXPECT_STREQ(FindTraceText(kRows, -1), "minus one");
    EXPECT_STREQ(FindTraceText(kRows, 7), "seven") << "the first row of a code";
    EXPECT_EQ(FindTraceText(kRows, 0), nullptr);
    EXPECT_EQ(FindTraceText(kRows, 8), nullptr);
    // The 12 is the length of "second seven" without a terminator. That row counts even though a
    // lookup stops at the first 7, and the check runs at compile time.
    static_assert(LongestTraceText(kRows) == 12, "null texts are skipped");
}

// The length is passed apart from the vector, so a test can claim fewer bytes than the record
// holds, or a negative number.
std::string Dump(const std::vector<uint8_t>& record, int length, bool headerOnly = false) {
    char out[CXTrace::kCommandTextBytes];
    memset(out, '#', sizeof out);
    CXTrace::DumpRecord(record.data(), length, headerOnly, out);
    return std::string(out, strnlen(out, sizeof out));
}

// Payload digits of TracedRecord(): "A0A1..." for n bytes.
std::string PayloadDigits(int n) {
    // The bytes count up from A0, so 40 of them end in C7 and a dropped or repeated byte changes
    // the text.
    std::string digits;
    for (int i = 0; i < n; ++i) {
        char two[3];
        snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<uint8_t>(0xA0 + i)));
        digits += two;
    }
    return digits;
}

TEST(TraceRecordDump, HeaderBlankAndPayload) {
    const std::string header07 = "42 01 00 07 1234 0008";
    struct Case {
        const char* what;
        int length;
        bool headerOnly;
        std::string text;
    };
    // The last header word reads 0008 in all these records, yet the payload shown grows with the
    // length argument, up to 40 bytes. The blank after the header appears only when payload
    // follows.
    const Case cases[] = {
        {"Set Parameter, 16 bytes", 16, false, header07 + " A0A1A2A3A4A5A6A7"},
        {"8-byte record: no trailing blank", 8, false, header07},
        {"one payload byte", 9, false, header07 + " A0"},
        {"header only", 24, true, header07},
        {"40 payload bytes", 48, false, header07 + " " + PayloadDigits(40)},
        {"50 payload bytes cut at 40", 58, false, header07 + " " + PayloadDigits(40)},
    };
    for (const auto& c : cases) EXPECT_EQ(Dump(TracedRecord(0x07, c.length), c.length, c.headerOnly), c.text) << c.what;
    // The header takes 21 characters, the blank 1 and 40 payload bytes 80, which makes 102; the
    // buffer needs one more for the terminator.
    EXPECT_EQ(Dump(TracedRecord(0x07, 58), 58).size(), 102u) << "the longest text";

    const std::vector<uint8_t> words = {0xAB, 0xCD, 0xEF, 0x07, 0xFF, 0xFE, 0x00, 0x01};
    EXPECT_EQ(Dump(words, 8), "AB CD EF 07 FEFF 0100") << "u16 words are little-endian";
}

TEST(TraceRecordDump, ShortRecordsAsDigitsEmptyOtherwise) {
    // Indexed by length, with an unused entry for 0. Below the 8 header bytes there are no fields,
    // just digits in memory order: 34 12 stays "3412", where a full header shows the word 1234.
    const char* expected[] = {"", "42", "4201", "420100", "42010007", "4201000734", "420100073412", "42010007341208"};
    for (int length = 1; length <= 7; ++length) {
        EXPECT_EQ(Dump(TracedRecord(0x07, length), length), expected[length]) << length << " bytes";
        EXPECT_EQ(Dump(TracedRecord(0x07, length), length, true), expected[length]) << length << " bytes, header only";
    }
    const auto record = TracedRecord(0x07, 16);
    EXPECT_EQ(Dump(record, 0), "");
    EXPECT_EQ(Dump(record, -5), "");
    // The old text shows that a null record still ends the string instead of leaving the buffer
    // untouched.
    char out[CXTrace::kCommandTextBytes] = "stale";
    CXTrace::DumpRecord(nullptr, 16, false, out);
    EXPECT_STREQ(out, "") << "no record, no text";
}

// Uses the same '#' fill as Written(), so a missing terminator at the 80-character limit would
// show in the result.
std::string KFText(const char* text) {
    char out[CXTrace::kKFCommandTextBytes];
    memset(out, '#', sizeof out);
    CXTrace::GetKFCommandString(text, out);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(TraceKFString, LineBreaksBecomeBlanksAndTextIsCutAt80) {
    // The two halves differ so that a cut at the wrong end would be noticed.
    const std::string eighty = std::string(40, 'x') + std::string(40, 'y');
    struct Case {
        std::string text, out;
    };
    // Each CR or LF turns into one blank, so "\r\n" gives two, and the blanks count towards the
    // 80: after 79 letters only the first of the two still fits.
    const Case cases[] = {
        {"ABC\r\n", "ABC  "},
        {"#01\rLIVE\n1", "#01 LIVE 1"},
        {"", ""},
        {eighty, eighty},
        {eighty + "zzz\r\n", eighty},
        {std::string(79, 'a') + "\r\n", std::string(79, 'a') + " "},
    };
    for (const auto& c : cases) EXPECT_EQ(KFText(c.text.c_str()), c.out) << c.text;
}

}  // namespace
