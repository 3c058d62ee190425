/*
 * Puts the KF camera model on the network: command texts from the carrier go to the model, and its
 * replies and announcements go back out. Frame streams take another path: the model's sink queues
 * them and one send thread works through the queue. The announcing socket is guarded by m_mutex;
 * the queue, the stop flag and the abort count by m_streamMutex. Start hooks the model's callbacks
 * to this object, and Stop unhooks them before it ends the thread.
 */
#include "tests/sim/sim_kf_camera.h"

#include <chrono>

namespace qvsim {

// m_maker is declared before m_carrier, so it is copied before the maker is moved from.
CSimKFCamera::CSimKFCamera(CSimKFModel& model, uint32_t address, uint32_t mask, SocketMaker maker)
    : m_model(model), m_address(address), m_maker(maker), m_carrier(address, mask, kCommandPort, std::move(maker)) {
    m_model.Change([&](KFValues& values) {
        if (values.ipAddress == 0) {
            values.ipAddress = address;
            values.subnetMask = mask;
        }
    });
}

std::string CSimKFCamera::AddressText() const { return DottedText(m_address); }

bool CSimKFCamera::Start() {
    if (m_carrier.Running()) return true;
    // Announcements and test texts go out from the camera's address.
    const int sender = AnnouncingSocket(m_maker, m_address);
    {
        std::lock_guard lock(m_mutex);
        m_sender = sender;
    }
    if (sender < 0) {
        Stop();
        return false;
    }
    m_model.SetAnnouncer([this](const std::string& text) { SendAnnouncement(text); });
    {
        std::lock_guard lock(m_streamMutex);
        // Stop leaves the flag set; without this a restarted send thread would end at once.
        m_streamStop = false;
    }
    m_streamer = std::thread([this] { StreamFrames(); });
    m_model.SetStreamSink([this](const KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams) {
        QueueStream(request, std::move(datagrams));
    });
    m_model.SetStreamAbort([this] { AbortStreams(); });
    // Comes last, because a command can arrive as soon as the carrier runs and may need the
    // callbacks and the send thread.
    if (!m_carrier.Start([this](std::string_view text, uint32_t ip, uint16_t port) { Take(text, ip, port); })) {
        Stop();
        return false;
    }
    return true;
}

// Also cleans up after a Start that failed halfway, so each step must bear a part that was never
// started.
void CSimKFCamera::Stop() {
    m_carrier.Stop();
    m_model.SetAnnouncer(nullptr);
    m_model.SetStreamSink(nullptr);
    m_model.SetStreamAbort(nullptr);
    {
        std::lock_guard lock(m_streamMutex);
        m_streamStop = true;
        m_streamQueue.clear();
    }
    m_streamQueued.notify_all();
    // Joined without m_streamMutex held: the thread needs that mutex to see the stop.
    if (m_streamer.joinable()) m_streamer.join();
    std::lock_guard lock(m_mutex);
    CloseFd(m_sender);
}

bool CSimKFCamera::AnswerOthersFrom(uint32_t address) { return m_carrier.AnswerOthersFrom(address); }

bool CSimKFCamera::SendTo(const std::string& text, uint32_t ip, uint16_t port) {
    std::lock_guard lock(m_mutex);
    return SendDatagram(m_sender, text, ip, port);
}

void CSimKFCamera::SendAnnouncement(const std::string& text) {
    std::lock_guard lock(m_mutex);
    SendDatagram(m_sender, text, kAnnounceGroup, kAnnouncePort);
}

void CSimKFCamera::Take(std::string_view text, uint32_t ip, uint16_t port) {
    const KFResponse response = m_model.Answer(text, ip);
    for (const KFAnswer& answer : response.replies) m_carrier.Answer(answer, ip, port);
    for (const std::string& announcement : response.announcements) m_model.AnnounceText(announcement);
}

void CSimKFCamera::QueueStream(const KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams) {
    {
        std::lock_guard lock(m_streamMutex);
        if (m_streamStop) return;
        m_streamQueue.push_back({request, std::move(datagrams)});
    }
    m_streamQueued.notify_all();
}

void CSimKFCamera::AbortStreams() {
    {
        std::lock_guard lock(m_streamMutex);
        // A count needs no resetting: the stream being sent sees that it has changed, while
        // streams queued later start from the new value.
        ++m_aborts;
        m_streamQueue.clear();
    }
    m_streamQueued.notify_all();
}

void CSimKFCamera::StreamFrames() {
    for (;;) {
        Stream stream;
        uint64_t aborts = 0;
        {
            std::unique_lock lock(m_streamMutex);
            m_streamQueued.wait(lock, [&] { return m_streamStop || !m_streamQueue.empty(); });
            if (m_streamStop) return;
            stream = std::move(m_streamQueue.front());
            m_streamQueue.pop_front();
            // Read under the same lock as the removal, so an abort either finds the stream still
            // in the queue or shows as a changed count.
            aborts = m_aborts;
        }
        auto next = std::chrono::steady_clock::now();
        bool whole = true;
        for (const KFStreamDatagram& datagram : stream.datagrams) {
            {
                // Paced, the next datagram waits its turn; a stop or an abort ends the stream at once.
                std::unique_lock lock(m_streamMutex);
                const auto ended = [&] { return m_streamStop || m_aborts != aborts; };
                if (const uint64_t pace = m_pace.load(); pace > 0) {
                    // Deadlines add up from the start of the stream, so a late datagram does not
                    // shift those after it. At a pace of 1000 they lie 1 ms apart, the first 1 ms
                    // after the start.
                    next += std::chrono::nanoseconds(1'000'000'000 / pace);
                    m_streamQueued.wait_until(lock, next, ended);
                }
                // A stop leaves the stream out of both counts; an abort counts it as aborted.
                if (m_streamStop) return;
                if (ended()) {
                    whole = false;
                    break;
                }
            }
            // What the host's receive buffer cannot hold is lost, as on a real link.
            if (m_carrier.Send(datagram.bytes.data(), datagram.bytes.size(), datagram.fromStranger, stream.request.host,
                               stream.request.port))
                ++m_frameDatagrams;
        }
        // Whole means not aborted: datagrams the carrier failed to send do not change that.
        ++(whole ? m_streams : m_streamsAborted);
    }
}

}  // namespace qvsim
