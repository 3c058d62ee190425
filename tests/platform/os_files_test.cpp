/*
 * Exercises copy, write, open and delete on real files, a device and a pipe, with a fixture that
 * gives each test its own temporary directory object. The return conventions differ: copy and
 * delete give 0 for success and 1 for failure, while a write gives 1 when all its bytes went out.
 * Opening a missing file still returns 0, so the stream pointer has to be checked.
 */
#include "platform/os_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using qvtest::ReadFile;
using qvtest::WriteFile;

class Files : public testing::Test {
protected:
    std::string Path(const char* name) const { return tmp_.Path(name); }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    qvtest::TempDir tmp_;
    // Bound through tmp_, which must stay declared first because members are initialized in
    // declaration order.
    const std::string& dir_ = tmp_.Path();
};

TEST_F(Files, CopyOfEmptyAndOfOddSizedFiles) {
    for (size_t size : {size_t{0}, size_t{1025}, size_t{4096}}) {
        std::string data(size, '\0');
        // The odd factor yields 256 different bytes before the pattern repeats, so shifted or lost
        // data shows; index 37 gives 259, stored as 3.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
        WriteFile(Path("src"), data);
        // Longer than the empty source, so a copy that failed to truncate the destination would
        // leave old bytes behind.
        WriteFile(Path("dst"), "old contents that must go away");
        EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("dst").c_str(), 0), 0);
        EXPECT_EQ(ReadFile(Path("dst")), data) << size << " bytes";
    }
}

TEST_F(Files, CopyFromMissingSourceCreatesNothing) {
    EXPECT_EQ(OS_FsFileCopy(Path("missing").c_str(), Path("dst").c_str(), 0), 1);
    EXPECT_FALSE(Exists(Path("dst")));
    // With a source in place, the next failure can only come from the destination's missing
    // folder.
    WriteFile(Path("src"), "x");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), (dir_ + "/no/such/dir/dst").c_str(), 0), 1);
}

TEST_F(Files, CopyWithFailIfExistsKeepsAnExistingDestination) {
    WriteFile(Path("src"), "new");
    WriteFile(Path("dst"), "old");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("dst").c_str(), 1), 1);
    EXPECT_EQ(ReadFile(Path("dst")), "old");
    EXPECT_EQ(OS_FsFileCopy(Path("src").c_str(), Path("fresh").c_str(), 1), 0);
    EXPECT_EQ(ReadFile(Path("fresh")), "new");
}

TEST_F(Files, WriteReportsWhatWasWritten) {
    FILE* f = nullptr;
    EXPECT_EQ(x_fopen(&f, Path("w").c_str(), "wb"), 0);
    ASSERT_NE(f, nullptr);
    // Starts at 99 to show that the count is stored even for an empty write, which itself returns
    // 0.
    uint32_t written = 99;
    EXPECT_EQ(OS_FsWriteFile(f, "abc", 0, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(OS_FsWriteFile(f, "abc", 3, &written), 1);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadFile(Path("w")), "abc");
    EXPECT_EQ(OS_FsWriteFile(nullptr, "abc", 3, &written), 0);
}

TEST_F(Files, ShortWriteIsAFailure) {
    FILE* f = nullptr;
    // Linux opens /dev/full normally and fails writes to it for lack of space.
    EXPECT_EQ(fopen_s(&f, "/dev/full", "wb"), 0);
    ASSERT_NE(f, nullptr);
    // Unbuffered, the error arises inside the call; otherwise six bytes would sit in the buffer
    // and fail only at fclose.
    ASSERT_EQ(setvbuf(f, nullptr, _IONBF, 0), 0);
    uint32_t written = 99;
    EXPECT_EQ(OS_FsWriteFile(f, "abcdef", 6, &written), 0);
    EXPECT_LT(written, 6u);
    EXPECT_EQ(fclose(f), 0);
}

TEST_F(Files, WriteTakenOnlyInPartIsAFailure) {
    // A pipe that holds one page and never blocks: it takes the first page of
    // a longer write and refuses the rest.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    // The kernel may round the size up, so its answer is used: at 4096 the data is 4196 bytes and
    // 4096 count as written.
    const int capacity = fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    FILE* f = fdopen(ends[1], "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(setvbuf(f, nullptr, _IONBF, 0), 0);
    const std::string data(static_cast<size_t>(capacity) + 100, 'w');
    uint32_t written = 0;
    EXPECT_EQ(OS_FsWriteFile(f, data.data(), static_cast<uint32_t>(data.size()), &written), 0);
    EXPECT_EQ(written, static_cast<uint32_t>(capacity));
    EXPECT_NE(ferror(f), 0) << "the stream keeps the error";
    // The stream has owned ends[1] since fdopen, so this closes it and leaves only the read end.
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(close(ends[0]), 0);
}

TEST_F(Files, OpenOfMissingFileGivesNullStreamAndZero) {
    // A junk pointer that is never dereferenced, so the null below must have been stored by the
    // call.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(x_fopen(&f, Path("missing").c_str(), "rb"), 0);
    EXPECT_EQ(f, nullptr);
}

TEST_F(Files, DeleteRemovesOrReportsOnStderr) {
    WriteFile(Path("d"), "x");
    EXPECT_EQ(OS_FsFileDelete(Path("d").c_str()), 0);
    EXPECT_FALSE(Exists(Path("d")));
    testing::internal::CaptureStderr();
    // The file is already gone, so this second delete fails in unlink.
    EXPECT_EQ(OS_FsFileDelete(Path("d").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OS_FsFileDelete: unlink: No such file or directory\n");
}

TEST_F(Files, VolumeStubsAnswerAsDocumented) {
    // Nonzero starts make the zeros below prove that the calls store their results.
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
