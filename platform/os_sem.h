// Counting semaphores; every lock of the system is one of these.
#pragma once

#include <semaphore.h>

#include <cstdint>

#include "platform/os_types.h"

typedef sem_t* OS_SEM_HANDLE;

// A null name gives the semaphore a fresh private name. Null on failure.
OS_SEM_HANDLE OS_SemCreate(uint32_t initialCount, const char* name);
int OS_SemWait(OS_SEM_HANDLE sem, uint32_t ms);
int OS_SemRelease(OS_SEM_HANDLE sem);
int OS_SemDestroy(OS_SEM_HANDLE sem);
