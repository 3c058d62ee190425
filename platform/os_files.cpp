/*
 * Wraps stdio and unlink to open, write, delete and copy files. The result conventions differ: a
 * write returns 1 for success, while delete and copy return 0 for it, and an open reports only
 * through its stream pointer. The version and volume functions at the end give fixed answers and
 * touch no file.
 */
#include "platform/os_files.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {
constexpr size_t kCopyChunk = 1024;
}

int x_fopen(FILE** out, const char* path, const char* mode) {
    if (out == nullptr) return 0;
    *out = (path && mode) ? fopen(path, mode) : nullptr;
    return 0;
}

int fopen_s(FILE** out, const char* path, const char* mode) { return x_fopen(out, path, mode); }

int OS_FsWriteFile(FILE* stream, const void* data, uint32_t length, uint32_t* written) {
    if (stream == nullptr) {
        if (written) *written = 0;
        return 0;
    }
    const size_t count = (length && data) ? fwrite(data, 1, length, stream) : 0;
    if (written) *written = static_cast<uint32_t>(count);
    // A length of 0 writes nothing and returns 0, the same result as a short write.
    return (length > 0 && count == length) ? 1 : 0;
}

int OS_FsFileDelete(const char* path) {
    if (path == nullptr || unlink(path) != 0) {
        // A null path never reaches unlink, so errno would be stale; EINVAL stands in for it.
        fprintf(stderr, "OS_FsFileDelete: unlink: %s\n", strerror(path ? errno : EINVAL));
        return 1;
    }
    return 0;
}

int OS_FsFileCopy(const char* source, const char* destination, int failIfExists) {
    if (source == nullptr || destination == nullptr) return 1;
    // This check has to come before the destination is opened, because mode "wb" truncates an
    // existing file.
    if (failIfExists && access(destination, F_OK) == 0) return 1;
    FILE* in = fopen(source, "rb");
    if (in == nullptr) return 1;
    FILE* out = fopen(destination, "wb");
    if (out == nullptr) {
        fclose(in);
        return 1;
    }
    int result = 0;
    unsigned char chunk[kCopyChunk];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) {
        if (fwrite(chunk, 1, got, out) != got) {
            result = 1;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on a read error; only ferror tells them
    // apart.
    if (ferror(in)) result = 1;
    fclose(in);
    // Closing flushes the stream's last buffered bytes, so a full disk may show up only here.
    if (fclose(out) != 0) result = 1;
    return result;
}

int OS_FsFileGetVersion(const char*, uint32_t* a, uint32_t* b) {
    if (a) *a = 0;
    if (b) *b = 0;
    return 0;
}
int OS_FsEnumVolumes(void*, uint32_t* count) {
    if (count) *count = 0;
    return 0;
}
int OS_FsOpenVolume(void*) { return 1; }
int OS_FsCloseVolume(void*) { return 1; }
int OS_FsSetPointer(void*, int64_t) { return 1; }
int OS_FsRead(void*, void*, uint32_t) { return 1; }
