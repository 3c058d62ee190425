#include "tests/sim/in_process_bn_channel.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>

#include "ports/common/cmd_protocol.h"

namespace qvsim {
namespace {

// Each channel is its own socket: the camera tells them apart by their ports.
constexpr uint16_t kFirstPort = 40000;
std::atomic<uint16_t> g_nextPort{kFirstPort};

}  // namespace

CInProcessBNChannel::CInProcessBNChannel(CSimBNModel& model, uint32_t host, std::shared_ptr<TextChannelFaults> faults)
    : m_model(model), m_host(host), m_port(g_nextPort++), m_faults(std::move(faults)) {}

int CInProcessBNChannel::Send(const uint8_t* datagram, size_t length) {
    const std::string_view text(reinterpret_cast<const char*>(datagram), length);
    {
        std::lock_guard lock(m_mutex);
        m_sent.emplace_back(text);
    }
    if (m_faults) {
        std::lock_guard lock(m_faults->mutex);
        if (m_faults->failSends > 0) {
            --m_faults->failSends;
            return m_faults->sendResult;
        }
    }
    const BNResponse response = m_model.Answer(text, m_host, m_port);
    std::lock_guard lock(m_mutex);
    for (const TextAnswer& answer : response.replies) {
        // The port's channel takes datagrams only from its camera's address.
        if (answer.otherAddress) continue;
        (answer.delayMs > 0 ? m_late : m_queue).push_back(answer.text);
    }
    m_arrived.notify_all();
    return 0;
}

int CInProcessBNChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    if (m_faults) {
        std::lock_guard lock(m_faults->mutex);
        if (m_faults->failReceives > 0) {
            --m_faults->failReceives;
            return m_faults->receiveResult;
        }
    }
    std::unique_lock lock(m_mutex);
    m_capacities.push_back(capacity);
    if (!m_arrived.wait_for(lock, std::chrono::microseconds(waitUs), [&] { return !m_queue.empty(); })) {
        // What comes late arrives once the receiver has stopped waiting for it,
        // and waits in this channel for its next receive.
        while (!m_late.empty()) {
            m_queue.push_back(std::move(m_late.front()));
            m_late.pop_front();
        }
        return 0;
    }
    const std::string bytes = std::move(m_queue.front());
    m_queue.pop_front();
    if (bytes.empty()) return GE_RC_RECVFROM;  // as a socket's empty datagram
    const size_t n = bytes.size() < capacity ? bytes.size() : capacity;
    memcpy(buffer, bytes.data(), n);
    return static_cast<int>(n);
}

std::vector<std::string> CInProcessBNChannel::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<size_t> CInProcessBNChannel::ReceiveCapacities() const {
    std::lock_guard lock(m_mutex);
    return m_capacities;
}

size_t CInProcessBNChannel::Queued() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_late.size();
}

}  // namespace qvsim
