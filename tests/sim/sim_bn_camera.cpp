#include "tests/sim/sim_bn_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace qvsim {
namespace {

// The largest datagram the camera takes: texts are short.
constexpr size_t kLargestBnText = 2048;

}  // namespace

CSimBNCamera::CSimBNCamera(CSimBNModel& model, uint32_t address, uint32_t mask, SocketMaker maker)
    : m_model(model), m_address(address), m_mask(mask), m_maker(std::move(maker)) {
    m_model.Change([&](BNValues& values) {
        if (values.ipAddress == 0) {
            values.ipAddress = address;
            values.subnetMask = mask;
        }
    });
}

std::string CSimBNCamera::AddressText() const { return DottedText(m_address); }

bool CSimBNCamera::Start() {
    if (m_thread.joinable()) return true;
    // The command port at the camera's own address (not shared: two cameras at
    // one address fail here); answers and transfer chunks go out from it.
    m_unicast = BoundSocket(m_maker, m_address, kCommandPort);
    m_broadcast = BoundSocket(m_maker, (m_address & m_mask) | ~m_mask, kCommandPort, true);
    m_limited = BoundSocket(m_maker, kLimitedBroadcast, kCommandPort, true);
    if (m_unicast < 0 || m_broadcast < 0 || m_limited < 0) {
        Stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSimBNCamera::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    CloseFd(m_unicast);
    CloseFd(m_broadcast);
    CloseFd(m_limited);
    std::lock_guard lock(m_mutex);
    CloseFd(m_other);
    m_delayed.clear();
}

bool CSimBNCamera::AnswerOthersFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    CloseFd(m_other);
    if (address == 0) return true;
    m_other = BoundSocket(m_maker, address, 0);
    return m_other >= 0;
}

bool CSimBNCamera::SendTo(const std::string& bytes, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    return SendDatagram(m_unicast, bytes, ip, port);
}

void CSimBNCamera::Send(const TextAnswer& answer, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    if (answer.delayMs > 0) {
        m_delayed.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs), answer.text,
                             answer.otherAddress, ip, port});
        return;
    }
    SendDatagram(answer.otherAddress ? m_other : m_unicast, answer.text, ip, port);
}

void CSimBNCamera::SendDue() {
    std::lock_guard lock(m_mutex);
    for (const DelayedDatagram& d : TakeDue(m_delayed))
        SendDatagram(d.otherAddress ? m_other : m_unicast, d.bytes, d.ip, d.port);
}

void CSimBNCamera::Serve() {
    std::vector<char> buffer(kLargestBnText);
    while (!m_stop) {
        SendDue();
        pollfd fds[3] = {{m_unicast, POLLIN, 0}, {m_broadcast, POLLIN, 0}, {m_limited, POLLIN, 0}};
        if (poll(fds, 3, kServerPollMs) <= 0) continue;
        for (const pollfd& fd : fds) {
            if ((fd.revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                recvfrom(fd.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) continue;
            const uint32_t ip = ntohl(from.sin_addr.s_addr);
            const uint16_t port = ntohs(from.sin_port);
            const BNResponse response =
                m_model.Answer(std::string_view(buffer.data(), static_cast<size_t>(got)), ip, port);
            for (const TextAnswer& answer : response.replies) Send(answer, ip, port);
        }
    }
}

}  // namespace qvsim
