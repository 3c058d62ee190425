// How trace lines name the commands, answer statuses and exchange results of the
// binary protocol, and show its records: texts from their lists, the rest from
// the trace log's shared machinery.
#include <algorithm>
#include <string_view>

#include "platform/trace.h"
#include "ports/common/cmd_protocol.h"

using namespace qvport;

namespace {

constexpr TraceTextRow kStatusTexts[] = {
#define QV_ANSWER_STATUS(status, name, text) {status, text},
#include "ports/common/answer_statuses.def"
#undef QV_ANSWER_STATUS
};

constexpr TraceTextRow kExchangeTexts[] = {
#define QV_EXCHANGE_RESULT(code, name, text) {code, text},
#include "ports/common/exchange_results.def"
#undef QV_EXCHANGE_RESULT
};

constexpr size_t LongestCommandName() {
    size_t longest = 0;
    for (const auto& row : kBinaryCommands) longest = std::max(longest, std::string_view(row.text).size());
    return longest;
}

// Every text, with its terminator (and the quotes of the exchange results), fits
// the room the callers are told to give.
static_assert(LongestCommandName() < CXTrace::kDescrBytes);
static_assert(LongestTraceText(kStatusTexts) < CXTrace::kDescrBytes);
static_assert(LongestTraceText(kExchangeTexts) + 2 < CXTrace::kDescrBytes);

}  // namespace

void CXTrace::GetORVCommandDescr(int code, char* out) {
    const int row = FindBinaryCommand(code);
    DescribeCommand(row >= 0 ? kBinaryCommands[row].text : nullptr, code, out);
}

void CXTrace::GetORVCommandErrorDescr(int code, char* out) {
    DescribeStatus(FindTraceText(kStatusTexts, code), code, out);
}

void CXTrace::BuildStringFromGEError(int code, char* out) {
    DescribeExchange(FindTraceText(kExchangeTexts, code), out);
}

void CXTrace::GetORVCommandString(const void* record, int length, char* out) {
    // Commands and answers alike: an answer echoes the command's code at the same byte.
    const bool headerOnly = record != nullptr && length >= static_cast<int>(kHeaderBytes) &&
                            TracesHeaderOnly(static_cast<const uint8_t*>(record)[kHdrCode]);
    DumpRecord(record, length, headerOnly, out);
}
