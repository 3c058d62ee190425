/*
 * Runs the camera model behind UDP sockets with a thread of its own. Start opens the sockets and
 * launches Serve, which polls the command and broadcast sockets, takes answers from the discovery
 * override or the model, sends them back and then sends the images that the model queued. Tests
 * may meanwhile change the impostor and stranger sockets and the override from other threads, so
 * m_mutex guards these three. Stop ends the thread before it closes the sockets that the thread
 * uses.
 */
#include "tests/sim/sim_network_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/sim/sim_sockets.h"

namespace qvsim {
namespace {

// More than a UDP datagram can carry, so a received request is not cut.
constexpr size_t kLargestDatagram = 65536;
constexpr uint8_t kEnumerateCode = 0x01;
constexpr size_t kAtCode = 3;

}  // namespace

uint32_t AddressOf(const std::string& dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

CSimNetworkCamera::CSimNetworkCamera(CSimCamera& camera, uint32_t address, uint32_t mask, SocketMaker maker,
                                     uint16_t port)
    : m_camera(camera), m_address(address), m_mask(mask), m_maker(std::move(maker)), m_port(port) {}

std::string CSimNetworkCamera::AddressText() const { return DottedText(m_address); }

bool CSimNetworkCamera::Start() {
    // A second Start while the thread exists changes nothing and reports success.
    if (m_thread.joinable()) return true;
    // The command port at the camera's own address: no sharing, so that two
    // cameras at one address show up as a failure here.
    m_unicast = BoundSocket(m_maker, m_address, m_port);
    // Directed broadcasts to the subnet, shared by every camera on it.
    m_broadcast = BoundSocket(m_maker, (m_address & m_mask) | ~m_mask, m_port, true);
    // Announcements and test datagrams go out from the camera's address.
    m_sender = AnnouncingSocket(m_maker, m_address);
    // All three sockets are needed, so if one fails the others are closed too.
    if (m_unicast < 0 || m_broadcast < 0 || m_sender < 0) {
        CloseFd(m_unicast);
        CloseFd(m_broadcast);
        CloseFd(m_sender);
        return false;
    }
    // Cleared before the thread starts: after an earlier Stop the flag is still set, and Serve
    // would return at once.
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// The order matters. The flag lets Serve leave its loop, at the latest after the poll timeout if
// it is idle, and the join ensures that no socket is closed while the thread uses it. It also
// works when Start was not called, as the destructor may need.
void CSimNetworkCamera::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    CloseFd(m_unicast);
    CloseFd(m_broadcast);
    CloseFd(m_sender);
    std::lock_guard lock(m_mutex);
    CloseFd(m_impostor);
    CloseFd(m_stranger);
}

bool CSimNetworkCamera::StrangersFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    return ReopenFrom(m_stranger, address);
}

bool CSimNetworkCamera::ReopenFrom(int& fd, uint32_t address) {
    // The old socket goes first, so a failed bind leaves no sender at the previous address. Port 0
    // lets the system choose one.
    CloseFd(fd);
    if (address == 0) return true;
    fd = BoundSocket(m_maker, address, 0);
    return fd >= 0;
}

void CSimNetworkCamera::SendImages(uint32_t host) {
    // Datagrams go out in batches, as fast as the system takes them; at a pace,
    // one by one, each at its time.
    constexpr size_t kMostBatch = 32;
    using Clock = std::chrono::steady_clock;
    // Read once, so a pace changed during a sending takes effect at the next call.
    const uint64_t pace = m_pace.load();
    const size_t kBatch = pace != 0 ? 1 : kMostBatch;
    // 1000 datagrams a second give a period of 1,000,000 ns.
    const auto period = std::chrono::nanoseconds(pace != 0 ? 1'000'000'000 / pace : 0);
    for (const CSimCamera::ImageSending& sending : m_camera.TakeSendings()) {
        auto due = Clock::now();
        const size_t size = sending.datagramBytes;
        // One slot of datagramBytes for each datagram of a batch; the buffer grows when needed and
        // is kept for later sendings.
        if (m_imageBuffer.size() < kBatch * size) m_imageBuffer.resize(kBatch * size);
        const sockaddr_in to = SocketAddress(host, sending.port);
        mmsghdr headers[kMostBatch];
        iovec parts[kMostBatch];
        size_t next = 0;
        // The stop flag is looked at between batches, so Stop need not wait for a whole image.
        while (next < sending.datagrams.size() && !m_stop) {
            size_t count = 0;
            int fd = -1;
            for (; count < kBatch && next + count < sending.datagrams.size(); ++count) {
                const auto& datagram = sending.datagrams[next + count];
                int from;
                {
                    std::lock_guard lock(m_mutex);
                    from = datagram.stranger ? m_stranger : m_unicast;
                }
                if (fd == -1) fd = from;
                if (from != fd) break;  // a batch goes from one socket
                const size_t length = m_camera.FillDatagram(sending, datagram, &m_imageBuffer[count * size]);
                parts[count] = {&m_imageBuffer[count * size], length};
                headers[count] = {};
                headers[count].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
                headers[count].msg_hdr.msg_namelen = sizeof to;
                headers[count].msg_hdr.msg_iov = &parts[count];
                headers[count].msg_hdr.msg_iovlen = 1;
            }
            next += count;
            if (fd < 0) continue;  // strangers without a socket are not sent
            if (pace != 0) {
                // The due time advances by whole periods from the last due time, not from now, so
                // a late datagram does not slow the average rate.
                due += period;
                while (Clock::now() < due) {
                }
            }
            for (size_t sent = 0; sent < count;) {
                // sendmmsg may take fewer than offered, so the loop continues behind those taken.
                // On an error the rest of the batch is given up and not counted.
                const int n = sendmmsg(fd, headers + sent, static_cast<unsigned>(count - sent), 0);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
                m_imageDatagrams += static_cast<uint64_t>(n);
            }
        }
    }
}

bool CSimNetworkCamera::AnswerFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    return ReopenFrom(m_impostor, address);
}

void CSimNetworkCamera::SetDiscoveryAnswer(std::function<Datagram(const Datagram&)> answer) {
    std::lock_guard lock(m_mutex);
    m_discovery = std::move(answer);
}

bool CSimNetworkCamera::SendFrom(int fd, const Datagram& datagram, uint32_t ip, uint16_t port) {
    const sockaddr_in to = SocketAddress(ip, port);
    const ssize_t sent =
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // An error returns -1, which differs from the size and so gives false.
    return sent == static_cast<ssize_t>(datagram.size());
}

bool CSimNetworkCamera::Announce(const std::string& text) {
    // Before Start there is no sending socket, and the result is false.
    return m_sender >= 0 && SendFrom(m_sender, Datagram(text.begin(), text.end()), kAnnounceGroup, kAnnouncePort);
}

bool CSimNetworkCamera::SendTo(const Datagram& datagram, uint32_t ip, uint16_t port) {
    return m_sender >= 0 && SendFrom(m_sender, datagram, ip, port);
}

void CSimNetworkCamera::Serve() {
    std::vector<uint8_t> buffer(kLargestDatagram);
    while (!m_stop) {
        pollfd fds[2] = {{m_unicast, POLLIN, 0}, {m_broadcast, POLLIN, 0}};
        // A timeout and an error both lead back to the check of the stop flag.
        if (poll(fds, 2, kServerPollMs) <= 0) continue;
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
                // The length is checked before the code byte is read. The override runs with the
                // lock held, so it must not call AnswerFrom, StrangersFrom or SetDiscoveryAnswer,
                // which take the same lock.
                if (m_discovery && request.size() > kAtCode && request[kAtCode] == kEnumerateCode)
                    answers.push_back(m_discovery(request));
            }
            // The model is asked only if the override gave no answer; it may itself return none,
            // and then nothing is sent.
            if (answers.empty()) answers = m_camera.Answer(request);
            {
                // Held while sending, so AnswerFrom cannot close the impostor socket in the
                // middle.
                std::lock_guard lock(m_mutex);
                const int out = m_impostor >= 0 ? m_impostor : m_unicast;
                for (const Datagram& answer : answers)
                    SendFrom(out, answer, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
            }
            // Images follow the answers and go to the address that asked, at the port named in the
            // sending and not the one the request came from.
            SendImages(ntohl(from.sin_addr.s_addr));
        }
    }
}

}  // namespace qvsim
