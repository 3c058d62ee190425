// The socket steps every simulated network camera takes, with addresses as
// numbers with the first octet in the top byte: the sockets it listens and
// announces on, made where its socket maker makes them, and closing them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvsim {

// Makes a socket like socket(2): where the simulated cameras live. -1 on failure.
using SocketMaker = std::function<int(int domain, int type, int protocol)>;

// How soon a camera's server sees a stop request.
constexpr int kServerPollMs = 20;

inline sockaddr_in SocketAddress(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

inline bool Bind(int fd, uint32_t ip, uint16_t port) {
    const sockaddr_in a = SocketAddress(ip, port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// Closes the socket when there is one and forgets it.
inline void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A UDP socket bound to ip:port, -1 when it cannot be made or bound. Shared
// ones (the broadcast addresses every camera listens at) allow address reuse.
inline int BoundSocket(const SocketMaker& maker, uint32_t ip, uint16_t port, bool shared = false) {
    int fd = maker(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    if (fd < 0 || (shared && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) || !Bind(fd, ip, port))
        CloseFd(fd);
    return fd;
}

// A socket that sends from `address`, its multicasts too and only to the
// camera network itself (one hop); -1 when it cannot be made.
inline int AnnouncingSocket(const SocketMaker& maker, uint32_t address) {
    int fd = BoundSocket(maker, address, 0);
    const in_addr self{htonl(address)};
    const uint8_t ttl = 1;
    if (fd >= 0 && (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &self, sizeof self) != 0 ||
                    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0))
        CloseFd(fd);
    return fd;
}

// Sends `bytes` whole from `fd` to ip:port; false without a socket or when
// less went out.
inline bool SendDatagram(int fd, const void* bytes, size_t length, uint32_t ip, uint16_t port) {
    if (fd < 0) return false;
    const sockaddr_in to = SocketAddress(ip, port);
    return sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
}
inline bool SendDatagram(int fd, const std::string& bytes, uint32_t ip, uint16_t port) {
    return SendDatagram(fd, bytes.data(), bytes.size(), ip, port);
}

// An answer a camera sends later, from its own or its second address.
struct DelayedDatagram {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
    bool otherAddress;
    uint32_t ip;
    uint16_t port;
};

// Takes the answers that are due out of `delayed`, in the order they were put in.
inline std::vector<DelayedDatagram> TakeDue(std::vector<DelayedDatagram>& delayed) {
    const auto now = std::chrono::steady_clock::now();
    const auto due =
        std::stable_partition(delayed.begin(), delayed.end(), [&](const DelayedDatagram& d) { return d.due > now; });
    std::vector<DelayedDatagram> taken(std::make_move_iterator(due), std::make_move_iterator(delayed.end()));
    delayed.erase(due, delayed.end());
    return taken;
}

// "a.b.c.d".
inline std::string DottedText(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr a{htonl(ip)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace qvsim
