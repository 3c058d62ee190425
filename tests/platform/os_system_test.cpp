/*
 * Checks directory lookup and the system queries. The directory tests pin both the result and what
 * a failed call does to the caller's buffer, while the size tests use only bounds, since real
 * values depend on the machine.
 */
#include "platform/os_system.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The test runs with HOME=/tmp/qv-home-for-tests (set by ctest).
TEST(Directories, KindsGiveHomeOrSbin) {
    char buf[64];
    for (int kind : {OS_DIR_HOME, OS_DIR_HOME_ALT}) {
        EXPECT_EQ(OS_GetDirectory(kind, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "/tmp/qv-home-for-tests");
    }
    EXPECT_EQ(OS_GetDirectory(OS_DIR_SYSTEM, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/sbin");
}

TEST(Directories, UnknownKindLeavesTheBufferAlone) {
    char buf[8] = "keep";
    EXPECT_EQ(OS_GetDirectory(0, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "keep");
}

TEST(Directories, HomeThatDoesNotFitIsNotCut) {
    char buf[10];
    memset(buf, '#', sizeof buf);
    // The home path has 22 characters and needs 23 bytes. Given 10, the call fails and leaves an
    // empty string, and buf[1] still holding '#' shows that no part of the path was written.
    EXPECT_EQ(OS_GetDirectory(OS_DIR_HOME, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], '#');
}

TEST(System, SizesAndCountsAreSane) {
    uint64_t total = 0, free = 0;
    ASSERT_TRUE(CheckDiskSpace("/", &total, &free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_FALSE(CheckDiskSpace("/no/such/path/anywhere", &total, &free));
    uint32_t tl, th, fl, fh;
    EXPECT_EQ(OS_GetDiskFreeSpaceEx(nullptr, &tl, &th, &fl, &fh), 0);
    // The size comes back as two 32-bit halves, joined here with th as the upper one.
    EXPECT_GT((uint64_t{th} << 32) | tl, 0u);
    uint32_t ml = 0, mh = 0;
    OS_MemorySize(&ml, &mh);
    EXPECT_GT((uint64_t{mh} << 32) | ml, uint64_t{64} << 20);
    EXPECT_GE(OS_GetNumberOfProcessorCores(), 1);
    EXPECT_EQ(OS_IsSSE(), 0);
    EXPECT_EQ(OS_FlushOSMessages(), 1);
}

}  // namespace
