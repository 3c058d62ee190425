// Reading what a describing function of the trace log (CXTrace::Get...Descr and
// the like) writes for a code: into a buffer of exactly the room callers give,
// filled beforehand so that a missing terminator or an untouched buffer shows.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/trace.h"

namespace qvtest {

using DescribeFn = void (*)(int, char*);

// The text written for code; the buffer holds `before` first ('#' throughout
// when null).
inline std::string DescribeText(DescribeFn describe, int code, const char* before = nullptr) {
    char out[CXTrace::kDescrBytes];
    if (before)
        snprintf(out, sizeof out, "%s", before);
    else
        memset(out, '#', sizeof out);
    describe(code, out);
    return std::string(out, strnlen(out, sizeof out));
}

// The fallback "Command %02X" / "Error %02X" of a code, as printf writes it.
inline std::string HexFallback(const char* word, int code) {
    char text[32];
    snprintf(text, sizeof text, "%s %02X", word, static_cast<unsigned>(code));
    return text;
}

}  // namespace qvtest
