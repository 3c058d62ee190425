// How trace lines name parameter ids: the texts of QvParameters.def.
#include "platform/trace.h"

namespace {

constexpr TraceTextRow kParameterTexts[] = {
#define QV_PARAMETER(id, name, scope, text, ...) {id, text},
#include "QvParameters.def"
#undef QV_PARAMETER
};

static_assert(LongestTraceText(kParameterTexts) < CXTrace::kDescrBytes);

}  // namespace

void CXTrace::GetParameterDescr(int id, char* out) { DescribeParameter(FindTraceText(kParameterTexts, id), id, out); }
