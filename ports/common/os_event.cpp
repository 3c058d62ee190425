// Events on the layer's semaphores. A private event's semaphore has no name
// anybody else can open (OS_SemCreate claims a fresh name and removes it at
// once), so a count left behind by another process can never end a wait early.
#include "ports/common/os_event.h"

#include <errno.h>
#include <semaphore.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kEventTag = 0x4556524F;  // "ORVE" in memory order
constexpr size_t kMaxNameLength = 4094;

// 0 when the handle is a live event, else the result the operation gives.
int CheckEvent(OS_EVENT_HANDLE event, bool* isNull) {
    *isNull = event == nullptr;
    if (*isNull) return OS_RESULT_OK;
    return event->nTag == kEventTag ? OS_RESULT_OK : OS_RESULT_BAD_HANDLE;
}

}  // namespace

OS_EVENT_HANDLE OS_EventCreate(uint8_t manualReset, uint8_t initialState, const char* name) {
    if (name != nullptr && name[0] != '/' && strlen(name) > kMaxNameLength) {
        fprintf(stderr, "Event name is not normalized and too long\n");
        return nullptr;
    }
    auto* event = new (std::nothrow) _OS_EVENT{};
    if (event == nullptr) {
        fprintf(stderr, "No memory for event creation\n");
        return nullptr;
    }
    event->hSem = OS_SemCreate(initialState == 1 ? 1 : 0, name);
    if (event->hSem == nullptr) {  // OS_SemCreate has reported why
        delete event;
        return nullptr;
    }
    event->nTag = kEventTag;
    event->bManualReset = manualReset;
    return event;
}

int OS_EventSet(OS_EVENT_HANDLE event) {
    bool isNull = false;
    if (const int check = CheckEvent(event, &isNull); check != OS_RESULT_OK || isNull) return check;
    return OS_SemRelease(event->hSem) == 0 ? OS_RESULT_OK : OS_RESULT_ERROR;
}

int OS_EventReset(OS_EVENT_HANDLE event) {
    bool isNull = false;
    if (const int check = CheckEvent(event, &isNull); check != OS_RESULT_OK || isNull) return check;
    while (sem_trywait(event->hSem) != 0) {
        if (errno == EAGAIN) return OS_RESULT_OK;  // not set: nothing to take
        if (errno != EINTR) {
            perror("Error try-waiting on semaphore");
            return OS_RESULT_ERROR;
        }
    }
    return OS_RESULT_OK;
}

int OS_EventWait(OS_EVENT_HANDLE event, uint32_t ms) {
    bool isNull = false;
    if (const int check = CheckEvent(event, &isNull); check != OS_RESULT_OK || isNull) return check;
    const int result = OS_SemWait(event->hSem, ms);
    if (result == OS_RESULT_OK && event->bManualReset) OS_SemRelease(event->hSem);  // stays set for the next waiter
    return result;
}

int OS_EventDestroy(OS_EVENT_HANDLE event) {
    bool isNull = false;
    if (const int check = CheckEvent(event, &isNull); check != OS_RESULT_OK || isNull) return check;
    if (OS_SemDestroy(event->hSem) != 0) return OS_RESULT_ERROR;  // the record stays
    event->nTag = 0;
    delete event;
    return OS_RESULT_OK;
}
