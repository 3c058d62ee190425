// The driver's trace log in a file of its own, for tests of the exported
// functions; each read returns the lines written since the previous one,
// without their time prefix.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace qvtest {

class DriverTraceLog {
public:
    DriverTraceLog() {
        std::string path = path_;
        EXPECT_EQ(QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
        EXPECT_EQ(NewLines(), std::vector<std::string>{"FFFF DRV FN API: QvEnableDiagnosticTrace (1)"});
    }
    std::vector<std::string> NewLines() {
        const auto lines = ReadTraceLines(path_);
        const std::vector<std::string> out(lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, lines.size())),
                                           lines.end());
        seen_ = lines.size();
        return out;
    }
    // The "API:" lines among the new ones.
    std::vector<std::string> NewApiLines() {
        std::vector<std::string> out;
        for (const auto& line : NewLines())
            if (line.find(" API: ") != std::string::npos) out.push_back(line);
        return out;
    }
    const std::string& Path() const { return path_; }

private:
    TempDir dir_;
    const std::string path_ = dir_.Path("driver.log");
    size_t seen_ = 0;
};

}  // namespace qvtest
