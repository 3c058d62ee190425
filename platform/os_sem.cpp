// Semaphores of the operating-system layer (POSIX named semaphores).
//
// A semaphore made without a name gets a generated one. The name is claimed
// exclusively, so a leftover or colliding name can never hand back a semaphore
// with somebody else's count, and it is unlinked at once: nobody else opens these
// semaphores by name, and nothing is left behind in the system's name space.
#include "platform/os_sem.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/os_deadline.h"

namespace {

std::atomic<int32_t> g_semNameCounter{0};

constexpr int kNameAttempts = 1000;
constexpr size_t kMaxNameLength = 4094;

std::string GeneratedName() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint32_t sum = static_cast<uint32_t>(now.tv_sec) + static_cast<uint32_t>(now.tv_nsec) +
                         static_cast<uint32_t>(g_semNameCounter.fetch_add(1));
    char name[32];
    snprintf(name, sizeof name, "/ORVSEM_%d", static_cast<int32_t>(sum));
    return name;
}

}  // namespace

OS_SEM_HANDLE OS_SemCreate(uint32_t initialCount, const char* name) {
    if (name == nullptr) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string generated = GeneratedName();
            sem_t* sem = sem_open(generated.c_str(), O_CREAT | O_EXCL, 0600, initialCount);
            if (sem != SEM_FAILED) {
                sem_unlink(generated.c_str());
                return sem;
            }
            if (errno != EEXIST) break;
        }
        perror("Error creating semaphore");
        return nullptr;
    }

    // A caller that names its semaphore means to share it, so a given name opens
    // the existing semaphore of that name.
    std::string normalized;
    if (name[0] == '/') {
        normalized = name;
    } else {
        if (strlen(name) > kMaxNameLength) {
            fprintf(stderr, "Semaphore name is not normalized and too long\n");
            return nullptr;
        }
        normalized = std::string("/") + name;
    }
    sem_t* sem = sem_open(normalized.c_str(), O_CREAT, 0600, initialCount);
    if (sem == SEM_FAILED) {
        perror("Error creating semaphore");
        return nullptr;
    }
    return sem;
}

int OS_SemWait(OS_SEM_HANDLE sem, uint32_t ms) {
    if (sem == nullptr) return OS_RESULT_OK;
    if (ms == OS_INFINITE) {
        while (sem_wait(sem) != 0) {
            if (errno != EINTR) {
                perror("Error waiting with timeout on semaphore");
                return OS_RESULT_ERROR;
            }
        }
        return OS_RESULT_OK;
    }
    timespec deadline{};
    if (!OS_DeadlineAfterMs(ms, &deadline)) {
        perror("Error getting current time");
        return OS_RESULT_ERROR;
    }
    while (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR) continue;
        if (errno == ETIMEDOUT) return OS_RESULT_TIMEOUT;
        perror("Error waiting with timeout on semaphore");
        return OS_RESULT_ERROR;
    }
    return OS_RESULT_OK;
}

int OS_SemRelease(OS_SEM_HANDLE sem) {
    if (sem == nullptr) return 0;
    if (sem_post(sem) != 0) {
        perror("Error releasing semaphore");
        return 1;
    }
    return 0;
}

int OS_SemDestroy(OS_SEM_HANDLE sem) {
    if (sem == nullptr) return 0;
    if (sem_close(sem) != 0) {
        perror("Error destroying semaphore");
        return 1;
    }
    return 0;
}
