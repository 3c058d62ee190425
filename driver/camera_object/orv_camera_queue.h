// The request queue's state: its thread, the semaphore that guards the list and
// the list of queued requests. How requests are queued and served is the
// queue's own business; this part only holds the state and lets go of all of it
// when the camera object goes, whether or not Close ran: the thread is asked to
// stop and joined, the requests still queued are dropped without their
// callbacks, the semaphore is destroyed.
//
// Lock: m_hQueueSem guards the list (m_pQueueHead, m_pQueueTail). The handles
// are set by Open and read by the application's threads and the queue thread;
// m_bQueueStop is read by the queue thread at each turn.
#pragma once

#include <atomic>
#include <cstdint>

#include "QvTypes.h"
#include "platform/os_sem.h"
#include "platform/os_thread.h"

// A queued request. The data (settings record or frame) belongs to the caller,
// who keeps it alive until the request completes.
struct QUEUE_NODE {
    uint32_t nType;               // QUEUE_TYPE
    void* pData;                  // settings record or QV_FRAME
    QvQueueCallback pfnCallback;  // or null
    uint32_t nFlags;              // bit 0: call back on success, bit 1: on failure
    void* pContext;
    QUEUE_NODE* pNext;
};

struct RequestQueueState {
    RequestQueueState() = default;
    ~RequestQueueState();
    RequestQueueState(const RequestQueueState&) = delete;
    RequestQueueState& operator=(const RequestQueueState&) = delete;

    // Stops and joins the thread, drops every queued request and destroys the
    // semaphore; afterwards every member is as constructed except the stop flag,
    // which stays set.
    void Release();

    OS_THREAD_HANDLE m_hQueueThread = nullptr;  // created suspended by Open
    std::atomic<uint32_t> m_bQueueStop{0};      // the queue thread ends at its next turn
    OS_SEM_HANDLE m_hQueueSem = nullptr;        // count-1 semaphore guarding the list
    QUEUE_NODE* m_pQueueHead = nullptr;         // served from the head
    QUEUE_NODE* m_pQueueTail = nullptr;         // appended at the tail
};
