// Copies of caller and camera texts into the fixed text fields of records.
#pragma once

#include <cstddef>
#include <cstring>

// Copies src up to its terminator or max characters, whichever comes first,
// into dst and terminates it; dst holds max + 1 bytes. src need not be
// terminated within max characters. The number of characters copied.
inline size_t CopyTextField(char* dst, const char* src, size_t max) {
    const size_t length = strnlen(src, max);
    memcpy(dst, src, length);
    dst[length] = '\0';
    return length;
}

// True when the text has at most max characters before its terminator.
inline bool TextFits(const char* text, size_t max) { return strnlen(text, max + 1) <= max; }
