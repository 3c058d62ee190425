// The diagnostic trace log.
//
// The driver owns one log (g_Log) with one line per public call; every port
// object of a plug-in owns another for its camera's commands and answers. Each
// line is appended on its own (open, one write, close), so a log survives a crash
// up to its last complete line and writers in several threads, or several logs
// sharing one daily file, never overwrite each other.
#pragma once

#include <cstdint>

#include "QvTypes.h"  // the trace modes QV_TRACE_*
#include "QvTraceLabels.h"
#include "platform/os_clock.h"

constexpr int kPortLabelRows = QV_PORT_LABEL_ROWS;

class CXTrace {
public:
    static constexpr int kLineBytes = 2048;  // a whole line, terminator included
    static constexpr int kDebugBytes = 512;

    CXTrace();

    // Driver form: the path names the file of QV_TRACE_FILE; the base and the
    // extension (split at the last '.') name the files of QV_TRACE_DAILY.
    void EnableTrace(const char* path, int mode);
    // Port form: the file is the path with "_" and the serial in ten digits put
    // in front of the extension.
    void EnableTrace(uint32_t serial, const char* path, int mode);

    const char* LogPath() const { return m_szLogPath; }
    int IsLogEnabled() const { return m_nLogMode; }

    void Trace(uint32_t cameraId, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void TraceRegs(uint32_t cameraId, int level, const uint16_t* values, int count);
    static void PrintHex(const uint8_t* bytes, int count, char* out);
    static void OutDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Header "hh:mm:ss:000 IIII LABEL " of a line written at the given local time.
    static void FormatHeader(uint32_t cameraId, const _OS_SYSTEMTIME& now, char* out, int size);
    // Name of the daily file of the given date.
    static void FormatDailyName(const char* base, const char* ext, const _OS_SYSTEMTIME& date, char* out, int size);

    // Description tables: each writes a terminated text into out. Room out
    // must offer, terminator included: kDescrBytes for a table text or its
    // fallback, kCommandTextBytes for GetORVCommandString, kKFCommandTextBytes
    // for GetKFCommandString.
    static constexpr int kDescrBytes = 64;
    static constexpr int kCommandTextBytes = 103;
    static constexpr int kKFCommandTextBytes = 81;
    static void GetORVCommandDescr(int code, char* out);
    static void GetORVCommandErrorDescr(int code, char* out);
    static void GetKFCommandDescr(int code, char* out);
    static void BuildStringFromGEError(int code, char* out);
    static void GetHardwareErrorString(int code, char* out);
    static void GetParameterDescr(int id, char* out);
    static void GetORVCommandString(const void* record, int length, char* out);
    static void GetKFCommandString(const char* text, char* out);
    static void GetGEVCommandDescr(int code, char* out);

private:
    void WriteToLogFile(const char* line, int length);

    char m_szLogPath[512];
    char m_szLogBase[512];
    char m_szLogExt[256];
    int m_nLogMode;
};

// The label of a port code (the closing row's "UNDEFD" when the table lacks it).
const char* PortLabel(uint32_t portCode);
