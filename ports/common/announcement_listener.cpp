#include "ports/common/announcement_listener.h"

#include <cstring>

namespace qvport {

bool CAnnouncementListener::Start(std::unique_ptr<CDatagramSource> source, uint32_t camera, Handler handler) {
    if (Running() || !source) return false;
    m_pSource = std::move(source);
    m_nCamera = camera;
    m_handler = std::move(handler);
    m_bStop.store(0);
    m_hThread = OS_ThreadCreate(Run, this, 0);
    if (m_hThread == nullptr) {
        m_pSource.reset();
        return false;
    }
    return true;
}

void CAnnouncementListener::Stop() {
    if (m_hThread != nullptr) {
        m_bStop.store(1);
        OS_ThreadWait(m_hThread, OS_INFINITE);
        OS_ThreadDestroy(m_hThread);
        m_hThread = nullptr;
    }
    m_pSource.reset();
}

uint32_t CAnnouncementListener::Run(void* self) {
    static_cast<CAnnouncementListener*>(self)->Loop();
    return 0;
}

void CAnnouncementListener::Loop() {
    constexpr uint64_t kUsPerMs = 1000;
    uint8_t datagram[kDatagramBytes + 1];
    while (m_bStop.load() == 0) {
        memset(datagram, 0, sizeof datagram);
        uint32_t sender = 0;
        const int got = m_pSource->Receive(datagram, kDatagramBytes, kWaitMs * kUsPerMs, &sender);
        if (got == CDatagramSource::kFailed) return;
        // Nothing yet, an empty datagram, or one that is not from this port's
        // camera: listen on.
        if (got <= 0 || sender != m_nCamera || m_bStop.load() != 0) continue;
        datagram[kTextChars] = 0;
        m_handler(reinterpret_cast<const char*>(datagram), sender, m_pSource->Id());
    }
}

}  // namespace qvport
