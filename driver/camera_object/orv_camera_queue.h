// The request queue of a camera: requests the application hands over (apply a
// settings record, wait for the end of a recording, grab frames once the camera
// is free) served one at a time, in the order queued, by a thread of the
// queue's own. What serving a request means is the camera's business (a
// RequestServer); the queue owns the list, the thread and their locks.
//
// The thread waits on a condition (a request queued, or stop), so a request
// queued at any moment is seen. A request is served in the queue's service turn
// (m_service), which an abort takes too, so an abort waits for the service in
// progress and then drops every request, the one just tried included. The
// service's camera work runs without the list's lock, so a request is queued
// at any time without waiting for it. The thread takes its turn again for each
// try, and a request tried again at once (a frame request while the camera
// records) has the thread take it back right after letting it go: the turn is
// had in the order it was asked for, so an abort waits for the service in
// progress and those asked for before it, never for the thread's later tries.
// A served request's callback runs after the request has left the list and
// the turn and the lock are let go, so a callback may queue more work or
// abort. Stop ends the thread by request, wakes it, joins it and drops the
// requests still queued without their callbacks; so does the destructor.
//
// What a service works on of the camera (its settings) is the server's to
// lock: the thread takes the server's hold for the head's kind before its turn
// and lets it go after (BeginService, EndService), around each try, so that
// neither the turn nor the list's lock is held while that hold is waited for.
// An application thread that holds the camera's settings may thus queue and
// abort requests; it only waits for the service in progress, which does not
// wait for it.
//
// An application thread that is about to read what a request writes (the
// bookkeeping at the end of a recording) settles it first: the thread is asked
// to serve the head now rather than after its pause, and the caller waits until
// no such request is queued any more or one has been tried and must wait for
// the camera. A request is thus done before the caller goes on, or has not
// begun, or (a settle that runs out its bound) is being served while the
// caller waits for the server's hold, which the service holds. A caller
// settles before it takes the server's hold, which the service needs.
//
// Locks: m_service is the turn to serve: held by the thread through each
// service, by an abort while it drops the list. m_lock guards the list
// (m_pQueueHead, m_pQueueTail), the stop flag, the serve-now request and the
// record of the last retried request; it is held only for their own work,
// never through a service's camera work. Lock order: the server's hold (the
// camera's settings lock), then the turn, then the list's lock, then the
// camera's port lock, never the other way round.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "QvTypes.h"
#include "platform/os_thread.h"
#include "platform/readers_writer_lock.h"

// The kinds of request.
enum QUEUE_TYPE : uint32_t {
    QUEUE_SETTINGS = 0,    // apply the settings record given as data
    QUEUE_END_OF_REC = 2,  // wait until the recording has ended, then finish its bookkeeping
    QUEUE_ONE_FRAME = 4,   // once the camera is free, grab into the QV_FRAME given as data
};

// Bits of a request's flags that ask for its callback; the others come back as given.
constexpr uint32_t kQueueCallOnSuccess = 0x1;
constexpr uint32_t kQueueCallOnFailure = 0x2;

// A queued request. The data (settings record or frame) belongs to the caller,
// who keeps it alive until the request completes.
struct QUEUE_NODE {
    uint32_t nType;               // QUEUE_TYPE
    void* pData;                  // settings record or QV_FRAME
    QvQueueCallback pfnCallback;  // or null
    uint32_t nFlags;              // kQueueCallOn* bits
    void* pContext;
    QUEUE_NODE* pNext;
};

// What one service of the head request came to.
struct ServeResult {
    bool done = true;                    // false: the request stays at the head and is tried again
    QV_ERROR result = QV_ERR_NONE;       // the result its callback receives, once done
    uint32_t retryAfterMs = 0;           // not done: the pause before the next try (0: at once)
    const char* announcement = nullptr;  // not done: a word announced once the lock is released

    static ServeResult Done(QV_ERROR result) { return {.done = true, .result = result}; }
    static ServeResult Again(uint32_t pauseMs, const char* announcement = nullptr) {
        return {.done = false, .retryAfterMs = pauseMs, .announcement = announcement};
    }
};

// Whether a completed request's flags ask for its callback.
bool WantsCallback(const QUEUE_NODE& node, QV_ERROR result);

