#include "driver/camera_object/orv_camera_queue.h"

#include <chrono>
#include <new>

bool WantsCallback(const QUEUE_NODE& node, QV_ERROR result) {
    if (node.pfnCallback == nullptr) return false;
    return (result == QV_ERR_NONE && (node.nFlags & kQueueCallOnSuccess) != 0) ||
           (result != QV_ERR_NONE && (node.nFlags & kQueueCallOnFailure) != 0);
}

bool CRequestQueue::Start(RequestServer& server) {
    if (m_hQueueThread != nullptr) return true;
    {
        std::lock_guard lock(m_lock);
        m_server = &server;
        m_bQueueStop = false;
    }
    m_hQueueThread = m_createThread(QueueServerFunc, this, 0);
    if (m_hQueueThread == nullptr) {
        std::lock_guard lock(m_lock);
        m_server = nullptr;
        return false;
    }
    return true;
}

QV_ERROR CRequestQueue::Add(uint32_t type, void* data, QvQueueCallback callback, uint32_t flags, void* context) {
    auto* node = new (std::nothrow) QUEUE_NODE{
        .nType = type, .pData = data, .pfnCallback = callback, .nFlags = flags, .pContext = context, .pNext = nullptr};
    if (node == nullptr) return QV_ERR_NO_RESOURCES;
    Append(node, node);
    return QV_ERR_NONE;
}

QV_ERROR CRequestQueue::AddPair(const QUEUE_NODE& first, const QUEUE_NODE& second) {
    auto* a = new (std::nothrow) QUEUE_NODE(first);
    auto* b = new (std::nothrow) QUEUE_NODE(second);
    if (a == nullptr || b == nullptr) {
        delete a;
        delete b;
        return QV_ERR_NO_RESOURCES;
    }
    a->pNext = b;
    b->pNext = nullptr;
    Append(a, b);
    return QV_ERR_NONE;
}

void CRequestQueue::Append(QUEUE_NODE* first, QUEUE_NODE* last) {
    {
        std::lock_guard lock(m_lock);
        if (!m_bQueueStop) {
            if (m_pQueueTail == nullptr)
                m_pQueueHead = first;
            else
                m_pQueueTail->pNext = first;
            m_pQueueTail = last;
            first = nullptr;
        }
    }
    if (first != nullptr) {
        FreeChain(first);  // the queue has stopped: nothing would serve it
        return;
    }
    m_wake.notify_all();
}

void CRequestQueue::Abort() {
    QUEUE_NODE* dropped;
    {
        // No request is served while the turn is held: the head is free to go.
        const std::lock_guard turn(m_service);
        const std::lock_guard lock(m_lock);
        dropped = m_pQueueHead;
        m_pQueueHead = m_pQueueTail = nullptr;
    }
    m_settled.notify_all();
    FreeChain(dropped);
}

void CRequestQueue::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_bQueueStop = true;
    }
    m_wake.notify_all();
    m_settled.notify_all();
    if (m_hQueueThread != nullptr) {
        // The thread sees the stop at its next turn: after the service or the
        // callback in progress, or at once while it waits.
        OS_ThreadWait(m_hQueueThread, OS_INFINITE);
        OS_ThreadDestroy(m_hQueueThread);
        m_hQueueThread = nullptr;
    }
    Abort();
    std::lock_guard lock(m_lock);
    m_server = nullptr;
}

void CRequestQueue::Settle(uint32_t type, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_lock);
    // A callback runs on the queue's thread, which cannot serve while it waits.
    if (m_server == nullptr || std::this_thread::get_id() == m_serverThread) return;
    if (m_bQueueStop || !Holds(type)) return;
    const uint64_t retries = m_nRetries;
    m_bServeNow = true;
    m_wake.notify_all();
    m_settled.wait_for(
        lock, bound, [&] { return m_bQueueStop || !Holds(type) || (m_nRetries != retries && m_nLastRetried == type); });
}

bool CRequestQueue::Holds(uint32_t type) const {
    for (const QUEUE_NODE* node = m_pQueueHead; node != nullptr; node = node->pNext)
        if (node->nType == type) return true;
    return false;
}

size_t CRequestQueue::Pending() const {
    std::lock_guard lock(m_lock);
    size_t n = 0;
    for (const QUEUE_NODE* node = m_pQueueHead; node != nullptr; node = node->pNext) ++n;
    return n;
}

void CRequestQueue::FreeChain(QUEUE_NODE* node) {
    while (node != nullptr) {
        QUEUE_NODE* next = node->pNext;
        delete node;
        node = next;
    }
}

uint32_t CRequestQueue::QueueServerFunc(void* queue) {
    static_cast<CRequestQueue*>(queue)->Serve();
    return 0;
}

void CRequestQueue::Serve() {
    std::unique_lock lock(m_lock);
    m_serverThread = std::this_thread::get_id();
    for (;;) {
        m_wake.wait(lock, [&] { return m_bQueueStop || m_pQueueHead != nullptr; });
        if (m_bQueueStop) return;
        // The server's hold first, without the queue's lock: its holder may be
        // queueing or aborting meanwhile. Then the turn, which an abort asked
        // for meanwhile has first. The head is looked at again after.
        const uint32_t type = m_pQueueHead->nType;
        lock.unlock();
        m_server->BeginService(type);
        std::unique_lock turn(m_service);
        lock.lock();
        if (m_bQueueStop || m_pQueueHead == nullptr || m_pQueueHead->nType != type) {
            lock.unlock();
            turn.unlock();
            m_server->EndService();
            lock.lock();
            continue;
        }
        // Served from a copy taken under the lock: a request queued meanwhile
        // links itself behind the head.
        QUEUE_NODE* const head = m_pQueueHead;
        const QUEUE_NODE request = *head;
        m_bServeNow = false;  // this service answers whoever asked
        lock.unlock();
        const ServeResult served = m_server->Serve(request);
        lock.lock();
        if (!served.done) {
            ++m_nRetries;
            m_nLastRetried = request.nType;
            m_settled.notify_all();
            lock.unlock();
            turn.unlock();
            m_server->EndService();
            if (served.announcement != nullptr) m_server->Announce(served.announcement);
            lock.lock();
            // The head stays; it is tried again after the pause, unless the
            // queue stops first or a settling caller wants it tried now.
            if (served.retryAfterMs != 0)
                m_wake.wait_for(lock, std::chrono::milliseconds(served.retryAfterMs),
                                [&] { return m_bQueueStop || m_bServeNow; });
            continue;
        }
        // Served: off the list before its callback, which may queue more.
        m_pQueueHead = head->pNext;
        if (m_pQueueHead == nullptr) m_pQueueTail = nullptr;
        m_settled.notify_all();
        lock.unlock();
        turn.unlock();
        m_server->EndService();
        m_server->Complete(*head, served.result);
        delete head;
        lock.lock();
    }
}
