/*
 * Changes case in place, compares without regard to case, and copies or appends text within a
 * bounded buffer. Appending finds the end of the present text and hands the remaining room to the
 * copy, so both cut text the same way.
 */
#include "platform/os_strings.h"

#include <errno.h>

#include <cstring>

namespace {
constexpr int kCaseDistance = 'a' - 'A';  // ASCII only: other bytes keep their case
unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + kCaseDistance) : c;
}
}  // namespace

char* strlwr(char* text) {
    for (char* p = text; p && *p; ++p) *p = static_cast<char>(AsciiLower(static_cast<unsigned char>(*p)));
    return text;
}

char* strupr(char* text) {
    for (char* p = text; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - kCaseDistance);
    return text;
}

int strcmpi(const char* a, const char* b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        // Bytes compare as unsigned, so 0xE9 sorts after 'z' even where plain char is signed.
        const int ca = AsciiLower(*pa), cb = AsciiLower(*pb);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

int strcpy_s(char* dst, size_t size, const char* src) {
    if (dst == nullptr || size == 0) return EINVAL;
    if (src == nullptr) {
        dst[0] = '\0';
        return EINVAL;
    }
    const size_t n = strnlen(src, size);
    // With size 4, "abcd" gives n = 4 and is cut to "abc"; "abc" gives 3 and fits with its
    // terminator.
    if (n >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = '\0';
        return ERANGE;
    }
    memcpy(dst, src, n + 1);
    return 0;
}

int strcat_s(char* dst, size_t size, const char* src) {
    if (dst == nullptr || size == 0) return EINVAL;
    const size_t used = strnlen(dst, size);
    if (used == size) {  // no terminator inside the buffer: nothing safe to append to
        dst[size - 1] = '\0';
        return ERANGE;
    }
    // With size 8 and "abc" present, 5 bytes remain, terminator included.
    return strcpy_s(dst + used, size - used, src);
}

void ZeroMemory(void* buffer, int32_t length) {
    if (buffer && length > 0) memset(buffer, 0, static_cast<size_t>(length));
}
