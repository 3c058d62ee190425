// Generated semaphore names. This test program is linked with sem_open wrapped
// (-Wl,--wrap=sem_open): the wrapper sees every name the layer opens and, when
// asked, leaves a semaphore of its own under the next generated name just
// before the layer opens it, as a crashed run or another process would have.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <stdarg.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os_sem.h"

namespace {

struct OpenCall {
    std::string name;
    int flags;
    bool opened;
};

std::vector<OpenCall> g_calls;
bool g_plantNext = false;
unsigned g_plantCount = 0;
std::string g_planted;

bool IsGenerated(const char* name) { return std::string(name).rfind("/ORVSEM_", 0) == 0; }

// Where the system keeps a named semaphore.
std::string ShmPath(const std::string& name) { return "/dev/shm/sem." + name.substr(1); }

}  // namespace

extern "C" sem_t* __real_sem_open(const char* name, int flags, ...);

extern "C" sem_t* __wrap_sem_open(const char* name, int flags, ...) {
    mode_t mode = 0;
    unsigned value = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        value = va_arg(args, unsigned);
        va_end(args);
    }
    if (g_plantNext && IsGenerated(name)) {
        g_plantNext = false;
        sem_t* leftover = __real_sem_open(name, O_CREAT | O_EXCL, 0600, g_plantCount);
        if (leftover != SEM_FAILED) {
            g_planted = name;
            EXPECT_EQ(sem_close(leftover), 0);
        }
    }
    sem_t* sem = __real_sem_open(name, flags, mode, value);
    const int error = errno;
    g_calls.push_back({name, flags, sem != SEM_FAILED});
    errno = error;
    return sem;
}

namespace {

// The count a semaphore holds, read without changing it.
int CountOf(const std::string& name) {
    sem_t* sem = __real_sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED) return -1;
    int value = -1;
    if (sem_getvalue(sem, &value) != 0) value = -1;
    EXPECT_EQ(sem_close(sem), 0);
    return value;
}

TEST(SemaphoreNames, ALeftoverUnderAGeneratedNameIsNeverTakenOver) {
    struct Case {
        unsigned leftoverCount;
        uint32_t initialCount;
        int firstWait;  // OS_SemWait(lock, 0) on the new lock
    };
    constexpr Case kCases[] = {
        {0, 1, OS_RESULT_OK},       // a lock left taken: the new lock still starts free
        {5, 0, OS_RESULT_TIMEOUT},  // a count left behind: the new lock starts with its own
    };
    for (const Case& c : kCases) {
        g_calls.clear();
        g_planted.clear();
        g_plantCount = c.leftoverCount;
        g_plantNext = true;
        OS_SEM_HANDLE lock = OS_SemCreate(c.initialCount, nullptr);
        ASSERT_NE(lock, nullptr);
        ASSERT_FALSE(g_planted.empty()) << "the leftover could not be made";

        EXPECT_EQ(OS_SemWait(lock, 0), c.firstWait) << "leftover count " << c.leftoverCount;
        EXPECT_EQ(CountOf(g_planted), static_cast<int>(c.leftoverCount)) << "the leftover is left as it was";

        ASSERT_FALSE(g_calls.empty());
        const OpenCall& claimed = g_calls.back();
        EXPECT_TRUE(claimed.opened);
        EXPECT_NE(claimed.name, g_planted);
        for (const OpenCall& call : g_calls) {
            EXPECT_TRUE(IsGenerated(call.name.c_str())) << call.name;
            EXPECT_EQ(call.flags, O_CREAT | O_EXCL) << call.name << ": a generated name is claimed exclusively";
        }
        EXPECT_NE(access(ShmPath(claimed.name).c_str(), F_OK), 0)
            << claimed.name << " stays in the system's name space";

        EXPECT_EQ(OS_SemDestroy(lock), 0);
        EXPECT_EQ(sem_unlink(g_planted.c_str()), 0);
    }
}

TEST(SemaphoreNames, NothingOfOursStaysInTheNameSpace) {
    g_calls.clear();
    std::vector<OS_SEM_HANDLE> locks;
    for (int i = 0; i < 8; ++i) {
        locks.push_back(OS_SemCreate(1, nullptr));
        ASSERT_NE(locks.back(), nullptr);
    }
    ASSERT_GE(g_calls.size(), locks.size());
    for (const OpenCall& call : g_calls) {
        if (call.opened) {
            EXPECT_NE(access(ShmPath(call.name).c_str(), F_OK), 0) << call.name;
        }
    }
    for (OS_SEM_HANDLE lock : locks) {
        EXPECT_EQ(OS_SemWait(lock, 0), OS_RESULT_OK) << "unlinked, the lock still works";
        EXPECT_EQ(OS_SemRelease(lock), 0);
        EXPECT_EQ(OS_SemDestroy(lock), 0);
    }
}

}  // namespace
