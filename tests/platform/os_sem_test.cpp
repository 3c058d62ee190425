/*
 * Exercises the semaphore calls as a lock: created with count 1, taken by a wait, given back by a
 * release, then destroyed. Semaphores made without a name must be independent, while equal names
 * must lead to one shared semaphore.
 */
#include "platform/os_sem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(Semaphores, FreeLockTakenThenTimesOutThenReleased) {
    OS_SEM_HANDLE s = OS_SemCreate(1, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(OS_SemWait(s, OS_INFINITE), OS_RESULT_OK);
    // A second wait by the same thread times out, so the lock is not recursive. A timeout of 0
    // only polls.
    EXPECT_EQ(OS_SemWait(s, 100), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_SemWait(s, 0), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_SemRelease(s), 0);
    EXPECT_EQ(OS_SemWait(s, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_SemRelease(s), 0);
    EXPECT_EQ(OS_SemDestroy(s), 0);
}

TEST(Semaphores, TwoLocksNeverAlias) {
    // Made in the same instant, two semaphores must still be two locks.
    std::vector<OS_SEM_HANDLE> locks;
    for (int i = 0; i < 64; ++i) {
        locks.push_back(OS_SemCreate(1, nullptr));
        ASSERT_NE(locks.back(), nullptr);
    }
    for (auto s : locks) EXPECT_EQ(OS_SemWait(s, 0), OS_RESULT_OK) << "a fresh lock must be free";
    // Releasing starts only after all 64 are held. Releasing inside the loop above would let two
    // handles to one semaphore pass unnoticed.
    for (auto s : locks) {
        EXPECT_EQ(OS_SemRelease(s), 0);
        EXPECT_EQ(OS_SemDestroy(s), 0);
    }
}

TEST(Semaphores, NullHandleIsAcceptedAndDoesNothing) {
    EXPECT_EQ(OS_SemWait(nullptr, 100), OS_RESULT_OK);
    EXPECT_EQ(OS_SemRelease(nullptr), 0);
    EXPECT_EQ(OS_SemDestroy(nullptr), 0);
}

TEST(Semaphores, GivenNameGetsALeadingSlashAndIsShared) {
    const std::string name = "qvtest_sem_" + std::to_string(getpid());
    OS_SEM_HANDLE a = OS_SemCreate(1, name.c_str());
    ASSERT_NE(a, nullptr);
    OS_SEM_HANDLE b = OS_SemCreate(1, ("/" + name).c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(OS_SemWait(a, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_SemWait(b, 0), OS_RESULT_TIMEOUT) << "both handles name one semaphore";
    EXPECT_EQ(OS_SemRelease(a), 0);
    EXPECT_EQ(OS_SemDestroy(a), 0);
    EXPECT_EQ(OS_SemDestroy(b), 0);
    // Unlinking succeeds only while the name exists, so destroying both handles must have left it
    // in place. Without this step the name would outlive the test.
    EXPECT_EQ(sem_unlink(("/" + name).c_str()), 0);
}

TEST(Semaphores, OverlongUnnormalizedNameIsRefused) {
    // With the missing slash put in front, these 4095 characters would become 4096.
    const std::string name(4095, 'q');
    testing::internal::CaptureStderr();
    EXPECT_EQ(OS_SemCreate(1, name.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Semaphore name is not normalized and too long\n");
}

}  // namespace
