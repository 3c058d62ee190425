// The socket steps every simulated network camera takes: addresses as numbers
// with the first octet in the top byte, a bind, a text sent, a socket closed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qvsim {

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

// "a.b.c.d".
inline std::string DottedText(uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr a{htonl(ip)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace qvsim
