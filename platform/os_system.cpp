/*
 * Answers queries about the host: directories from the environment or fixed paths, file-system
 * sizes from statfs, memory and processor figures from sysconf. Byte counts are computed in 64
 * bits, and some functions split them into low and high 32-bit halves.
 */
#include "platform/os_system.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int OS_GetDirectory(int kind, char* buffer, uint32_t length) {
    const char* dir = nullptr;
    if (kind == OS_DIR_HOME || kind == OS_DIR_HOME_ALT) {
        dir = getenv("HOME");
        if (dir == nullptr) dir = "/home";
    } else if (kind == OS_DIR_SYSTEM) {
        dir = "/sbin";
    } else {
        return -1;
    }
    if (buffer == nullptr || length == 0) return -1;
    const size_t n = strlen(dir);
    // n leaves out the terminator, so "/sbin" (n = 5) needs a length of at least 6.
    if (n >= length) {
        // A cut directory name would be another directory: give none.
        buffer[0] = '\0';
        return -1;
    }
    memcpy(buffer, dir, n + 1);
    return 0;
}

bool CheckDiskSpace(const char* path, uint64_t* total, uint64_t* free) {
    struct statfs fs {};
    if (path == nullptr || statfs(path, &fs) != 0) return false;
    // The cast makes the product 64 bits wide even where the fields are narrower.
    if (total) *total = static_cast<uint64_t>(fs.f_bsize) * fs.f_blocks;
    if (free) *free = static_cast<uint64_t>(fs.f_bsize) * fs.f_bfree;
    return true;
}

int OS_GetDiskFreeSpaceEx(const char*, uint32_t* totalLow, uint32_t* totalHigh, uint32_t* freeLow, uint32_t* freeHigh) {
    uint64_t total = 0, free = 0;
    // A failed query shows only as zero sizes, since the result is 0 either way.
    if (!CheckDiskSpace(".", &total, &free)) total = free = 0;
    if (totalLow) *totalLow = static_cast<uint32_t>(total);
    // 5 GiB (0x140000000) gives low 0x40000000 and high 1.
    if (totalHigh) *totalHigh = static_cast<uint32_t>(total >> 32);
    if (freeLow) *freeLow = static_cast<uint32_t>(free);
    if (freeHigh) *freeHigh = static_cast<uint32_t>(free >> 32);
    return 0;
}

void OS_MemorySize(uint32_t* low, uint32_t* high) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a figure it cannot supply; the size is then 0.
    const uint64_t bytes = (pages > 0 && pageSize > 0) ? static_cast<uint64_t>(pages) * pageSize : 0;
    if (low) *low = static_cast<uint32_t>(bytes);
    if (high) *high = static_cast<uint32_t>(bytes >> 32);
}

int OS_GetNumberOfProcessorCores() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : -1;
}

int OS_IsSSE() { return 0; }
int OS_FlushOSMessages() { return 1; }
