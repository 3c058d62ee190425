#include "tests/sim/in_process_text_channel.h"

#include <chrono>
#include <cstring>
#include <string_view>

namespace qvsim {

int CInProcessTextChannel::Send(const uint8_t* datagram, size_t length) {
    if (m_faults) {
        std::lock_guard lock(m_faults->mutex);
        if (m_faults->failSends > 0) {
            --m_faults->failSends;
            return m_faults->sendResult;
        }
    }
    const KFResponse response =
        m_model.Answer(std::string_view(reinterpret_cast<const char*>(datagram), length), m_host);
    {
        std::lock_guard lock(m_mutex);
        for (const KFAnswer& answer : response.replies) {
            // The port's channel takes replies only from its camera's address.
            if (answer.otherAddress) continue;
            (answer.delayMs > 0 ? m_late : m_queue).push_back(answer.text);
        }
        m_arrived.notify_all();
    }
    // The state changes are announced after the reply, as the camera does.
    for (const std::string& text : response.announcements) m_model.AnnounceText(text);
    return 0;
}

int CInProcessTextChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    if (m_faults) {
        std::lock_guard lock(m_faults->mutex);
        if (m_faults->failReceives > 0) {
            --m_faults->failReceives;
            return m_faults->receiveResult;
        }
    }
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::microseconds(waitUs), [&] { return !m_queue.empty(); })) {
        // What comes late arrives once the receiver has stopped waiting for it.
        while (!m_late.empty()) {
            m_queue.push_back(std::move(m_late.front()));
            m_late.pop_front();
        }
        return 0;
    }
    const std::string text = std::move(m_queue.front());
    m_queue.pop_front();
    const size_t n = text.size() < capacity ? text.size() : capacity;
    memcpy(buffer, text.data(), n);
    return static_cast<int>(n);
}

void AnnounceTo(CSimKFModel& model, std::shared_ptr<CScriptedSource::Feed> feed, uint32_t cameraAddress) {
    model.SetAnnouncer([feed = std::move(feed), cameraAddress](const std::string& text) {
        feed->Push(Datagram(text.begin(), text.end()), cameraAddress);
    });
}

}  // namespace qvsim
