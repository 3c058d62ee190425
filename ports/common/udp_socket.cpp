/*
 * Wraps one IPv4 datagram descriptor and turns the host-order addresses and ports of its callers
 * into network order at each system call. A socket is opened first, then given its options, then
 * bound; the calls made on a descriptor report failure by their return value, also when the socket
 * is not valid. The two waiting calls share PollUntil, which turns a wait in microseconds into
 * poll() calls against one fixed deadline. Receiving itself does not look at that deadline:
 * ReceiveFrom blocks until a datagram comes, so a caller that needs a limit waits first.
 */
#include "ports/common/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace qvport {
namespace {

sockaddr_in SocketAddress(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

// poll() takes milliseconds: a wait is rounded up so that a short wait still waits.
int PollMs(uint64_t waitUs) {
    constexpr uint64_t kUsPerMs = 1000;
    constexpr uint64_t kLongestMs = 0x7FFFFFFF;
    // Adding 999 before the division rounds up: 1 gives 1 ms, 1000 gives 1, 1001 gives 2, and 0
    // stays 0.
    const uint64_t ms = (waitUs + kUsPerMs - 1) / kUsPerMs;
    // The cap keeps the value a positive int; a negative time-out would make poll() wait without
    // limit.
    return static_cast<int>(ms < kLongestMs ? ms : kLongestMs);
}

// poll() over the descriptors until something is readable or the wait is over,
// resumed after a signal with the time that is left.
int PollUntil(std::vector<pollfd>& fds, uint64_t waitUs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(waitUs);
    for (;;) {
        // Measured again on each pass, so repeated signals cannot stretch the wait beyond the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // Once the deadline has passed the time is 0, and poll() still looks at the descriptors
        // once without waiting.
        const int ready = poll(fds.data(), fds.size(), PollMs(left > 0 ? static_cast<uint64_t>(left) : 0));
        if (ready >= 0) return ready;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

// The old descriptor is closed before the new one is taken, and the source is set to -1 so that
// its destructor does not close what now belongs here.
CUdpSocket& CUdpSocket::operator=(CUdpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// With SOCK_CLOEXEC the descriptor is not inherited by a program started through exec. A failed
// socket() returns -1, which Valid() reports.
CUdpSocket CUdpSocket::Open() { return CUdpSocket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

void CUdpSocket::Close() {
    if (m_fd >= 0) close(m_fd);
    // Resetting to -1 makes a second Close(), or the destructor after it, do nothing.
    m_fd = -1;
}

bool CUdpSocket::Bind(uint32_t ip, uint16_t port) {
    const sockaddr_in address = SocketAddress(ip, port);
    return Valid() && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

uint16_t CUdpSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // After a bind to port 0 this is how the port chosen by the system becomes known.
    if (!Valid() || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool CUdpSocket::AllowBroadcast() {
    const int on = 1;
    return Valid() && setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

// Has to come before Bind(), since the option is looked at when the address is bound.
bool CUdpSocket::AllowAddressReuse() {
    const int on = 1;
    return Valid() && setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool CUdpSocket::SetReceiveBuffer(int bytes) {
    return Valid() && setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool CUdpSocket::JoinGroup(uint32_t group, uint32_t interfaceIp) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_interface.s_addr = htonl(interfaceIp);
    return Valid() && setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool CUdpSocket::SendTo(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
    if (!Valid()) return false;
    const sockaddr_in address = SocketAddress(ip, port);
    const ssize_t sent = sendto(m_fd, data, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent >= 0 && static_cast<size_t>(sent) == length;
}

int CUdpSocket::WaitReadable(uint64_t waitUs) const {
    if (!Valid()) return -1;
    std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
    const int ready = PollUntil(fds, waitUs);
    if (ready < 0) return -1;
    // poll() also counts a descriptor with a pending error as ready, so 1 can lead to a receive
    // that returns -1.
    return ready > 0 ? 1 : 0;
}

int CUdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* senderIp, uint16_t* senderPort) {
    if (!Valid()) return -1;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got;
    do {
        got = recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    if (senderIp) *senderIp = ntohl(from.sin_addr.s_addr);
    if (senderPort) *senderPort = ntohs(from.sin_port);
    return static_cast<int>(got);
}

int WaitAnyReadable(std::span<const CUdpSocket* const> sockets, uint64_t waitUs, std::span<bool> readable) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size());
    // A socket that is not open contributes -1, which poll() ignores, so its entry comes back as
    // not readable.
    for (const CUdpSocket* socket : sockets) fds.push_back({socket->Fd(), POLLIN, 0});
    const int ready = PollUntil(fds, waitUs);
    if (ready < 0) return -1;
    int found = 0;
    for (size_t i = 0; i < fds.size() && i < readable.size(); ++i) {
        // A pending error counts as readable too, so that the caller's next receive collects it.
        readable[i] = (fds[i].revents & (POLLIN | POLLERR)) != 0;
        found += readable[i] ? 1 : 0;
    }
    return found;
}

void DottedAddress(uint32_t ip, char* out, size_t size) {
    // The longest text has 15 characters, which with the terminator makes 16; snprintf cuts the
    // text when `size` is smaller.
    snprintf(out, size, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

bool ParseDottedAddress(const char* text, uint32_t* ip) {
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1) return false;
    // Reached only for a valid text, so a failed parse leaves the caller's number as it was; a
    // null `ip` just checks the text.
    if (ip) *ip = ntohl(address.s_addr);
    return true;
}

}  // namespace qvport
