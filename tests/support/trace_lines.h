// Reading trace log files in tests: whole CR LF lines, and the part of a line
// after its "hh:mm:ss:000 " time prefix, which tests compare byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace qvtest
