/*
 * Plays a camera's text channel inside the process: the camera model answers each datagram during
 * Send, and the replies wait in a queue until Receive takes them. Injected faults are taken first,
 * so a failed send never reaches the model. Sent datagrams and receive capacities are logged under
 * one mutex and handed out as copies.
 */
#include "tests/sim/in_process_bn_channel.h"

#include <atomic>
#include <string_view>

namespace qvsim {
namespace {

// Each channel is its own socket: the camera tells them apart by their ports.
constexpr uint16_t kFirstPort = 40000;
// Atomic, so that channels made on several threads still get different ports.
std::atomic<uint16_t> g_nextPort{kFirstPort};

}  // namespace

CInProcessBNChannel::CInProcessBNChannel(CSimBNModel& model, uint32_t host, std::shared_ptr<TextChannelFaults> faults)
    : m_model(model), m_host(host), m_port(g_nextPort++), m_faults(std::move(faults)) {}

int CInProcessBNChannel::Send(const uint8_t* datagram, size_t length) {
    const std::string_view text(reinterpret_cast<const char*>(datagram), length);
    {
        std::lock_guard lock(m_mutex);
        // Logged before the fault check, so a failed send is listed too.
        m_sent.emplace_back(text);
    }
    int failure = 0;
    if (m_faults && m_faults->TakeSend(failure)) return failure;
    const BNResponse response = m_model.Answer(text, m_host, m_port);
    for (const TextAnswer& answer : response.replies) {
        // The port's channel takes datagrams only from its camera's address.
        if (!answer.otherAddress) m_replies.Push(answer.text, answer.delayMs > 0);
    }
    return 0;
}

int CInProcessBNChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    int failure = 0;
    if (m_faults && m_faults->TakeReceive(failure)) return failure;
    {
        std::lock_guard lock(m_mutex);
        // Logged only when no fault was injected.
        m_capacities.push_back(capacity);
    }
    return m_replies.Receive(buffer, capacity, waitUs);
}

std::vector<std::string> CInProcessBNChannel::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<size_t> CInProcessBNChannel::ReceiveCapacities() const {
    std::lock_guard lock(m_mutex);
    return m_capacities;
}

size_t CInProcessBNChannel::Queued() const { return m_replies.Size(); }

}  // namespace qvsim
