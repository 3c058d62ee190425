// A pause in what the in-process links and scripted sources carry, as a busy
// machine makes one: a camera's thread that loses the processor answers that
// much later, and a receiving thread that loses it inside a receive finds a
// frame's first datagrams that much later on its clock. A receive whose wait
// is shorter runs out before the datagram comes; what came stays, to be found
// by a later receive as a datagram that came late. A datagram that arrived
// before a receive started is found at once, as in a socket.
//
// The in-process test ports run with the pauses below, so that every test
// shows that what it checks does not hang on the camera or the test's own
// thread being on time; a test may set its own, 0 pausing nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qvsim {

class ReceivePause {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReceivePause(std::chrono::milliseconds length = std::chrono::milliseconds{0}) { Set(length); }
    ReceivePause(const ReceivePause&) = delete;
    ReceivePause& operator=(const ReceivePause&) = delete;

    void Set(std::chrono::milliseconds length) { m_us.store(std::chrono::microseconds(length).count()); }

    // When an answer sent now arrives.
    Clock::time_point ArrivalOfAnswerSentNow() const { return Clock::now() + std::chrono::microseconds(m_us.load()); }

    // The first receive of a source that has just been opened for a frame:
    // sleeps the pause, or its whole wait when that is shorter. False when the
    // wait ran out in the pause (the receive finds nothing), otherwise true
    // with `waitUs` cut by the pause.
    bool Take(uint64_t& waitUs) const {
        const int64_t pauseUs = m_us.load();
        if (pauseUs <= 0) return true;
        const auto pause = static_cast<uint64_t>(pauseUs);
        std::this_thread::sleep_for(std::chrono::microseconds(pause < waitUs ? pause : waitUs));
        if (waitUs <= pause) {
            waitUs = 0;
            return false;
        }
        waitUs -= pause;
        return true;
    }

private:
    std::atomic<int64_t> m_us{0};
};

// The pauses of the in-process test ports: each answer of a camera comes 2 ms
// after its command, later than a command wait divided down to a thousandth
// (600 ms to 1.6 s become 0.6 ms to 1.6 ms) would wait; each frame's first
// datagrams come 20 ms late, as after a thread lost its time slice, later than
// a frame's first wait so divided (8 s becomes 8 ms) and than a small frame's
// whole allowance. Both cost the suite little.
inline constexpr std::chrono::milliseconds kAnswerPause{2};
inline constexpr std::chrono::milliseconds kFramePause{20};

// The datagrams waiting at an in-process link, each from the moment it
// arrives, under the link's lock.
template <typename T>
class CArrivals {
public:
    using Clock = ReceivePause::Clock;

    void Push(T item, Clock::time_point arrival) { m_items.emplace_back(std::move(item), arrival); }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }

    // Waits, with the link's lock held in `lock` and `arrived` notified on
    // every push, until the first datagram has arrived or `waitUs` has passed:
    // that datagram, or nothing.
    std::optional<T> Take(std::unique_lock<std::mutex>& lock, std::condition_variable& arrived, uint64_t waitUs) {
        const auto deadline = Clock::now() + std::chrono::microseconds(waitUs);
        for (;;) {
            const auto now = Clock::now();
            if (!m_items.empty() && m_items.front().second <= now) {
                T item = std::move(m_items.front().first);
                m_items.pop_front();
                return item;
            }
            if (now >= deadline) return std::nullopt;
            const auto until = m_items.empty() || m_items.front().second > deadline ? deadline : m_items.front().second;
            arrived.wait_until(lock, until);
        }
    }

private:
    std::deque<std::pair<T, Clock::time_point>> m_items;
};

}  // namespace qvsim
