#include "driver/camera_object/orv_camera_queue.h"

#include "driver/camera_object/orv_camera_worker.h"

RequestQueueState::~RequestQueueState() { Release(); }

void RequestQueueState::Release() {
    // The thread first: once it has ended nobody else walks the list.
    StopAndJoin(m_hQueueThread, m_bQueueStop);
    for (QUEUE_NODE* node = m_pQueueHead; node != nullptr;) {
        QUEUE_NODE* next = node->pNext;
        delete node;
        node = next;
    }
    m_pQueueHead = m_pQueueTail = nullptr;
    if (m_hQueueSem != nullptr) OS_SemDestroy(m_hQueueSem);
    m_hQueueSem = nullptr;
}
