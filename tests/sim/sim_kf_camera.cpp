#include "tests/sim/sim_kf_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/sim/sim_sockets.h"

namespace qvsim {
namespace {

constexpr size_t kLargestText = 2048;

}  // namespace

CSimKFCamera::CSimKFCamera(CSimKFModel& model, uint32_t address, uint32_t mask, SocketMaker maker)
    : m_model(model), m_address(address), m_mask(mask), m_maker(std::move(maker)) {
    m_model.Change([&](KFValues& values) {
        if (values.ipAddress == 0) {
            values.ipAddress = address;
            values.subnetMask = mask;
        }
    });
}

std::string CSimKFCamera::AddressText() const { return DottedText(m_address); }

bool CSimKFCamera::Start() {
    if (m_thread.joinable()) return true;
    // The command port at the camera's own address: not shared, so that two
    // cameras at one address show up as a failure here. Replies go out from it.
    m_unicast = BoundSocket(m_maker, m_address, kCommandPort);
    // Directed broadcasts to the subnet and limited broadcasts, each shared by
    // every camera on the network.
    m_broadcast = BoundSocket(m_maker, (m_address & m_mask) | ~m_mask, kCommandPort, true);
    m_limited = BoundSocket(m_maker, kLimitedBroadcast, kCommandPort, true);
    // Announcements and test texts go out from the camera's address.
    const int sender = AnnouncingSocket(m_maker, m_address);
    {
        std::lock_guard lock(m_mutex);
        m_sender = sender;
    }
    if (m_unicast < 0 || m_broadcast < 0 || m_limited < 0 || sender < 0) {
        Stop();
        return false;
    }
    m_model.SetAnnouncer([this](const std::string& text) { SendAnnouncement(text); });
    {
        std::lock_guard lock(m_streamMutex);
        m_streamStop = false;
    }
    m_streamer = std::thread([this] { StreamFrames(); });
    m_model.SetStreamSink([this](const KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams) {
        QueueStream(request, std::move(datagrams));
    });
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSimKFCamera::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_model.SetAnnouncer(nullptr);
    m_model.SetStreamSink(nullptr);
    {
        std::lock_guard lock(m_streamMutex);
        m_streamStop = true;
        m_streamQueue.clear();
    }
    m_streamQueued.notify_all();
    if (m_streamer.joinable()) m_streamer.join();
    CloseFd(m_unicast);
    CloseFd(m_broadcast);
    CloseFd(m_limited);
    std::lock_guard lock(m_mutex);
    CloseFd(m_sender);
    CloseFd(m_other);
    m_delayed.clear();
}

bool CSimKFCamera::AnswerOthersFrom(uint32_t address) {
    std::lock_guard lock(m_mutex);
    CloseFd(m_other);
    if (address == 0) return true;
    m_other = BoundSocket(m_maker, address, 0);
    return m_other >= 0;
}

bool CSimKFCamera::SendTo(const std::string& text, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    return SendDatagram(m_sender, text, ip, port);
}

void CSimKFCamera::SendAnnouncement(const std::string& text) {
    std::lock_guard lock(m_mutex);
    SendDatagram(m_sender, text, kAnnounceGroup, kAnnouncePort);
}

void CSimKFCamera::SendReply(const KFAnswer& answer, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    if (answer.delayMs > 0) {
        m_delayed.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs), answer.text,
                             answer.otherAddress, ip, port});
        return;
    }
    SendDatagram(answer.otherAddress ? m_other : m_unicast, answer.text, ip, port);
}

void CSimKFCamera::SendDue() {
    std::lock_guard lock(m_mutex);
    for (const DelayedDatagram& d : TakeDue(m_delayed))
        SendDatagram(d.otherAddress ? m_other : m_unicast, d.bytes, d.ip, d.port);
}

void CSimKFCamera::QueueStream(const KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams) {
    {
        std::lock_guard lock(m_streamMutex);
        if (m_streamStop) return;
        m_streamQueue.push_back({request, std::move(datagrams)});
    }
    m_streamQueued.notify_all();
}

void CSimKFCamera::StreamFrames() {
    for (;;) {
        Stream stream;
        {
            std::unique_lock lock(m_streamMutex);
            m_streamQueued.wait(lock, [&] { return m_streamStop || !m_streamQueue.empty(); });
            if (m_streamStop) return;
            stream = std::move(m_streamQueue.front());
            m_streamQueue.pop_front();
        }
        const sockaddr_in to = SocketAddress(stream.request.host, stream.request.port);
        auto next = std::chrono::steady_clock::now();
        for (const KFStreamDatagram& datagram : stream.datagrams) {
            if (const uint64_t pace = m_pace.load(); pace > 0) {
                next += std::chrono::nanoseconds(1'000'000'000 / pace);
                std::this_thread::sleep_until(next);
            }
            {
                std::lock_guard lock(m_mutex);
                const int fd = datagram.fromStranger ? m_other : m_sender;
                if (fd < 0) continue;
                // What the host's receive buffer cannot hold is lost, as on a real link.
                sendto(fd, datagram.bytes.data(), datagram.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
            }
            ++m_frameDatagrams;
        }
        ++m_streams;
    }
}

void CSimKFCamera::Serve() {
    std::vector<char> buffer(kLargestText);
    while (!m_stop) {
        SendDue();
        pollfd fds[3] = {{m_unicast, POLLIN, 0}, {m_broadcast, POLLIN, 0}, {m_limited, POLLIN, 0}};
        // Delayed replies are due within a poll period; late means after a
        // time-out of more than a second, which this keeps to a few percent.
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
            const KFResponse response = m_model.Answer(std::string_view(buffer.data(), static_cast<size_t>(got)), ip);
            for (const KFAnswer& answer : response.replies) SendReply(answer, ip, port);
            for (const std::string& text : response.announcements) m_model.AnnounceText(text);
        }
    }
}

}  // namespace qvsim
