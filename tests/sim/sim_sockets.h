// The socket steps every simulated network camera takes, with addresses as
// numbers with the first octet in the top byte: the sockets it listens and
// announces on, made where its socket maker makes them, and closing them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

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

// "a.b.c.d".
inline std::string DottedText(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr a{htonl(ip)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace qvsim
