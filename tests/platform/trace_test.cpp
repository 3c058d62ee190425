/*
 * Pins the text that CXTrace puts into log files, file names and the debug channel. The
 * TraceHeader and TraceNames tests compare fixed ids, dates and paths with exact strings, so they
 * need no log file. The TraceFile tests enable a log inside a temporary directory, trace to it,
 * read the file back and split it into lines; because the clock supplies the start of a line, they
 * strip or merely check that prefix and compare the rest. The threaded tests share logs or files
 * between writers and join the writers before reading, so the content is final when it is checked.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::HasTimePrefix;
using qvtest::ReadFile;

// tmp_ has to stay declared before dir_: members are initialized in declaration order, and dir_ is
// a reference bound to what tmp_.Path() returns. A test builds its file paths from dir_, so they
// must not be used after the fixture is gone.
class TraceFile : public testing::Test {
protected:
    qvtest::TempDir tmp_;
    const std::string& dir_ = tmp_.Path();
};

TEST(TraceHeader, CameraIdDigitsAndPortLabel) {
    struct Case {
        uint32_t id;
        const char* header;
    };
    // The low 16 bits of an id become the four hex digits and the upper 16 bits choose the label:
    // 0x0B0005 gives digits 0005 and port code 11, hence "ETH  P". The whole values 0 and
    // 0xFFFFFFFF are exceptions labelled "DRV FN"; their neighbours 0x000001 and 0xFFFFFFFE fall
    // through to "UNDEFD", as does 0xC8, which is 200 and has no row in the label table.
    const Case cases[] = {
        {0xFFFFFFFFu, "14:03:07:000 FFFF DRV FN "}, {0, "14:03:07:000 0000 DRV FN "},
        {0x0B0005, "14:03:07:000 0005 ETH  P "},    {0x010001, "14:03:07:000 0001 USB  W "},
        {0x020002, "14:03:07:000 0002 ETH  W "},    {0x030003, "14:03:07:000 0003 ETH KF "},
        {0x04ABCD, "14:03:07:000 ABCD ETH BN "},    {0x050000, "14:03:07:000 0000 CLI  D "},
        {0x060000, "14:03:07:000 0000 CLI  D "},    {0x070000, "14:03:07:000 0000 CLI  D "},
        {0x080000, "14:03:07:000 0000 CLI  D "},    {0x090010, "14:03:07:000 0010 USB  J "},
        {0x0A0010, "14:03:07:000 0010 ETH  J "},    {0x0C0001, "14:03:07:000 0001 ETH ZS "},
        {0x0D0001, "14:03:07:000 0001 PCI QV "},    {0x640001, "14:03:07:000 0001 VI FLS "},
        {0x650001, "14:03:07:000 0001 VI RAW "},    {0xC80001, "14:03:07:000 0001 UNDEFD "},
        {0x000001, "14:03:07:000 0001 UNDEFD "},    {0xFFFFFFFEu, "14:03:07:000 FFFE UNDEFD "},
    };
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds, so the 2
    // is a Tuesday and the 5 is the day of the month.
    const _OS_SYSTEMTIME at{2024, 3, 2, 5, 14, 3, 7, 0};
    for (const auto& c : cases) {
        char out[64];
        CXTrace::FormatHeader(c.id, at, out, sizeof out);
        EXPECT_STREQ(out, c.header) << std::hex << c.id;
    }
}

// Compares the table by position, so inserting or moving a row fails here even if lookups would
// still find the same labels. The codes are not sorted (6 stands before 4, and 8 follows 12), and
// the row with code 0 and "UNDEFD" comes last.
TEST(TraceHeader, LabelTableRowsInOrder) {
    const int codes[16] = {1, 2, 3, 5, 9, 10, 6, 4, 7, 11, 12, 8, 13, 100, 101, 0};
    const char* labels[16] = {"USB  W", "ETH  W", "ETH KF", "CLI  D", "USB  J", "ETH  J", "CLI  D", "ETH BN",
                              "CLI  D", "ETH  P", "ETH ZS", "CLI  D", "PCI QV", "VI FLS", "VI RAW", "UNDEFD"};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g_anID2Str[i].nPortCode, codes[i]) << "row " << i;
        EXPECT_STREQ(g_anID2Str[i].szLabel, labels[i]) << "row " << i;
    }
}

TEST(TraceNames, DailyAndPortFileNames) {
    const _OS_SYSTEMTIME day{2024, 3, 2, 5, 0, 0, 0, 0};
    struct Case {
        const char* path;
        const char* daily;
        const char* portLog;
    };
    // The suffix goes before the last dot of the whole path, wherever that dot is. In
    // "/tmp/a.b/trace" the last dot belongs to the directory, so the date or number lands in the
    // directory name; "trace" has no dot and gets the suffix at its end.
    const Case cases[] = {
        {"/var/log/cam.log", "/var/log/cam_2024-03-05.log", "/var/log/cam_0000012345.log"},
        {"trace", "trace_2024-03-05", "trace_0000012345"},
        {"/tmp/a.b/trace", "/tmp/a_2024-03-05.b/trace", "/tmp/a_0000012345.b/trace"},
    };
    for (const auto& c : cases) {
        CXTrace driver;
        driver.EnableTrace(c.path, QV_TRACE_DAILY);
        // In daily mode LogPath() still reports the configured path; the dated name is not stored
        // there.
        EXPECT_EQ(driver.LogPath(), c.path);
        EXPECT_EQ(driver.IsLogEnabled(), QV_TRACE_DAILY);

        // The daily name is built from the base and extension EnableTrace split off.
        std::string path = c.path;
        // Repeats the split at the last dot, leaving the dot with the extension:
        // "/var/log/cam.log" becomes "/var/log/cam" and ".log". Without a dot the extension is
        // empty.
        const size_t dot = path.rfind('.');
        const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
        char daily[600];
        CXTrace::FormatDailyName(base.c_str(), ext.c_str(), day, daily, sizeof daily);
        EXPECT_STREQ(daily, c.daily);

        CXTrace port;
        // The overload with a port number puts that number into the path itself, padded with zeros
        // to ten digits, which is enough for the largest 32-bit value.
        port.EnableTrace(12345u, c.path, QV_TRACE_FILE);
        EXPECT_EQ(port.LogPath(), c.portLog);
    }
    // Changing only the day must change the name, which is what moves a daily log to a new file.
    _OS_SYSTEMTIME next = day;
    next.wDay = 6;
    char daily[64];
    CXTrace::FormatDailyName("/var/log/cam", ".log", next, daily, sizeof daily);
    EXPECT_STREQ(daily, "/var/log/cam_2024-03-06.log");
}

TEST_F(TraceFile, LinesAreAppendedWithHeaderAndCrLf) {
    const std::string path = dir_ + "/drv.log";
    CXTrace log;
    log.EnableTrace(path.c_str(), QV_TRACE_FILE);
    log.Trace(0xFFFFFFFFu, 0, "API: QvGetVersion = %d", 0);
    log.Trace(0x0B0007, 1, "ERR: %s", "lost");
    const auto lines = qvtest::SplitTraceLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[0]), "FFFF DRV FN API: QvGetVersion = 0");
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[1]), "0007 ETH  P ERR: lost");
}

// The check is that the file does not exist at all, so a log that is off may not even create an
// empty one. Both levels and the register form are tried.
TEST_F(TraceFile, ModeOffWritesNothingAtAnyLevel) {
    const std::string path = dir_ + "/off.log";
    CXTrace log;
    log.EnableTrace(path.c_str(), QV_TRACE_OFF);
    log.Trace(0, 0, "quiet");
    log.Trace(0, 1, "quiet too");
    const uint16_t regs[2] = {1, 2};
    log.TraceRegs(0, 1, regs, 2);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(TraceFile, DailyModeWritesTodaysFile) {
    CXTrace log;
    log.EnableTrace((dir_ + "/cam.log").c_str(), QV_TRACE_DAILY);
    _OS_SYSTEMTIME before, after;
    // The time is taken on both sides of the call because the date may change between them; the
    // line's own time lies somewhere in between.
    OS_GetLocalTime(&before);
    log.Trace(0, 0, "daily");
    OS_GetLocalTime(&after);
    char a[256], b[256];
    CXTrace::FormatDailyName((dir_ + "/cam").c_str(), ".log", before, a, sizeof a);
    CXTrace::FormatDailyName((dir_ + "/cam").c_str(), ".log", after, b, sizeof b);
    // Across midnight the line lands in one of the two days' files.
    const std::string text = ReadFile(a) + (std::string(a) == b ? "" : ReadFile(b));
    const auto lines = qvtest::SplitTraceLines(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[0]), "0000 DRV FN daily");
}

// The 2047 bytes cover the complete line: 13 of time, 12 of id and label, 2020 of the 3000 x's,
// and the final CR LF. The cut therefore has to reserve room for the line end, or the next line
// would run on from this one.
TEST_F(TraceFile, OverlongLineIsCutAndStillEndsWithCrLf) {
    const std::string path = dir_ + "/long.log";
    CXTrace log;
    log.EnableTrace(path.c_str(), QV_TRACE_FILE);
    log.Trace(0, 0, "%s", std::string(3000, 'x').c_str());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.substr(13, 12), "0000 DRV FN ");
}

TEST_F(TraceFile, RegisterLinesGroupTwentyFourValues) {
    const std::string path = dir_ + "/regs.log";
    CXTrace log;
    log.EnableTrace(path.c_str(), QV_TRACE_FILE);
    const uint16_t three[] = {0x1234, 0x0056, 0xFF00};
    log.TraceRegs(0, 0, three, 3);
    std::vector<uint16_t> thirty(30);
    // Both bytes of value i equal i, so value 29 is 0x1D1D and prints as "1D,1D". The byte order
    // is covered by the three values above, where 0x1234 prints as "12,34".
    for (int i = 0; i < 30; ++i) thirty[i] = static_cast<uint16_t>(0x0100 * i + i);
    log.TraceRegs(0, 0, thirty.data(), 30);
    log.TraceRegs(0, 0, thirty.data(), 24);
    log.TraceRegs(0, 0, thirty.data(), 0);

    // Builds the expected text of 30 values: 24 on the first line and 6 on the second, with blanks
    // between values but none at the start of a line.
    std::string first24, last6;
    for (int i = 0; i < 30; ++i) {
        char v[8];
        snprintf(v, sizeof v, "%02X,%02X", i, i);
        (i < 24 ? first24 : last6) += (i == 0 || i == 24 ? "" : " ") + std::string(v);
    }
    const auto lines = qvtest::SplitTraceLines(ReadFile(path));
    // Four lines come from 1 + 2 + 1 + 0: exactly 24 values must not leave an empty continuation
    // line, and zero values write nothing. A continuation line has five blanks where the first has
    // "Reg: ", so the columns line up.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[0]), "0000 DRV FN Reg: 12,34 00,56 FF,00");
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[1]), "0000 DRV FN Reg: " + first24);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[2]), "0000 DRV FN      " + last6);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[3]), "0000 DRV FN Reg: " + first24);
}

TEST_F(TraceFile, ConcurrentWritersNeverBreakLines) {
    // Two logs share one file, as the driver log and the port logs do in daily mode.
    const std::string path = dir_ + "/shared.log";
    constexpr int kThreads = 8, kLines = 300;
    CXTrace a, b;
    a.EnableTrace(path.c_str(), QV_TRACE_FILE);
    b.EnableTrace(path.c_str(), QV_TRACE_FILE);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // Odd threads use one object and even threads the other, so a lock held inside a
            // single CXTrace would not be enough to keep the lines whole.
            CXTrace& log = t % 2 ? a : b;
            for (int i = 0; i < kLines; ++i)
                log.Trace(0, 0, "thread %d line %d %s", t, i, std::string(100, 'z').c_str());
        });
    for (auto& w : writers) w.join();
    const auto lines = qvtest::SplitTraceLines(ReadFile(path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        ASSERT_TRUE(HasTimePrefix(line)) << line;
        const std::string rest = qvtest::AfterTimePrefix(line);
        int t = -1, i = -1, used = 0;
        // %n stores how many characters were read but is not counted in the result, hence 2. The
        // blank before it skips the space, so used points at the first z.
        ASSERT_EQ(sscanf(rest.c_str(), "0000 DRV FN thread %d line %d %n", &t, &i, &used), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(rest.substr(static_cast<size_t>(used)), std::string(100, 'z')) << line;
        // Together with the total of 2400 lines, the rising numbers show that no line was lost or
        // written twice.
        EXPECT_EQ(i, next[t]++) << "lines of one thread stay in order";
    }
}

// The application switches a log while other threads trace to it, as the
// driver's log and a port's log are switched while the plug-in's listener and
// keep-alive trace. Every line goes whole to a file of one of the settings: no
// file of a name half set, and no line cut.
TEST_F(TraceFile, ALogSwitchedWhileOthersTraceWritesWholeLinesToFilesOfItsSettings) {
    // The two names differ greatly in length and extension, so a name mixed from both would show
    // up as an additional file in the directory.
    const std::string shortPath = dir_ + "/a.log";
    const std::string longPath = dir_ + "/" + std::string(200, 'b') + ".txt";
    constexpr int kThreads = 4, kSwitches = 400;
    CXTrace log;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> traced{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !done.load(); ++i) {
                log.Trace(0, 0, "thread %d line %d", t, i);
                // Counts finished calls, not written lines. It must also rise while the log is
                // off, or the switching loop would wait forever.
                ++traced;
            }
        });
    for (int i = 0; i < kSwitches; ++i) {
        // The path alternates every switch and every third setting is off, so the pattern repeats
        // after six: short, long, off, long, short, off. Both files are thus written to.
        log.EnableTrace((i % 2 ? longPath : shortPath).c_str(), i % 3 == 2 ? QV_TRACE_OFF : QV_TRACE_FILE);
        // Each setting is traced under, however the threads are scheduled: a
        // line traced whole after the switch is among the next kThreads + 1
        // (each thread has at most one line under way across it).
        const uint64_t before = traced.load();
        while (traced.load() < before + kThreads + 1) std::this_thread::yield();
    }
    done = true;
    for (auto& w : writers) w.join();

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) files.push_back(entry.path().string());
    // Directory iteration has no defined order, so both lists are sorted before they are compared.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{shortPath, longPath};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(files, expected);
    for (const auto& file : files)
        for (const auto& line : qvtest::SplitTraceLines(ReadFile(file))) {
            int t = -1, i = -1;
            ASSERT_TRUE(HasTimePrefix(line)) << line;
            ASSERT_EQ(sscanf(qvtest::AfterTimePrefix(line).c_str(), "0000 DRV FN thread %d line %d", &t, &i), 2)
                << line;
        }
}

// PrintHex writes five characters a byte, including a trailing blank, plus the terminator, so the
// caller must size the buffer: two bytes need 11. A count of 0 still ends the string, replacing
// the old text. OutDebug adds the newline itself, after cutting the message to 511 characters.
TEST(TraceHelpers, PrintHexAndDebugChannel) {
    const uint8_t bytes[] = {0x01, 0xAB};
    char out[16] = "junk";
    CXTrace::PrintHex(bytes, 2, out);
    EXPECT_STREQ(out, "0x01 0xAB ");
    CXTrace::PrintHex(bytes, 0, out);
    EXPECT_STREQ(out, "");

    testing::internal::CaptureStderr();
    CXTrace::OutDebug("Background Gain: %d", 1382);
    CXTrace::OutDebug("%s", std::string(600, 'y').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Background Gain: 1382\n" + std::string(511, 'y') + "\n");
}

}  // namespace
