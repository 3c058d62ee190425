// The order in which this process's threads come to a lock that is not fair by
// itself.
//
// A semaphore lets whichever waiter the system wakes take it, and a thread
// that lets it go and asks again at once usually takes it back before any
// waiter has woken: a caller that keeps calling keeps the others out for as
// long as it goes on. Here the threads that ask wait in one queue, in the order
// they asked, and only the head waits on the lock itself; it leaves the queue
// once its wait is over (the lock had, or its time gone). A thread that lets
// the lock go and asks again thus comes after every thread of this process
// that was already waiting. What the lock itself does (its count, who may
// release it, its waiters elsewhere) is left as it is.
//
// Lock: m_mutex guards the queue. It is held only inside InTurn and never while
// the lock it orders is waited for, so it has no order against any other lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os_types.h"

class TurnQueue {
public:
    TurnQueue() = default;
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    // Waits for this thread's turn, then returns `wait(left)`: the lock's own
    // wait, given what is left of `ms` (OS_INFINITE: no bound). When the turn
    // does not come within `ms`, OS_RESULT_TIMEOUT without waiting on the lock.
    template <class Wait>
    int InTurn(uint32_t ms, Wait&& wait) {
        using Clock = std::chrono::steady_clock;
        const bool bounded = ms != OS_INFINITE;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? ms : 0);
        Turn turn;
        std::unique_lock lock(m_mutex);
        (m_tail != nullptr ? m_tail->next : m_head) = &turn;
        m_tail = &turn;
        const auto first = [&] { return m_head == &turn; };
        if (!bounded) {
            m_moved.wait(lock, first);
        } else if (!m_moved.wait_until(lock, deadline, first)) {
            Leave(turn);
            return OS_RESULT_TIMEOUT;
        }
        lock.unlock();
        uint32_t left = OS_INFINITE;
        if (bounded) {
            // Rounded up, so that the lock is still tried once when the turn came late.
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = rest > 0 ? static_cast<uint32_t>(rest) : 0;
        }
        struct LeaveAtEnd {
            TurnQueue& queue;
            Turn& turn;
            ~LeaveAtEnd() {
                const std::lock_guard again(queue.m_mutex);
                queue.Leave(turn);
            }
        } leave{*this, turn};
        return wait(left);
    }

    // Threads in the queue now, the one waiting on the lock among them (tests
    // look at it to know a thread has asked).
    uint32_t Waiting() const {
        const std::lock_guard lock(m_mutex);
        uint32_t count = 0;
        for (const Turn* t = m_head; t != nullptr; t = t->next) ++count;
        return count;
    }

private:
    // One thread's place in the queue; lives on its own stack.
    struct Turn {
        Turn* next = nullptr;
    };

    // Takes the turn out of the queue, wherever it is; with m_mutex held. When
    // the head leaves, the next thread's turn has come.
    void Leave(Turn& turn) {
        Turn* before = nullptr;
        for (Turn* t = m_head; t != nullptr && t != &turn; t = t->next) before = t;
        (before != nullptr ? before->next : m_head) = turn.next;
        if (m_tail == &turn) m_tail = before;
        if (before == nullptr) m_moved.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_moved;  // the head of the queue changed
    Turn* m_head = nullptr;           // the threads that asked, first come first
    Turn* m_tail = nullptr;
};
