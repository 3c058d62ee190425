// Directories, disk and memory sizes, processor count.
#pragma once

#include <cstdint>

enum : int {
    OS_DIR_HOME = 1,      // the user's home directory ($HOME, or "/home")
    OS_DIR_SYSTEM = 2,    // "/sbin"
    OS_DIR_HOME_ALT = 3,  // the home directory as well
};

// Writes the directory of the kind into buffer (length bytes with the terminator):
// 0, or -1 for an unknown kind (buffer untouched) or a directory that does not
// fit (buffer set empty).
int OS_GetDirectory(int kind, char* buffer, uint32_t length);
bool CheckDiskSpace(const char* path, uint64_t* total, uint64_t* free);
int OS_GetDiskFreeSpaceEx(const char* path, uint32_t* totalLow, uint32_t* totalHigh, uint32_t* freeLow,
                          uint32_t* freeHigh);
void OS_MemorySize(uint32_t* low, uint32_t* high);
int OS_GetNumberOfProcessorCores();
int OS_IsSSE();
int OS_FlushOSMessages();
