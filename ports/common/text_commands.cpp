// How trace lines name the commands of the text protocol.
#include "ports/common/text_commands.h"
#include "platform/trace.h"

namespace {

constexpr TraceTextRow kTextCommandNames[] = {
#define QV_TEXT_COMMAND(code, name, text) {code, text},
#include "ports/common/text_commands.def"
#undef QV_TEXT_COMMAND
};

static_assert(LongestTraceText(kTextCommandNames) < CXTrace::kDescrBytes);

}  // namespace

void CXTrace::GetKFCommandDescr(int code, char* out) {
    DescribeCommand(FindTraceText(kTextCommandNames, code), code, out);
}
