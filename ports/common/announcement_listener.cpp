/*
 * Passes the first characters of each datagram from one camera address to a handler, on a thread
 * that runs until a stop request or a failed receive.
 */
#include "ports/common/announcement_listener.h"

#include <cstring>

namespace qvport {

// The camera and handler are set before the thread starts, because Loop reads them without a lock.
bool CAnnouncementListener::Start(std::unique_ptr<CDatagramSource> source, uint32_t camera, Handler handler) {
    if (Running() || !source) return false;
    m_nCamera = camera;
    m_handler = std::move(handler);
    return m_thread.Start(std::move(source), [this] { Loop(); });
}

void CAnnouncementListener::Stop() { m_thread.Stop(); }

void CAnnouncementListener::Loop() {
    constexpr uint64_t kUsPerMs = 1000;
    uint8_t datagram[kDatagramBytes + 1];
    CDatagramSource& source = m_thread.Source();
    while (!m_thread.StopRequested()) {
        // Cleared on each pass, so a text shorter than kTextChars still ends in a zero.
        memset(datagram, 0, sizeof datagram);
        uint32_t sender = 0;
        const int got = source.Receive(datagram, kDatagramBytes, kWaitMs * kUsPerMs, &sender);
        if (got == CDatagramSource::kFailed) return;
        // Nothing yet, an empty datagram, or one that is not from this port's
        // camera: listen on.
        if (got <= 0 || sender != m_nCamera || m_thread.StopRequested()) continue;
        datagram[kTextChars] = 0;
        m_handler(reinterpret_cast<const char*>(datagram), sender, source.Id());
    }
}

}  // namespace qvport
