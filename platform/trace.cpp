#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/camera_id.h"

const _IFACE_LABEL g_anID2Str[kPortLabelRows] = {
    {1, "USB  W"},  {2, "ETH  W"},   {3, "ETH KF"},   {5, "CLI  D"},  {9, "USB  J"},  {10, "ETH  J"},
    {6, "CLI  D"},  {4, "ETH BN"},   {7, "CLI  D"},   {11, "ETH  P"}, {12, "ETH ZS"}, {8, "CLI  D"},
    {13, "PCI QV"}, {100, "VI FLS"}, {101, "VI RAW"}, {0, "UNDEFD"},
};

namespace {

// Lines of camera id 0, like those of kNoCameraId, are the driver's own.
constexpr uint32_t kDriverId = 0;

// Room for the "_yyyy-mm-dd" a daily file name adds, with some to spare.
constexpr size_t kDateSuffixBytes = 16;

// A register line: its "Reg: " prefix (or blanks), then " hh,ll" per register.
constexpr int kRegsPerLine = 24;
constexpr int kRegPrefixBytes = 8;
constexpr int kRegTextBytes = 6;

// Formats into a fixed field; what does not fit is cut (the field stays terminated).
__attribute__((format(printf, 3, 4))) void FormatCut(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(out, size, format, args);
    va_end(args);
}

void CopyField(char* field, size_t size, const char* text) { FormatCut(field, size, "%s", text ? text : ""); }

// Splits path at its last '.' into base (before it) and extension (from it).
void SplitExtension(const char* path, char* base, size_t baseSize, char* ext, size_t extSize) {
    CopyField(base, baseSize, path);
    char* dot = strrchr(base, '.');
    if (dot) {
        CopyField(ext, extSize, dot);
        *dot = '\0';
    } else {
        ext[0] = '\0';
    }
}

}  // namespace

const char* PortLabel(uint32_t portCode) {
    for (const auto& row : g_anID2Str)
        if (static_cast<uint32_t>(row.nPortCode) == portCode) return row.szLabel;
    return g_anID2Str[kPortLabelRows - 1].szLabel;
}

CXTrace::CXTrace() : m_szLogPath{}, m_szLogBase{}, m_szLogExt{}, m_nNamesMode(QV_TRACE_OFF), m_nLogMode(QV_TRACE_OFF) {}

void CXTrace::SetMode(int mode) {
    m_nNamesMode = mode;
    m_nLogMode.store(mode, std::memory_order_relaxed);
}

void CXTrace::EnableTrace(const char* path, int mode) {
    const std::lock_guard lock(m_names);
    CopyField(m_szLogPath, sizeof m_szLogPath, path);
    SplitExtension(path, m_szLogBase, sizeof m_szLogBase, m_szLogExt, sizeof m_szLogExt);
    SetMode(mode);
}

void CXTrace::EnableTrace(uint32_t serial, const char* path, int mode) {
    const std::lock_guard lock(m_names);
    SplitExtension(path, m_szLogBase, sizeof m_szLogBase, m_szLogExt, sizeof m_szLogExt);
    if (m_szLogExt[0])
        FormatCut(m_szLogPath, sizeof m_szLogPath, "%s_%010u%s", m_szLogBase, serial, m_szLogExt);
    else
        FormatCut(m_szLogPath, sizeof m_szLogPath, "%s_%010u", m_szLogBase, serial);
    SetMode(mode);
}

std::string CXTrace::LogPath() const {
    const std::lock_guard lock(m_names);
    return m_szLogPath;
}

void CXTrace::FormatHeader(uint32_t cameraId, const _OS_SYSTEMTIME& now, char* out, int size) {
    const char* label = (cameraId == kDriverId || cameraId == kNoCameraId)
                            ? "DRV FN"
                            : PortLabel((cameraId >> kPortCodeShift) & kPortCodeMask);
    FormatCut(out, static_cast<size_t>(size), "%02d:%02d:%02d:%03d %04X %s ", now.wHour, now.wMinute, now.wSecond,
              now.wMilliseconds, cameraId & kCameraIndexMask, label);
}

void CXTrace::FormatDailyName(const char* base, const char* ext, const _OS_SYSTEMTIME& date, char* out, int size) {
    FormatCut(out, static_cast<size_t>(size), "%s_%d-%02d-%02d%s", base, date.wYear, date.wMonth, date.wDay, ext);
}

void CXTrace::Trace(uint32_t cameraId, int, const char* format, ...) {
    // The level never changes what is written: with tracing off nothing is, so
    // nothing is formatted either (error paths trace at level 1).
    if (IsLogEnabled() == QV_TRACE_OFF) return;

    char message[kLineBytes];
    va_list args;
    va_start(args, format);
    const int formatted = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (formatted < 0) return;

    _OS_SYSTEMTIME now;
    OS_GetLocalTime(&now);
    char line[kLineBytes];
    FormatHeader(cameraId, now, line, sizeof line);
    size_t used = strlen(line);

    // A line longer than the limit is cut, and still ends with CR LF so the
    // next line starts on a line of its own.
    const size_t room = sizeof line - 1 - 2 - used;
    size_t length = strlen(message);
    if (length > room) length = room;
    memcpy(line + used, message, length);
    used += length;
    line[used++] = '\r';
    line[used++] = '\n';
    line[used] = '\0';
    WriteToLogFile(line, static_cast<int>(used));
}

void CXTrace::WriteToLogFile(const char* line, int length) {
    // The file's name is taken whole under the lock; the line is written
    // without it, as appends of whole lines need no lock.
    char file[sizeof m_szLogBase + sizeof m_szLogExt + kDateSuffixBytes];
    {
        const std::lock_guard lock(m_names);
        // Switched off since the line was formatted: it is not written.
        if (m_nNamesMode == QV_TRACE_OFF) return;
        if (m_nNamesMode >= QV_TRACE_DAILY) {
            _OS_SYSTEMTIME today;
            OS_GetLocalTime(&today);
            FormatDailyName(m_szLogBase, m_szLogExt, today, file, sizeof file);
        } else {
            CopyField(file, sizeof file, m_szLogPath);
        }
    }
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // a log that cannot be opened drops the line
    const char* p = line;
    ssize_t left = length;
    while (left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    close(fd);
}

void CXTrace::TraceRegs(uint32_t cameraId, int level, const uint16_t* values, int count) {
    if (IsLogEnabled() == QV_TRACE_OFF || count <= 0 || values == nullptr) return;
    for (int first = 0; first < count; first += kRegsPerLine) {
        char message[kRegPrefixBytes + kRegsPerLine * kRegTextBytes];
        int used = snprintf(message, sizeof message, "%s", first == 0 ? "Reg: " : "     ");
        const int last = first + kRegsPerLine < count ? first + kRegsPerLine : count;
        for (int i = first; i < last; ++i)
            used += snprintf(message + used, sizeof message - used, "%s%02X,%02X", i == first ? "" : " ",
                             values[i] >> 8, values[i] & 0xFF);
        Trace(cameraId, level, "%s", message);
    }
}

void CXTrace::PrintHex(const uint8_t* bytes, int count, char* out) {
    out[0] = '\0';
    char* p = out;
    for (int i = 0; i < count; ++i) p += sprintf(p, "0x%02X ", bytes[i]);
}

void CXTrace::OutDebug(const char* format, ...) {
    char message[kDebugBytes + 2];
    va_list args;
    va_start(args, format);
    const int formatted = vsnprintf(message, kDebugBytes, format, args);
    va_end(args);
    if (formatted < 0) return;
    strcat(message, "\n");
    fprintf(stderr, "%s", message);
}
