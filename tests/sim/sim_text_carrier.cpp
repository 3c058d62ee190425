/*
 * One thread alternates between sending the delayed answers that have come due and waiting in poll
 * on three bound sockets, and passes each datagram it receives to the handler. The handler's
 * replies come back through Answer, which sends at once or queues them for that same thread. The
 * mutex covers sending, the queue and the second-address socket. The thread polls and reads the
 * other three sockets without it, so they are opened before the thread starts and closed only
 * after it is joined.
 */
#include "tests/sim/sim_text_carrier.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qvsim {
namespace {

// The largest datagram a camera takes: texts are short.
constexpr size_t kLargestText = 2048;

}  // namespace

bool CTextCarrier::Start(Handler handler) {
    // A call while the thread is running reports success and drops the new handler; the first one
    // stays in use.
    if (m_thread.joinable()) return true;
    m_unicast = BoundSocket(m_maker, m_address, m_port);
    // Directed and limited broadcasts, each shared by every camera on the network.
    m_broadcast = BoundSocket(m_maker, (m_address & m_mask) | ~m_mask, m_port, true);
    m_limited = BoundSocket(m_maker, kLimitedBroadcast, m_port, true);
    if (m_unicast < 0 || m_broadcast < 0 || m_limited < 0) {
        Stop();
        return false;
    }
    // Stop leaves the flag set, so a restart has to clear it before the new thread first tests it.
    m_stop = false;
    m_thread = std::thread([this, handler = std::move(handler)] { Serve(handler); });
    return true;
}

void CTextCarrier::Stop() {
    m_stop = true;
    // Joined before the mutex is taken: the thread locks it in SendDue, so joining with it held
    // could wait for ever.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    CloseFd(m_unicast);
    CloseFd(m_broadcast);
    CloseFd(m_limited);
    CloseFd(m_other);
    m_delayed.clear();
}

bool CTextCarrier::AnswerOthersFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    CloseFd(m_other);
    if (address == 0) return true;
    m_other = BoundSocket(m_maker, address, 0);
    return m_other >= 0;
}

bool CTextCarrier::Send(const void* bytes, size_t length, bool fromOther, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    return SendDatagram(fromOther ? m_other : m_unicast, bytes, length, ip, port);
}

void CTextCarrier::Answer(const TextAnswer& answer, uint32_t ip, uint16_t port) {
    if (answer.delayMs == 0) {
        Send(answer.text.data(), answer.text.size(), answer.otherAddress, ip, port);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Only the choice of socket is queued, so a later AnswerOthersFrom also decides where answers
    // already waiting go out.
    m_delayed.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs), answer.text,
                         answer.otherAddress, ip, port});
}

int CTextCarrier::SendDue() {
    std::lock_guard lock(m_mutex);
    for (const DelayedDatagram& d : TakeDue(m_delayed))
        SendDatagram(d.otherAddress ? m_other : m_unicast, d.bytes, d.ip, d.port);
    const auto now = std::chrono::steady_clock::now();
    int64_t waitMs = kServerPollMs;
    for (const DelayedDatagram& d : m_delayed) {
        // Rounded up, so that the answer is due when the wait ends.
        const int64_t dueMs = std::chrono::duration_cast<std::chrono::milliseconds>(d.due - now).count() + 1;
        // An answer 3.4 ms away gives 4. One that fell due since TakeDue may come out negative and
        // is held at 0, because poll takes a negative timeout as no limit.
        waitMs = std::min(waitMs, std::max<int64_t>(dueMs, 0));
    }
    return static_cast<int>(waitMs);
}

void CTextCarrier::Serve(const Handler& handler) {
    std::vector<char> buffer(kLargestText);
    while (!m_stop) {
        // The wait ends when the next delayed answer is due, so each goes out on time.
        const int waitMs = SendDue();
        pollfd fds[3] = {{m_unicast, POLLIN, 0}, {m_broadcast, POLLIN, 0}, {m_limited, POLLIN, 0}};
        if (poll(fds, 3, waitMs) <= 0) continue;
        for (const pollfd& fd : fds) {
            if ((fd.revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                recvfrom(fd.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) continue;
            // Called without the mutex, since Answer and Send lock it themselves. Address and port
            // are passed in host byte order.
            handler(std::string_view(buffer.data(), static_cast<size_t>(got)), ntohl(from.sin_addr.s_addr),
                    ntohs(from.sin_port));
        }
    }
}

}  // namespace qvsim
