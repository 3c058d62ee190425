// The texts of the port error codes (QvPortErrors.def), as QvGetHardwareError
// hands them to applications.
#include "QvDriver.h"
#include "QvPort.h"
#include "platform/trace.h"

namespace {

constexpr TraceTextRow kPortErrorTexts[] = {
#define QV_PORT_ERROR(code, name, text) {code, text},
#include "QvPortErrors.def"
#undef QV_PORT_ERROR
};

static_assert(LongestTraceText(kPortErrorTexts) < CXTrace::kDescrBytes);
// The public header tells applications how much room a description takes.
static_assert(LongestTraceText(kPortErrorTexts) + 1 == QV_HARDWARE_ERROR_TEXT_BYTES);

}  // namespace

void CXTrace::GetHardwareErrorString(int code, char* out) {
    DescribeIfKnown(FindTraceText(kPortErrorTexts, code), out);
}
