/*
 * Puts the source and loop into members before the thread is created, since the thread reaches
 * both through the object pointer.
 */
#include "ports/common/datagram_thread.h"

namespace qvport {

bool CDatagramThread::Start(std::unique_ptr<CDatagramSource> source, Loop loop) {
    if (Running() || !source) return false;
    m_pSource = std::move(source);
    m_loop = std::move(loop);
    // An earlier Stop leaves the flag at 1, which would end a restarted loop.
    m_bStop.store(0);
    m_hThread = OS_ThreadCreate(Run, this, 0);
    if (m_hThread == nullptr) {
        m_pSource.reset();
        return false;
    }
    return true;
}

void CDatagramThread::Stop() {
    if (m_hThread != nullptr) {
        m_bStop.store(1);
        OS_ThreadWait(m_hThread, OS_INFINITE);
        OS_ThreadDestroy(m_hThread);
        m_hThread = nullptr;
    }
    // Closed here only, once the thread that reads it has ended.
    m_pSource.reset();
}

uint32_t CDatagramThread::Run(void* self) {
    // If the loop returns by itself, Running stays true until Stop clears the handle.
    static_cast<CDatagramThread*>(self)->m_loop();
    return 0;
}

}  // namespace qvport
