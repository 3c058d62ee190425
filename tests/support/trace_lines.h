// Reading trace log files in tests: whole CR LF lines, the part of a line after
// its "hh:mm:ss:000 " time prefix, which tests compare byte for byte, and the
// message after the whole "hh:mm:ss:000 IIII LABEL " header.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qvtest {

// The lines of a trace file without their CR LF; the file must end with a whole line.
inline std::vector<std::string> SplitTraceLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the file must end with a whole line";
    return lines;
}

// True when the line starts with a "hh:mm:ss:000 " time prefix.
inline bool HasTimePrefix(const std::string& line) {
    static constexpr char kShape[] = "dd:dd:dd:000 ";
    if (line.size() < sizeof kShape - 1) return false;
    for (size_t i = 0; i < sizeof kShape - 1; ++i) {
        const bool ok = kShape[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == kShape[i];
        if (!ok) return false;
    }
    return true;
}

// Everything after the time prefix.
inline std::string AfterTimePrefix(const std::string& line) {
    EXPECT_TRUE(HasTimePrefix(line)) << line;
    return line.size() >= 13 ? line.substr(13) : line;
}

// Everything after the header: the camera id's four digits, the six-character
// port label and their blanks follow the time prefix.
inline std::string TraceMessage(const std::string& line) {
    constexpr size_t kIdAndLabelChars = 12;
    const std::string rest = AfterTimePrefix(line);
    return rest.size() >= kIdAndLabelChars ? rest.substr(kIdAndLabelChars) : rest;
}

// The lines of a trace file, each after its time prefix (none for a missing file).
inline std::vector<std::string> ReadTraceLines(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& line : SplitTraceLines(ReadFile(path))) out.push_back(AfterTimePrefix(line));
    return out;
}

// The messages of a trace file, without their headers.
inline std::vector<std::string> ReadTraceMessages(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& line : SplitTraceLines(ReadFile(path))) out.push_back(TraceMessage(line));
    return out;
}

}  // namespace qvtest
