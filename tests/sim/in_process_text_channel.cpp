/*
 * Connects a text command channel to a KF camera model. Send passes the command to the model and
 * pushes its replies into the channel's CReplyQueue, where Receive finds them; scripted faults are
 * checked first in both. The queue keeps late replies apart until a receive has timed out.
 * Announcements take another path, through the model's announcer into a CScriptedSource feed.
 */
#include "tests/sim/in_process_text_channel.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include "ports/common/cmd_protocol.h"

namespace qvsim {

// Counts down under the faults' own mutex, since several channels may share them; result is
// written only when true is returned.
bool TextChannelFaults::TakeSend(int& result) {
    std::lock_guard lock(mutex);
    if (failSends <= 0) return false;
    --failSends;
    result = sendResult;
    return true;
}

bool TextChannelFaults::TakeReceive(int& result) {
    std::lock_guard lock(mutex);
    if (failReceives <= 0) return false;
    --failReceives;
    result = receiveResult;
    return true;
}

void CReplyQueue::Push(std::string bytes, bool late, ReceivePause::Clock::time_point arrival) {
    {
        std::lock_guard lock(m_mutex);
        if (late)
            m_late.push_back(std::move(bytes));
        else
            m_queue.Push(std::move(bytes), arrival);
    }
    m_arrived.notify_all();
}

int CReplyQueue::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    std::unique_lock lock(m_mutex);
    std::optional<std::string> taken = m_queue.Take(lock, m_arrived, waitUs);
    if (!taken) {
        // What comes late arrives once the receiver has stopped waiting for it.
        while (!m_late.empty()) {
            // This receive still returns 0. A late reply is thus found by the next receive, ahead
            // of answers to commands sent after this time-out.
            m_queue.Push(std::move(m_late.front()), ReceivePause::Clock::now());
            m_late.pop_front();
        }
        return 0;
    }
    const std::string& bytes = *taken;
    // Returning the size, 0, would read as a time-out. The empty reply has already left the queue.
    if (bytes.empty()) return GE_RC_RECVFROM;
    const size_t n = bytes.size() < capacity ? bytes.size() : capacity;
    memcpy(buffer, bytes.data(), n);
    return static_cast<int>(n);
}

size_t CReplyQueue::Size() const {
    std::lock_guard lock(m_mutex);
    return m_queue.Size() + m_late.size();
}

int CInProcessTextChannel::Send(const uint8_t* datagram, size_t length) {
    int failure = 0;
    if (m_faults && m_faults->TakeSend(failure)) return failure;
    const KFResponse response =
        m_model.Answer(std::string_view(reinterpret_cast<const char*>(datagram), length), m_host);
    const auto arrival = m_faults ? m_faults->pause.ArrivalOfAnswerSentNow() : ReceivePause::Clock::now();
    // Only whether delayMs is above 0 matters, not its size: 5 and 5000 both make the reply late.
    for (const KFAnswer& answer : response.replies) {
        // The port's channel takes replies only from its camera's address.
        if (!answer.otherAddress) m_replies.Push(answer.text, answer.delayMs > 0, arrival);
    }
    // The state changes are announced after the reply, as the camera does.
    for (const std::string& text : response.announcements) m_model.AnnounceText(text);
    return 0;
}

int CInProcessTextChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    int failure = 0;
    // A scripted failure touches neither the waiting replies nor the late ones.
    if (m_faults && m_faults->TakeReceive(failure)) return failure;
    return m_replies.Receive(buffer, capacity, waitUs);
}

void AnnounceTo(CSimKFModel& model, std::shared_ptr<CScriptedSource::Feed> feed, uint32_t cameraAddress) {
    // The announcer holds a share of the feed, which therefore lives at least as long as the
    // announcer.
    model.SetAnnouncer([feed = std::move(feed), cameraAddress](const std::string& text) {
        feed->Push(Datagram(text.begin(), text.end()), cameraAddress);
    });
}

}  // namespace qvsim
