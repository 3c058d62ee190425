// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

// Owns one folder for the lifetime of the object; a copy would remove the same folder a second
// time, so copying is deleted.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so this must be a writable array, and
        // the result is copied into path_ before the array goes away.
        char tmpl[] = "/tmp/qvtestXXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr) << "cannot make a temporary folder";
        if (made) path_ = made;
    }
    ~TempDir() {
        // An empty path_ means the folder was never made, since the failed EXPECT in the
        // constructor does not stop the test.
        if (path_.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        EXPECT_FALSE(error) << "cannot remove " << path_ << ": " << error.message();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    // Closing first flushes the buffered data, so a write that fails only then still shows in the
    // stream state checked next.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
}

}  // namespace qvtest
