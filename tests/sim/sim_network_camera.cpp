#include "tests/sim/sim_network_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvsim {
namespace {

constexpr int kPollMs = 20;  // how soon the server sees a stop request
constexpr size_t kLargestDatagram = 65536;
constexpr uint8_t kEnumerateCode = 0x01;
constexpr size_t kAtCode = 3;

sockaddr_in SocketAddress(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

bool Bind(int fd, uint32_t ip, uint16_t port) {
    const sockaddr_in a = SocketAddress(ip, port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

uint32_t AddressOf(const std::string& dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

CSimNetworkCamera::CSimNetworkCamera(CSimCamera& camera, uint32_t address, uint32_t mask, SocketMaker maker,
                                     uint16_t port)
    : m_camera(camera), m_address(address), m_mask(mask), m_maker(std::move(maker)), m_port(port) {}

std::string CSimNetworkCamera::AddressText() const {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr a{htonl(m_address)};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool CSimNetworkCamera::Start() {
    if (m_thread.joinable()) return true;
    // The command port at the camera's own address: no sharing, so that two
    // cameras at one address show up as a failure here.
    m_unicast = m_maker(AF_INET, SOCK_DGRAM, 0);
    // Directed broadcasts to the subnet, shared by every camera on it.
    m_broadcast = m_maker(AF_INET, SOCK_DGRAM, 0);
    // Announcements and test datagrams go out from the camera's address.
    m_sender = m_maker(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    const in_addr self{htonl(m_address)};
    const uint8_t ttl = 1;
    const bool ready = m_unicast >= 0 && m_broadcast >= 0 && m_sender >= 0 && Bind(m_unicast, m_address, m_port) &&
                       setsockopt(m_broadcast, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       Bind(m_broadcast, (m_address & m_mask) | ~m_mask, m_port) && Bind(m_sender, m_address, 0) &&
                       setsockopt(m_sender, IPPROTO_IP, IP_MULTICAST_IF, &self, sizeof self) == 0 &&
                       setsockopt(m_sender, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    if (!ready) {
        CloseFd(m_unicast);
        CloseFd(m_broadcast);
        CloseFd(m_sender);
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSimNetworkCamera::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    CloseFd(m_unicast);
    CloseFd(m_broadcast);
    CloseFd(m_sender);
    std::lock_guard lock(m_mutex);
    CloseFd(m_impostor);
}

bool CSimNetworkCamera::AnswerFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    CloseFd(m_impostor);
    if (address == 0) return true;
    m_impostor = m_maker(AF_INET, SOCK_DGRAM, 0);
    if (m_impostor < 0 || !Bind(m_impostor, address, 0)) {
        CloseFd(m_impostor);
        return false;
    }
    return true;
}

void CSimNetworkCamera::SetDiscoveryAnswer(std::function<Datagram(const Datagram&)> answer) {
    std::lock_guard lock(m_mutex);
    m_discovery = std::move(answer);
}

bool CSimNetworkCamera::SendFrom(int fd, const Datagram& datagram, uint32_t ip, uint16_t port) {
    const sockaddr_in to = SocketAddress(ip, port);
    const ssize_t sent =
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == static_cast<ssize_t>(datagram.size());
}

bool CSimNetworkCamera::Announce(const std::string& text) {
    return m_sender >= 0 && SendFrom(m_sender, Datagram(text.begin(), text.end()), kAnnounceGroup, kAnnouncePort);
}

bool CSimNetworkCamera::SendTo(const Datagram& datagram, uint32_t ip, uint16_t port) {
    return m_sender >= 0 && SendFrom(m_sender, datagram, ip, port);
}

void CSimNetworkCamera::Serve() {
    std::vector<uint8_t> buffer(kLargestDatagram);
    while (!m_stop) {
        pollfd fds[2] = {{m_unicast, POLLIN, 0}, {m_broadcast, POLLIN, 0}};
        if (poll(fds, 2, kPollMs) <= 0) continue;
        for (const pollfd& fd : fds) {
            if ((fd.revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                recvfrom(fd.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) continue;
            const Datagram request(buffer.begin(), buffer.begin() + got);
            std::vector<Datagram> answers;
            {
                std::lock_guard lock(m_mutex);
                if (m_discovery && request.size() > kAtCode && request[kAtCode] == kEnumerateCode)
                    answers.push_back(m_discovery(request));
            }
            if (answers.empty()) answers = m_camera.Answer(request);
            std::lock_guard lock(m_mutex);
            const int out = m_impostor >= 0 ? m_impostor : m_unicast;
            for (const Datagram& answer : answers)
                SendFrom(out, answer, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        }
    }
}

}  // namespace qvsim
