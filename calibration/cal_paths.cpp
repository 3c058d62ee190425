/*
 * Builds calibration file names from a serial number, joins them to the calibration directory and
 * answers questions of existence and validity through exported C functions. CalFilePath chains
 * FindCalDirectory, CalFileName and JoinCalPath, and yields none when the directory lookup fails
 * or the path is too long. The exported functions turn that none into an empty string and 0, or
 * into "does not exist". No state is kept between calls, and the functions that go through CopyOut
 * rely on the caller's buffer being large enough.
 */
#include "calibration/cal_paths.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "calibration/cal_exported.h"
#include "platform/os_strings.h"
#include "platform/os_system.h"

namespace {

// Serials above this one carry the long name pattern.
constexpr uint32_t kLastShortSerial = 999999;
// The three numbers of the long pattern.
constexpr uint32_t kSerialHighDivisor = 100000000;
constexpr uint32_t kSerialMidDivisor = 10000;
constexpr uint32_t kSerialGroup = 10000;
// Longest bare name: "qvern_" / "qvcur_" and the pattern, within a 128-byte buffer.
constexpr size_t kNameBufferBytes = 128;
// Bytes of the serial pattern buffer: "42_9496_7295" and the terminator.
constexpr size_t kSerialPatternBytes = 13;

const char* Prefix(CalFileKind kind) { return kind == CalFileKind::CamCfg ? "qvern" : "qvcur"; }

// Copies text into a caller's buffer of QV_CAL_PATH_SIZE bytes.
int CopyOut(const std::optional<std::string>& text, char* out) {
    if (!text) {
        out[0] = '\0';
        return 0;
    }
    // Does not check the length: a joined path is already held to kMaxCalPathChars, and the + 1
    // takes the terminating zero along.
    memcpy(out, text->c_str(), text->size() + 1);
    return 1;
}

bool Exists(const std::optional<std::string>& path) { return path && access(path->c_str(), F_OK) == 0; }

int FileStatus(CalFileKind kind, uint32_t serial, char* path, int* exists) {
    if (path == nullptr || exists == nullptr) return 0;
    // The return value says whether the path could be built, and *exists whether the file is
    // there: a missing file gives a filled path, 1 and *exists 0.
    const auto full = CalFilePath(kind, serial);
    *exists = Exists(full) ? 1 : 0;
    return CopyOut(full, path);
}

}  // namespace

std::string SerialPattern(uint32_t serial) {
    char text[kSerialPatternBytes];
    // 1234567 becomes 00_0123_4567. The largest serial, 4294967295, gives 42_9496_7295, which with
    // its terminator fills the 13 bytes exactly.
    snprintf(text, sizeof text, "%02u_%04u_%04u", serial / kSerialHighDivisor,
             (serial / kSerialMidDivisor) % kSerialGroup, serial % kSerialGroup);
    return text;
}

std::string CalFileName(CalFileKind kind, uint32_t serial) {
    char name[kNameBufferBytes];
    // For CamCfg, serial 123456 gives qvern_kf_00123456.dat and 1234567 gives
    // qvern_00_0123_4567.dat.
    if (serial > kLastShortSerial)
        snprintf(name, sizeof name, "%s_%s.dat", Prefix(kind), SerialPattern(serial).c_str());
    else
        snprintf(name, sizeof name, "%s_kf_%08u.dat", Prefix(kind), serial);
    return name;
}

std::optional<std::string> JoinCalPath(std::string_view directory, std::string_view name) {
    // Refuses an over-long path outright, as a cut-off name could point at a different file.
    if (directory.size() + 1 + name.size() > kMaxCalPathChars) return std::nullopt;
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory).append("/").append(name);
    return path;
}

std::optional<std::string> CalFilePath(CalFileKind kind, uint32_t serial) {
    char directory[QV_CAL_PATH_SIZE];
    // Zero means success here, unlike the exported functions below that return 1 for it.
    if (FindCalDirectory(directory, sizeof directory) != 0) return std::nullopt;
    return JoinCalPath(directory, CalFileName(kind, serial));
}

QV_EXTERN_C QV_EXPORT int FindCalDirectory(char* buffer, uint32_t length) {
    return OS_GetDirectory(OS_DIR_HOME, buffer, length);
}

QV_EXTERN_C QV_EXPORT int FormatSerialNo(uint32_t serial, char* out) {
    if (out == nullptr) return 0;
    return Guarded(0, [&] {
        const std::string pattern = SerialPattern(serial);
        memcpy(out, pattern.c_str(), pattern.size() + 1);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int CreateFileName(uint32_t serial, char* out, int withDirectory) {
    if (out == nullptr) return 0;
    return Guarded(0, [&] {
        if (withDirectory) return CopyOut(CalFilePath(CalFileKind::CamCfg, serial), out);
        return CopyOut(CalFileName(CalFileKind::CamCfg, serial), out);
    });
}

QV_EXTERN_C QV_EXPORT int CreateCurFileName(uint32_t serial, char* out) {
    if (out == nullptr) return 0;
    return Guarded(0, [&] { return CopyOut(CalFilePath(CalFileKind::CurCfg, serial), out); });
}

QV_EXTERN_C QV_EXPORT uint32_t CamCfgFileExist(uint32_t serial) {
    return Guarded(0u, [&] { return Exists(CalFilePath(CalFileKind::CamCfg, serial)) ? 1u : 0u; });
}

QV_EXTERN_C QV_EXPORT uint32_t CamCurFileExist(uint32_t serial) {
    return Guarded(0u, [&] { return Exists(CalFilePath(CalFileKind::CurCfg, serial)) ? 1u : 0u; });
}

QV_EXTERN_C QV_EXPORT int GetCamCfgFileStatus(uint32_t serial, char* path, int* exists) {
    return Guarded(0, [&] { return FileStatus(CalFileKind::CamCfg, serial, path, exists); });
}

QV_EXTERN_C QV_EXPORT int GetCamCurFileStatus(uint32_t serial, char* path, int* exists) {
    return Guarded(0, [&] { return FileStatus(CalFileKind::CurCfg, serial, path, exists); });
}

QV_EXTERN_C QV_EXPORT int IsValidCamCfgFile(const char* path, uint32_t, uint32_t serial) {
    if (path == nullptr) return 0;
    return Guarded(0, [&] {
        // strnlen bounds the scan even when the caller's text has no terminator.
        std::string lower(path, strnlen(path, QV_CAL_PATH_SIZE));
        if (lower.size() > QV_CAL_PATH_CHARS) return 0;
        // tolower is undefined for a negative char, so bytes above 127 go through unsigned char
        // first.
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (lower.find(SerialPattern(serial)) == std::string::npos) return 0;

        // The first 16 bytes read as text: what precedes the first zero byte.
        FILE* file = fopen(path, "rb");
        if (file == nullptr) return 0;
        char head[sizeof(_CCF_HEADER) + 1] = {};
        const size_t got = fread(head, 1, sizeof(_CCF_HEADER), file);
        fclose(file);
        // got is at most the header size and head is one byte longer, so the terminator fits. A
        // file shorter than the header is compared by the bytes it has, and a magic in another
        // letter case still matches.
        head[got] = '\0';
        return strcmpi(head, QV_CCF_MAGIC) == 0 ? 1 : 0;
    });
}
