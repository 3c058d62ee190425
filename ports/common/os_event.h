// Events for the plug-ins' worker threads: a thread waits, another sets. An
// auto-reset event releases one wait per set; a manual-reset event stays set.
#pragma once

#include <cstdint>

#include "platform/os_sem.h"
#include "platform/os_types.h"

struct _OS_EVENT {
    uint32_t nTag;  // "ORVE" while the event lives
    OS_SEM_HANDLE hSem;
    uint8_t bManualReset;
};
typedef _OS_EVENT* OS_EVENT_HANDLE;

// initialState 1 creates the event set. A null name makes a private event; a
// name shares the event with whoever opens that name. Null on failure.
OS_EVENT_HANDLE OS_EventCreate(uint8_t manualReset, uint8_t initialState, const char* name);
// Each: 0 for a null event, OS_RESULT_BAD_HANDLE for a record that is not an event.
int OS_EventSet(OS_EVENT_HANDLE event);
int OS_EventReset(OS_EVENT_HANDLE event);
// OS_RESULT_OK when the event was set, OS_RESULT_TIMEOUT after `ms` (OS_INFINITE: no limit).
int OS_EventWait(OS_EVENT_HANDLE event, uint32_t ms);
int OS_EventDestroy(OS_EVENT_HANDLE event);
