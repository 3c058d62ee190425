/*
 * Builds recording paths and segment file names with snprintf in buffers of kRawPathBytes, and
 * returns false when the text was cut or formatting failed.
 */
#include "ports/raw/raw_paths.h"

#include <cstdio>
#include <cstring>

namespace {

bool Fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

}  // namespace

bool RecordingPath(const char* root, const char* name, const char* file, char* out) {
    return Fits(snprintf(out, kRawPathBytes, "%s%s/%s", root, name, file), kRawPathBytes);
}

bool SegmentFileName(const char* image, uint32_t segment, char* out) {
    const size_t length = strnlen(image, kRawPathBytes);
    if (length < kSegmentSuffixChars || length >= kRawPathBytes) return false;
    // "shot00.raw" has 10 characters, so 4 are kept and segment 3 gives "shot03.raw".
    const int kept = static_cast<int>(length - kSegmentSuffixChars);
    return Fits(snprintf(out, kRawPathBytes, "%.*s%02u.raw", kept, image, static_cast<unsigned>(segment)),
                kRawPathBytes);
}
