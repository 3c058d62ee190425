/*
 * Lets a port talk to a camera model by plain function calls. Send logs the command, has the model
 * answer it on the calling thread and queues the answers; Receive hands them out one per call. One
 * mutex guards the queue, the logs and the scripted failures, and a push wakes waiting receivers.
 * CScriptedSource does the same for a listening link, with its state in a shared feed that the
 * test fills.
 */
#include "tests/sim/in_process_channel.h"

#include <chrono>
#include <cstring>
#include <optional>

namespace qvsim {

int CInProcessChannel::Send(const uint8_t* datagram, size_t length) {
    std::unique_lock lock(m_mutex);
    // A scripted failure returns before the log and the camera: after FailSends(2, r), the third
    // send is the first one either of them sees.
    if (m_failSends > 0) {
        --m_failSends;
        return m_sendResult;
    }
    m_sent.emplace_back(datagram, datagram + length);
    // The camera works with the lock released, so a Receive or Inject on another thread is not
    // held up by it.
    lock.unlock();
    std::vector<Datagram> answers = m_camera.Answer({datagram, length});
    lock.lock();
    const auto arrival = m_pause.ArrivalOfAnswerSentNow();
    for (auto& answer : answers) m_queue.Push(std::move(answer), arrival);
    m_arrived.notify_all();
    CInProcessImages* images = m_images;
    lock.unlock();
    // Deliver takes the lock of the images object, so it is called with this channel's lock
    // already released.
    if (images != nullptr) images->Deliver();
    return 0;
}

int CInProcessChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    std::unique_lock lock(m_mutex);
    // Logged ahead of the failure check, so Receives() shows failed receives too.
    m_receives.push_back({capacity, waitUs});
    if (m_failReceives > 0) {
        --m_failReceives;
        return m_receiveResult;
    }
    std::optional<Datagram> taken = m_queue.Take(lock, m_arrived, waitUs);
    if (!taken) return 0;
    const Datagram& datagram = *taken;
    // Bytes beyond the capacity are dropped with the datagram: 10 bytes received into 4 give 4,
    // and the next call starts at the next datagram.
    const size_t n = datagram.size() < capacity ? datagram.size() : capacity;
    memcpy(buffer, datagram.data(), n);
    return static_cast<int>(n);
}

void CInProcessChannel::Inject(Datagram datagram) {
    std::lock_guard lock(m_mutex);
    m_queue.Push(std::move(datagram), ReceivePause::Clock::now());
    m_arrived.notify_all();
}

void CInProcessChannel::FailSends(int count, int result) {
    std::lock_guard lock(m_mutex);
    m_failSends = count;
    m_sendResult = result;
}

void CInProcessChannel::FailReceives(int count, int result) {
    std::lock_guard lock(m_mutex);
    m_failReceives = count;
    m_receiveResult = result;
}

std::vector<Datagram> CInProcessChannel::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<CInProcessChannel::ReceiveCall> CInProcessChannel::Receives() const {
    std::lock_guard lock(m_mutex);
    return m_receives;
}

size_t CInProcessChannel::Queued() const {
    std::lock_guard lock(m_mutex);
    return m_queue.Size();
}

void CScriptedSource::Feed::Push(Datagram datagram, uint32_t sender) {
    std::lock_guard lock(mutex);
    queue.emplace_back(std::move(datagram), sender);
    arrived.notify_all();
}

void CScriptedSource::Feed::Fail() {
    std::lock_guard lock(mutex);
    fail = true;
    arrived.notify_all();
}

size_t CScriptedSource::Feed::Receives() const {
    std::lock_guard lock(mutex);
    return receives;
}

int CScriptedSource::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs, uint32_t* sender) {
    std::unique_lock lock(m_feed->mutex);
    ++m_feed->receives;
    if (!m_feed->arrived.wait_for(lock, std::chrono::microseconds(waitUs),
                                  [&] { return m_feed->fail || !m_feed->queue.empty(); }))
        return kNothing;
    // A failure goes before queued datagrams, which stay in the queue.
    if (m_feed->fail) return kFailed;
    auto [datagram, from] = std::move(m_feed->queue.front());
    m_feed->queue.pop_front();
    const size_t n = datagram.size() < capacity ? datagram.size() : capacity;
    if (n > 0) memcpy(buffer, datagram.data(), n);
    if (sender) *sender = from;
    return static_cast<int>(n);
}

}  // namespace qvsim
