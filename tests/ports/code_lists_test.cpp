// The code lists of the plug-ins' common layer, as their constants and as trace
// lines show them: binary commands (names, trace form), answer statuses,
// exchange results and the commands of the text protocol. A few lines of each
// are checked letter for letter; the rest of each list is checked for what must
// hold of every line.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/text_commands.h"
#include "tests/support/describe_text.h"

namespace {

using qvtest::DescribeText;
using qvtest::HexFallback;
using qvtest::TracedRecord;

// A null text stays null here, so that CheckList can tell a code without words of its own, for
// which it expects the hex fallback, from one whose words must come back unchanged.
struct Line {
    int code;
    const char* text;
};

// Each list as the code expands it: a code and its text (null: none).
const std::vector<Line> kCommandList = {
#define QV_BINARY_COMMAND(code, name, text, length, trace) {code, text},
#include "ports/common/binary_commands.def"
#undef QV_BINARY_COMMAND
};
const std::vector<Line> kStatusList = {
#define QV_ANSWER_STATUS(status, name, text) {status, text},
#include "ports/common/answer_statuses.def"
#undef QV_ANSWER_STATUS
};
// The texts stand here without quotes and BuildStringFromGEError adds them; a code without text
// reads "No error" instead of a hex number. CheckList expects neither, so ExchangeResultList has a
// loop of its own.
const std::vector<Line> kExchangeList = {
#define QV_EXCHANGE_RESULT(code, name, text) {code, text},
#include "ports/common/exchange_results.def"
#undef QV_EXCHANGE_RESULT
};
const std::vector<Line> kTextCommandList = {
#define QV_TEXT_COMMAND(code, name, text) {code, text},
#include "ports/common/text_commands.def"
#undef QV_TEXT_COMMAND
};

// Returns an empty string, not null, for a listed code without text, so that null means only "not
// in the list". CheckList's sweep relies on this difference to skip listed codes.
const char* Listed(const std::vector<Line>& list, int code) {
    for (const auto& line : list)
        if (line.code == code) return line.text ? line.text : "";
    return nullptr;
}

// Every code once; every text is what the describing function writes for its
// code, whole (so it fits the room callers give); every other code of a wide
// range gets the fallback.
void CheckList(const std::vector<Line>& list, qvtest::DescribeFn describe, const char* word) {
    std::set<int> codes;
    for (const auto& line : list) {
        EXPECT_TRUE(codes.insert(line.code).second) << "code " << line.code << " listed twice";
        if (line.text) {
            // Strictly less, because the terminating zero needs a byte of the room too.
            EXPECT_LT(std::string(line.text).size(), size_t{CXTrace::kDescrBytes}) << line.code;
            EXPECT_EQ(DescribeText(describe, line.code), line.text) << "code " << line.code;
        } else {
            EXPECT_EQ(DescribeText(describe, line.code), HexFallback(word, line.code)) << "code " << line.code;
        }
    }
    // Runs past both ends of a byte, so negative codes and codes above 0xFF must get the fallback
    // as well. A line missing from the list goes unnoticed here, since the expectation comes from
    // that same list; the sample lines and list sizes in the tests have to catch it.
    for (int code = -2; code <= 0x200; ++code) {
        if (Listed(list, code)) continue;
        EXPECT_EQ(DescribeText(describe, code), HexFallback(word, code)) << "code " << code;
    }
    // 0x101 and 0x1D8 end in the bytes 0x01 and 0xD8, both named binary commands: a function that
    // cut the code to one byte would answer "Enumerate" for 0x101. These four codes are not looked
    // up first, so they must stay out of the lists.
    for (int code : {INT_MIN, INT_MAX, 0x101, 0x1D8})
        EXPECT_EQ(DescribeText(describe, code), HexFallback(word, code)) << "code " << code;
}

TEST(BinaryCommandList, CodesConstantsAndTraceNames) {
    struct Case {
        int constant, code;
        const char* text;
    };
    // The constant, the number and the text are stated separately, so a change to the header or to
    // the .def file alone fails here.
    const Case cases[] = {
        {CMD_ENUMERATE, 0x01, "Enumerate"},
        {CMD_SET_CBGHS_MATRIX, 0x19, "Set Contr/Bright/Gamma/Hue/Sat Matrix"},
        {CMD_GET_ADDRESS_LIST, 0x1A, "Get P Address List"},
        {CMD_OPEN_FLASH_MEMORY, 0x13, "Open Flash memory"},
        {CMD_CLOSE_FLASH_MEMORY, 0x16, "Close Flash Memory"},
        {CMD_GET_BROC_CONFIGURATION, 0x22, "Get BROC configuration"},
        {CMD_READ_WIFI_PARAMETERS, 0x28, "Read Wi-Fi Parameters"},
        {CMD_STOP_READ, 0x12, "Stop Read"},
        {CMD_SET_SEGMENT_ADDRESS, 0xC9, "Set Segment Address"},
        {CMD_GET_RECORDING_SEGMENT, 0xD0, "Get recording Segment"},
        {CMD_READ_FRAME_TNK_DNR, 0xD1, "Read Frame TNK/DNR"},
        {CMD_SSD_STEPS_CONFIGURATION, 0xD8, "SSD Steps Configuration"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.code) << c.text;
        EXPECT_EQ(DescribeText(CXTrace::GetORVCommandDescr, c.code), c.text);
    }
    EXPECT_EQ(DescribeText(CXTrace::GetORVCommandDescr, 0x08), "Command 08");
    EXPECT_EQ(DescribeText(CXTrace::GetORVCommandDescr, 0xCE), "Command CE");
    // Catches a line dropped from or added to the .def file, which CheckList would accept. A new
    // command has to raise this number.
    EXPECT_EQ(kCommandList.size(), 62u);
    CheckList(kCommandList, CXTrace::GetORVCommandDescr, "Command");
}

TEST(AnswerStatusList, ValuesConstantsAndTexts) {
    struct Case {
        int constant, status;
        const char* text;
    };
    // The statuses are decimal here and hex in the fallback: 129 is 0x81, so it reads "Error 81".
    const Case cases[] = {
        {RSP_OK, 0, "OK NO Error"},
        {RSP_IN_PROGRESS, 1, "Command in Progress..."},
        {RSP_OUT_OF_RANGE, 4, "Value is out of range"},
        {RSP_SLOW_ETHERNET, 9, "Ethernet speed is not 1Gbps"},
        {RSP_ABORTED, 11, "Aborted command"},
        {RSP_GENERIC_ERROR, 255, "Generic Error"},
        // The flash statuses have no text of their own.
        {RSP_FLASH_BLOCK_WARNING, 129, "Error 81"},
        {RSP_FLASH_BLOCK_ERROR, 130, "Error 82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.status) << c.text;
        EXPECT_EQ(DescribeText(CXTrace::GetORVCommandErrorDescr, c.status), c.text);
    }
    EXPECT_EQ(DescribeText(CXTrace::GetORVCommandErrorDescr, 12), "Error 0C");
    EXPECT_EQ(DescribeText(CXTrace::GetORVCommandErrorDescr, 10), "Error 0A");
    CheckList(kStatusList, CXTrace::GetORVCommandErrorDescr, "Error");
}

TEST(ExchangeResultList, ValuesConstantsAndQuotedTexts) {
    struct Case {
        int constant, code;
        const char* text;
    };
    const Case cases[] = {
        {GE_RC_DISCONNECTED, -1, "'Disconnected'"},
        {GE_RC_ADAPTER_ENUM, -2, "'Network Adapter enumeration'"},
        {GE_RC_SETSOCKOPT, -6, "'Socket Set option'"},
        {GE_RC_RECVFROM, -9, "'Socket Receive from'"},
        {GE_RC_TIMEOUT, -10, "'Command Time out'"},
        {GE_RC_NO_SYNC, -11, "'No Sync'"},
        {GE_RC_OK, 0, "No error"},
        {GE_RC_STATUS, -12, "No error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.code) << c.text;
        EXPECT_EQ(DescribeText(CXTrace::BuildStringFromGEError, c.code), c.text);
    }
    std::set<int> codes;
    for (const auto& line : kExchangeList) {
        EXPECT_TRUE(codes.insert(line.code).second) << "code " << line.code << " listed twice";
        const std::string expected = line.text ? "'" + std::string(line.text) + "'" : "No error";
        // The two quotes take room too: a text of n letters needs n + 2 bytes and the zero.
        EXPECT_LT(expected.size(), size_t{CXTrace::kDescrBytes}) << line.code;
        EXPECT_EQ(DescribeText(CXTrace::BuildStringFromGEError, line.code), expected) << line.code;
    }
    // Unlisted codes give no number away here: 1 reads the same as success, so this text cannot
    // tell whether an exchange worked.
    for (int code : {1, 2, 100, -13, INT_MIN, INT_MAX})
        EXPECT_EQ(DescribeText(CXTrace::BuildStringFromGEError, code), "No error") << code;
}

TEST(TextCommandList, CodesConstantsAndTraceNames) {
    struct Case {
        int constant, code;
        const char* text;
    };
    const Case cases[] = {
        {KFCMD_ATTACH_TO_CAMERA, 1, "Attach to Camera"},
        {KFCMD_GET_CAMERA_STATE, 64, "Get Camera State"},
        {KFCMD_IDENTIFY, 84, "Identify"},
        {KFCMD_DELETE_FILES, 90, "Delete file(s)"},
        {KFCMD_SET_ON_SCREEN_DISPLAY_MODE, 105, "Set On-Screen Display Mode"},
        {KFCMD_CONFIGURE_STROBE_OUTPUT, 131, "Configre Strobe Output"},
        {KFCMD_DOWNLOAD_RATE_LIMIT, 137, "Download Rate Limit (Network Performance)"},
        {KFCMD_GET_SENSOR_SIZE, 159, "Get Sensor Size"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.code) << c.text;
        EXPECT_EQ(DescribeText(CXTrace::GetKFCommandDescr, c.code), c.text);
    }
    EXPECT_EQ(DescribeText(CXTrace::GetKFCommandDescr, 2), "Command 02");
    EXPECT_EQ(DescribeText(CXTrace::GetKFCommandDescr, 160), "Command A0");
    EXPECT_EQ(kTextCommandList.size(), 90u);
    CheckList(kTextCommandList, CXTrace::GetKFCommandDescr, "Command");
}

// The buffer starts full of '#' and strnlen stops at its end. A missing terminating zero therefore
// shows as trailing '#' in a failed comparison instead of causing a read past the array.
std::string CommandText(const std::vector<uint8_t>& record, int length) {
    char out[CXTrace::kCommandTextBytes];
    memset(out, '#', sizeof out);
    CXTrace::GetORVCommandString(record.data(), length, out);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(BinaryCommandList, BulkCommandsAreTracedByTheirHeaderAlone) {
    // Codes 3, 19 to 22, 25 to 30, 32 to 40 and from 192 on, listed or not.
    for (int code : {3, 19, 20, 21, 22, 25, 27, 30, 32, 36, 40, 192, 0xC7, 0xCE, 0xD8, 0xD9, 255}) {
        char header[32];
        snprintf(header, sizeof header, "42 01 00 %02X 1234 0008", code);
        // The 16 bytes are 8 of header and 8 of payload, and only the header may appear. The last
        // two header words are little-endian in the record: bytes 34 12 08 00 print as 1234 0008.
        EXPECT_EQ(CommandText(TracedRecord(static_cast<uint8_t>(code), 16), 16), header) << "code " << code;
    }
    // These include the neighbours of the bulk ranges, such as 2 and 4 around 3, 31 between 30 and
    // 32, and 191 just below 192, where a limit off by one would lose the payload.
    for (int code : {0, 1, 2, 4, 7, 18, 23, 24, 31, 41, 0x80, 191}) {
        char header[64];
        snprintf(header, sizeof header, "42 01 00 %02X 1234 0008 A0A1A2A3A4A5A6A7", code);
        EXPECT_EQ(CommandText(TracedRecord(static_cast<uint8_t>(code), 16), 16), header) << "code " << code;
    }
    EXPECT_EQ(CommandText(TracedRecord(0x1B, 24), 24), "42 01 00 1B 1234 0008") << "Set CCMC";
    // Seven bytes are one short of a header, so they print in stored order without blanks: 34 12
    // stays 3412 instead of becoming 1234.
    EXPECT_EQ(CommandText(TracedRecord(0x1B, 7), 7), "4201001B341208") << "no whole header: digits only";
    EXPECT_EQ(CommandText(TracedRecord(0x07, 8), 8), "42 01 00 07 1234 0008");
}

}  // namespace
