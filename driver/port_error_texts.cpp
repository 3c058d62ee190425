// The texts of the port error codes (QvPortErrors.def), as QvGetHardwareError
// hands them to applications.
#include "QvPort.h"
#include "platform/trace.h"

namespace {

constexpr TraceTextRow kPortErrorTexts[] = {
#define QV_PORT_ERROR(code, name, text) {code, text},
#include "QvPortErrors.def"
#undef QV_PORT_ERROR
};

static_assert(LongestTraceText(kPortErrorTexts) < CXTrace::kDescrBytes);

}  // namespace

void CXTrace::GetHardwareErrorString(int code, char* out) {
    DescribeIfKnown(FindTraceText(kPortErrorTexts, code), out);
}
