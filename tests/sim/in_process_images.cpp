/*
 * Carries image datagrams from a camera model to the sources open at its image ports. Nothing
 * moves until Deliver is called: it collects what the camera has to send, builds the bytes and
 * queues them by port, and a source's ReceiveBatch then takes them out. A port is open while
 * m_open has an entry for it, from Open until the source is destroyed. One mutex guards the
 * queues, the logs and the scripted failure.
 */
#include "tests/sim/in_process_images.h"

#include <chrono>
#include <cstring>

namespace qvsim {

class CInProcessImages::CSource : public qvport::CImageDatagramSource {
public:
    CSource(CInProcessImages& images, uint16_t port) : m_images(images), m_port(port) {}
    ~CSource() override { m_images.Close(m_port); }
    int ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t waitUs) override {
        // A transfer the camera sends nothing for has nothing to come late.
        if (!m_paused && m_images.Waiting(m_port) > 0) {
            // Set before the pause is taken, so a source pauses at most once even if this receive
            // ends early.
            m_paused = true;
            // When this returns 0, the datagrams are still queued for the next receive.
            if (!m_images.m_pause.Take(waitUs)) return 0;
        }
        return m_images.Receive(m_port, batch, waitUs);
    }

private:
    CInProcessImages& m_images;
    uint16_t m_port;
    bool m_paused = false;
};

void CInProcessImages::Deliver() {
    const std::vector<CSimCamera::ImageSending> sendings = m_camera.TakeSendings();
    std::lock_guard lock(m_mutex);
    for (const auto& sending : sendings) {
        for (const auto& datagram : sending.datagrams) {
            Datagram bytes(sending.datagramBytes);
            // The buffer starts at the sending's datagramBytes and shrinks to the count
            // FillDatagram returns: 1400 allotted and 600 filled leave a datagram of 600 bytes.
            bytes.resize(m_camera.FillDatagram(sending, datagram, bytes.data()));
            Post(sending.port, std::move(bytes), datagram.stranger ? m_strangerAddress : m_cameraAddress);
        }
    }
    m_arrived.notify_all();
}

// Does not wake receivers; callers notify once after their last Post, so a Deliver of many
// datagrams signals once.
void CInProcessImages::Post(uint16_t port, Datagram datagram, uint32_t sender) {
    const auto open = m_open.find(port);
    if (open == m_open.end()) {
        ++m_lost;
        return;
    }
    open->second.push_back({std::move(datagram), sender});
}

std::unique_ptr<qvport::CImageDatagramSource> CInProcessImages::Open(uint16_t port) {
    std::lock_guard lock(m_mutex);
    // A refused open is not logged, as the port is recorded only further down.
    if (m_open.count(port)) return nullptr;
    m_open[port];
    m_opened.push_back(port);
    return std::make_unique<CSource>(*this, port);
}

void CInProcessImages::Close(uint16_t port) {
    std::lock_guard lock(m_mutex);
    m_open.erase(port);
}

void CInProcessImages::Inject(uint16_t port, Datagram datagram, uint32_t sender) {
    std::lock_guard lock(m_mutex);
    Post(port, std::move(datagram), sender);
    m_arrived.notify_all();
}

void CInProcessImages::FailNextReceive(int result) {
    std::lock_guard lock(m_mutex);
    m_failNext = result;
}

std::vector<uint16_t> CInProcessImages::OpenedPorts() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

size_t CInProcessImages::Waiting(uint16_t port) const {
    std::lock_guard lock(m_mutex);
    const auto open = m_open.find(port);
    return open == m_open.end() ? 0 : open->second.size();
}

size_t CInProcessImages::LostAtClosedPorts() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

int CInProcessImages::Receive(uint16_t port, std::span<qvport::ImageDatagram> batch, uint64_t waitUs) {
    std::unique_lock lock(m_mutex);
    // Whichever port receives first uses up the failure; its queue is left untouched.
    if (m_failNext != 0) {
        const int result = m_failNext;
        m_failNext = 0;
        return result;
    }
    // Looks the port up on each check, because it may be closed while the wait has the lock
    // released; the receive then times out with 0.
    auto waiting = [&] {
        const auto open = m_open.find(port);
        return open != m_open.end() && !open->second.empty();
    };
    if (!m_arrived.wait_for(lock, std::chrono::microseconds(waitUs), waiting)) return 0;
    auto& queue = m_open[port];
    int taken = 0;
    for (; taken < static_cast<int>(batch.size()) && !queue.empty(); ++taken) {
        // As recvmmsg: the bytes go to the parts in order, what does not fit is cut.
        const Arrived arrived = std::move(queue.front());
        queue.pop_front();
        qvport::ImageDatagram& d = batch[taken];
        size_t at = 0;
        for (int p = 0; p < d.partCount && at < arrived.bytes.size(); ++p) {
            // With parts of 8 and 1400 bytes, a 1000-byte datagram is copied as 8 and 992.
            const size_t n = std::min(d.parts[p].iov_len, arrived.bytes.size() - at);
            memcpy(d.parts[p].iov_base, arrived.bytes.data() + at, n);
            at += n;
        }
        d.length = static_cast<uint32_t>(at);
        d.cut = at < arrived.bytes.size();
        d.sender = arrived.sender;
    }
    return taken;
}

}  // namespace qvsim