// Serves requests for the queue; the camera object provides it.
class RequestServer {
public:
    virtual ~RequestServer() = default;
    // Takes what a service of a request of `type` holds of the camera, and
    // lets it go; called on the queue thread without the queue's turn or lock,
    // around each Serve. BeginService may wait.
    virtual void BeginService(uint32_t /*type*/) {}
    virtual void EndService() {}
    // Serves (a copy of) the head request; called on the queue thread in the
    // queue's turn, without its lock, between BeginService and EndService for
    // the head's type.
    virtual ServeResult Serve(const QUEUE_NODE& head) = 0;
    // Announces a word that a service asked for; called without the turn or
    // the lock.
    virtual void Announce(const char* word) = 0;
    // Reports a served request to its caller; called without the turn or the
    // lock, after the request left the list. Calls the callback when the flags ask for it.
    virtual void Complete(const QUEUE_NODE& node, QV_ERROR result) {
        if (WantsCallback(node, result)) node.pfnCallback(node.pContext, result, node.nFlags);
    }
};

class CRequestQueue {
public:
    using ThreadCreator = OS_THREAD_HANDLE (*)(OS_THREAD_ROUTINE routine, void* argument, uint8_t createSuspended);

    CRequestQueue() = default;
    ~CRequestQueue() { Stop(); }
    CRequestQueue(const CRequestQueue&) = delete;
    CRequestQueue& operator=(const CRequestQueue&) = delete;

    // Starts the thread that serves requests through `server`, which must
    // outlive it. False when the thread cannot be made; nothing is held then.
    bool Start(RequestServer& server);
    // Appends a request and wakes the thread. QV_ERR_NO_RESOURCES when no memory
    // is left for it; a queue that was stopped takes no request and drops it.
    QV_ERROR Add(uint32_t type, void* data, QvQueueCallback callback, uint32_t flags, void* context);
    // Appends two requests at once: both or neither.
    QV_ERROR AddPair(const QUEUE_NODE& first, const QUEUE_NODE& second);
    // Drops every queued request without its callback; a service in progress
    // finishes first (its request is dropped too unless it was done).
    void Abort();
    // Ends the thread by request and joins it, then drops the requests still
    // queued without their callbacks. Safe to call again; afterwards the queue
    // takes no more requests.
    void Stop();
    // Waits, at most `bound`, until no request of `type` is queued, or until
    // one has been tried after this call and stays queued (it waits for the
    // camera); the thread is asked to try at once. Returns at once on the
    // queue's own thread (a callback), or when no thread serves the queue.
    void Settle(uint32_t type, std::chrono::milliseconds bound);

    bool Running() const { return m_hQueueThread != nullptr; }
    // Requests queued, the one being served included.
    size_t Pending() const;

    // Tests only: how Start makes its thread (OS_ThreadCreate by default).
    void SetThreadCreator(ThreadCreator creator) { m_createThread = creator; }

private:
    static uint32_t QueueServerFunc(void* queue);
    void Serve();
    // Appends a chain of nodes under the lock; frees it when stopped.
    void Append(QUEUE_NODE* first, QUEUE_NODE* last);
    static void FreeChain(QUEUE_NODE* node);
    // Whether a request of that type is queued; with the lock held.
    bool Holds(uint32_t type) const;

    ReadersWriterLock m_service;  // the turn to serve, taken alone, in the order asked
    mutable std::mutex m_lock;
    std::condition_variable m_wake;     // a request queued, serve now, or stop
    std::condition_variable m_settled;  // a request served, tried again later, or dropped
    bool m_bServeNow = false;           // a settling caller asks the thread to skip its pause
    uint64_t m_nRetries = 0;            // services that left their request at the head
    uint32_t m_nLastRetried = 0;        // the type of the last of those
    std::thread::id m_serverThread;     // the thread that serves, once it runs
    QUEUE_NODE* m_pQueueHead = nullptr;
    QUEUE_NODE* m_pQueueTail = nullptr;
    bool m_bQueueStop = false;
    RequestServer* m_server = nullptr;
    OS_THREAD_HANDLE m_hQueueThread = nullptr;  // written only by Start and Stop, on the owner's thread
    ThreadCreator m_createThread = OS_ThreadCreate;
};
