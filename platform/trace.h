// The diagnostic trace log.
//
// The driver owns one log (g_Log) with one line per public call; every port
// object of a plug-in owns another for its camera's commands and answers. Each
// line is appended on its own (open, one write, close), so a log survives a crash
// up to its last complete line and writers in several threads, or several logs
// sharing one daily file, never overwrite each other.
//
// A log is changed while other threads write to it: the application switches
// the driver's log on any thread, and a port's log is set while the plug-in's
// listener, keep-alive or watchdog trace. Lock: m_names guards the file names
// and the mode together, so a line goes whole to the file of one setting; the
// mode is also kept apart as an atomic, so that a log that is off costs a line
// no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "QvTraceLabels.h"
#include "QvTypes.h"  // the trace modes QV_TRACE_*
#include "platform/os_clock.h"

constexpr int kPortLabelRows = QV_PORT_LABEL_ROWS;

class CXTrace {
public:
    static constexpr int kLineBytes = 2048;  // a whole line, terminator included
    static constexpr int kDebugBytes = 512;
    static constexpr int kPathBytes = 512;  // a log file's path, terminator included: longer ones are cut
    static constexpr int kExtBytes = 256;

    CXTrace();

    // Driver form: the path names the file of QV_TRACE_FILE; the base and the
    // extension (split at the last '.') name the files of QV_TRACE_DAILY.
    void EnableTrace(const char* path, int mode);
    // Port form: the file is the path with "_" and the serial in ten digits put
    // in front of the extension.
    void EnableTrace(uint32_t serial, const char* path, int mode);

    // The path as set (a copy: another thread may set it again).
    std::string LogPath() const;
    int IsLogEnabled() const { return m_nLogMode.load(std::memory_order_relaxed); }

    void Trace(uint32_t cameraId, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void TraceRegs(uint32_t cameraId, int level, const uint16_t* values, int count);
    static void PrintHex(const uint8_t* bytes, int count, char* out);
    static void OutDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Header "hh:mm:ss:000 IIII LABEL " of a line written at the given local time.
    static void FormatHeader(uint32_t cameraId, const _OS_SYSTEMTIME& now, char* out, int size);
    // Name of the daily file of the given date.
    static void FormatDailyName(const char* base, const char* ext, const _OS_SYSTEMTIME& date, char* out, int size);

    // Descriptions: each writes a terminated text into out. Room out must offer,
    // terminator included: kDescrBytes for a code's text or its fallback,
    // kCommandTextBytes for a binary record, kKFCommandTextBytes for a text-protocol
    // line.
    static constexpr int kDescrBytes = 64;
    static constexpr int kCommandTextBytes = 103;
    static constexpr int kKFCommandTextBytes = 81;

    // The texts of each code space belong to its list, so these are defined beside
    // the lists, in the libraries that own them: binary commands, answer statuses,
    // exchange results and text-protocol commands in the plug-ins' common layer
    // (ports/common), port errors and parameter ids in the driver. This class
    // gives them the shared machinery below.
    static void GetORVCommandDescr(int code, char* out);
    static void GetORVCommandErrorDescr(int code, char* out);
    static void GetKFCommandDescr(int code, char* out);
    static void BuildStringFromGEError(int code, char* out);
    static void GetHardwareErrorString(int code, char* out);
    static void GetParameterDescr(int id, char* out);
    static void GetORVCommandString(const void* record, int length, char* out);

    // A list's text, or the fallback for a code the list has no text for (null).
    static void DescribeCommand(const char* name, int code, char* out);  // "Command %02X"
    static void DescribeStatus(const char* text, int code, char* out);   // "Error %02X"
    static void DescribeExchange(const char* text, char* out);           // quoted, or "No error"
    static void DescribeParameter(const char* name, int id, char* out);  // "Parameter %d"
    static void DescribeIfKnown(const char* text, char* out);            // no text: out stays as it was
    // A binary record as hexadecimal text: its header's fields, then, unless
    // headerOnly, a blank and its first payload bytes.
    static void DumpRecord(const void* record, int length, bool headerOnly, char* out);
    // A text-protocol command or answer on one line.
    static void GetKFCommandString(const char* text, char* out);
    // This command set has no names: the caller's buffer keeps what it holds.
    static void GetGEVCommandDescr(int code, char* out);

private:
    void WriteToLogFile(const char* line, int length);
    // Stores the mode with the names; with m_names held.
    void SetMode(int mode);

    mutable std::mutex m_names;
    char m_szLogPath[kPathBytes];
    char m_szLogBase[kPathBytes];
    char m_szLogExt[kExtBytes];
    int m_nNamesMode;             // the mode the names were set with
    std::atomic<int> m_nLogMode;  // the same, read without the lock
};

// The label of a port code (the closing row's "UNDEFD" when the table lacks it).
const char* PortLabel(uint32_t portCode);

// One line of a code list as trace lines name it: the code and its text, null
// for a code that has none (its description is then the fallback).
struct TraceTextRow {
    int code;
    const char* text;
};

constexpr const char* FindTraceText(std::span<const TraceTextRow> rows, int code) {
    for (const auto& row : rows)
        if (row.code == code) return row.text;
    return nullptr;
}

// The length of the longest text of a list, for the checks that each fits the
// room callers give.
constexpr size_t LongestTraceText(std::span<const TraceTextRow> rows) {
    size_t longest = 0;
    for (const auto& row : rows)
        if (row.text && std::string_view(row.text).size() > longest) longest = std::string_view(row.text).size();
    return longest;
}
