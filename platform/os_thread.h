// Threads that can start suspended, suspend themselves, be waited for with a
// time limit and be terminated; plus the thin critical-section layer.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/os_types.h"

struct _OS_THREAD;
typedef _OS_THREAD* OS_THREAD_HANDLE;
typedef uint32_t (*OS_THREAD_ROUTINE)(void* argument);

// Creates a thread running routine(argument). With createSuspended = 1 the thread
// does not enter its routine before OS_ThreadResume. Null when it cannot be made.
OS_THREAD_HANDLE OS_ThreadCreate(OS_THREAD_ROUTINE routine, void* argument, uint8_t createSuspended);
int OS_ThreadResume(OS_THREAD_HANDLE handle);
// Suspends the calling thread (whatever handle is passed) until it is resumed.
int OS_ThreadSuspend(OS_THREAD_HANDLE handle);
int OS_ThreadWait(OS_THREAD_HANDLE handle, uint32_t ms);
int OS_ThreadTerminate(OS_THREAD_HANDLE handle);
int OS_ThreadDestroy(OS_THREAD_HANDLE handle);
int OS_ThreadSleep(uint32_t ms);
int OS_ThreadSetPriority(OS_THREAD_HANDLE handle, int priority);
int OS_ThreadSetProcessorIndex(OS_THREAD_HANDLE handle, int index);

void OS_InitializeCriticalSection(pthread_mutex_t* mutex);
int OS_EnterCriticalSection(pthread_mutex_t* mutex);
int OS_LeaveCriticalSection(pthread_mutex_t* mutex);
int OS_DeleteCriticalSection(pthread_mutex_t* mutex);
