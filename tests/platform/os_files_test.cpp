#include "platform/os_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class Files : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    std::string dir_;
};

TEST_F(Files, CopyOfEmptyAndOfOddSizedFiles) {
    for (size_t size : {size_t{0}, size_t{1025}, size_t{4096}}) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
        Write(Path("src"), data);
        Write(Path("dst"), "old contents that must go away");
        EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("dst").c_str(), 0), 0);
        EXPECT_EQ(Read(Path("dst")), data) << size << " bytes";
    }
}

TEST_F(Files, CopyFromMissingSourceCreatesNothing) {
    EXPECT_EQ(OS_FsFileCopy(Path("missing").c_str(), Path("dst").c_str(), 0), 1);
    EXPECT_FALSE(Exists(Path("dst")));
    Write(Path("src"), "x");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), (dir_ + "/no/such/dir/dst").c_str(), 0), 1);
}

TEST_F(Files, CopyWithFailIfExistsKeepsAnExistingDestination) {
    Write(Path("src"), "new");
    Write(Path("dst"), "old");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("dst").c_str(), 1), 1);
    EXPECT_EQ(Read(Path("dst")), "old");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("fresh").c_str(), 1), 0);
    EXPECT_EQ(Read(Path("fresh")), "new");
}

TEST_F(Files, WriteReportsWhatWasWritten) {
    FILE* f = nullptr;
    EXPECT_EQ(x_fopen(&f, Path("w").c_str(), "wb"), 0);
    ASSERT_NE(f, nullptr);
    uint32_t written = 99;
    EXPECT_EQ(OS_FsWriteFile(f, "abc", 0, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(OS_FsWriteFile(f, "abc", 3, &written), 1);
    EXPECT_EQ(written, 3u);
    fclose(f);
    EXPECT_EQ(Read(Path("w")), "abc");
    EXPECT_EQ(OS_FsWriteFile(nullptr, "abc", 3, &written), 0);
}

TEST_F(Files, ShortWriteIsAFailure) {
    FILE* f = nullptr;
    fopen_s(&f, "/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    setvbuf(f, nullptr, _IONBF, 0);
    uint32_t written = 99;
    EXPECT_EQ(OS_FsWriteFile(f, "abcdef", 6, &written), 0);
    EXPECT_LT(written, 6u);
    fclose(f);
}

TEST_F(Files, OpenOfMissingFileGivesNullStreamAndZero) {
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(x_fopen(&f, Path("missing").c_str(), "rb"), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_F(Files, DeleteRemovesOrReportsOnStderr) {
    Write(Path("d"), "x");
    EXPECT_EQ(OS_FsFileDelete(Path("d").c_str()), 0);
    EXPECT_FALSE(Exists(Path("d")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(OS_FsFileDelete(Path("d").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OS_FsFileDelete: unlink: No such file or directory\n");
}

TEST_F(Files, VolumeStubsAnswerAsDocumented) {
    uint32_t a = 5, b = 5, count = 5;
    EXPECT_EQ(OS_FsFileGetVersion("x", &a, &b), 0);
    EXPECT_EQ(a + b, 0u);
    EXPECT_EQ(OS_FsEnumVolumes(nullptr, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(OS_FsOpenVolume(nullptr), 1);
    EXPECT_EQ(OS_FsCloseVolume(nullptr), 1);
    EXPECT_EQ(OS_FsSetPointer(nullptr, 0), 1);
    EXPECT_EQ(OS_FsRead(nullptr, nullptr, 0), 1);
}

}  // namespace
