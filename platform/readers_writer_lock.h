// A reader/writer lock that knows which threads hold it.
//
// Many threads may read what it guards at once; one thread at a time writes it,
// alone. A writer that waits keeps new readers out, so that readers who keep
// coming cannot starve it.
//
// A thread that already holds the lock and asks for it again (a callback run
// inside a call that holds it, calling back in) must not wait for itself. So
// the lock remembers, per thread, the locks the thread holds and how, and a
// Hold taken on a thread that has the lock already is told so instead of
// waiting: a hold that the thread's own hold covers is Nested (nothing is
// taken or released), and one it cannot cover (a write asked for under the
// thread's own read) is Refused.
//
// Lock: m_mutex guards the counts; it is held only inside these functions,
// never while the caller works under a hold, so it has no order against any
// other lock. The hold itself comes first in the order of its owner's locks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class ReadersWriterLock {
public:
    enum class Mode : uint8_t { None, Shared, Exclusive };

    // One piece of work's hold on the lock; released when it goes.
    class Hold {
    public:
        enum class State : uint8_t {
            Taken,    // the lock was taken for this hold and is released with it
            Nested,   // the calling thread holds it already, as this hold needs: nothing to release
            Refused,  // the thread holds it in a way that cannot cover this hold (or holds too many
                      // locks): nothing was taken, and the caller must not touch what it guards
        };

        Hold() = default;
        Hold(Hold&& other) noexcept : m_lock(other.m_lock), m_state(other.m_state) { other.m_lock = nullptr; }
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                Release();
                m_lock = other.m_lock;
                m_state = other.m_state;
                other.m_lock = nullptr;
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { Release(); }

        State state() const { return m_state; }
        // The caller may work on what the lock guards.
        bool Granted() const { return m_state != State::Refused; }
        // Ends the hold early; a Nested or Refused hold has nothing to end.
        void Release() noexcept {
            if (m_lock != nullptr) m_lock->Unlock();
            m_lock = nullptr;
        }

    private:
        friend class ReadersWriterLock;
        Hold(ReadersWriterLock* lock, State state) : m_lock(lock), m_state(state) {}
        ReadersWriterLock* m_lock = nullptr;  // set only while a Taken hold lasts
        State m_state = State::Refused;
    };

    ReadersWriterLock() = default;
    ReadersWriterLock(const ReadersWriterLock&) = delete;
    ReadersWriterLock& operator=(const ReadersWriterLock&) = delete;

    // How the calling thread holds this lock now.
    Mode HeldHere() const noexcept {
        for (int i = 0; i < t_count; ++i)
            if (t_held[i].lock == this) return t_held[i].mode;
        return Mode::None;
    }

    // Takes the lock for the calling thread in `mode` (Shared or Exclusive),
    // waiting as long as another thread's hold forbids it; see Hold::State for
    // a thread that holds it already.
    Hold Take(Mode mode) {
        const Mode here = HeldHere();
        if (here == Mode::Exclusive || (here == Mode::Shared && mode == Mode::Shared))
            return Hold(nullptr, Hold::State::Nested);
        if (here != Mode::None || mode == Mode::None || t_count == kMaxHeldPerThread)
            return Hold(nullptr, Hold::State::Refused);
        std::unique_lock lock(m_mutex);
        if (mode == Mode::Exclusive) {
            ++m_waitingWriters;
            m_changed.wait(lock, [&] { return !m_writer && m_readers == 0; });
            --m_waitingWriters;
            m_writer = true;
        } else {
            m_changed.wait(lock, [&] { return !m_writer && m_waitingWriters == 0; });
            ++m_readers;
        }
        t_held[t_count++] = {this, mode};
        return Hold(this, Hold::State::Taken);
    }

    // At most this many locks held by one thread at once (one per camera a
    // call and the callbacks inside it reach).
    static constexpr int kMaxHeldPerThread = 16;

private:
    void Unlock() noexcept {
        Mode mode = Mode::None;
        for (int i = t_count - 1; i >= 0; --i) {
            if (t_held[i].lock != this) continue;
            mode = t_held[i].mode;
            for (int j = i; j + 1 < t_count; ++j) t_held[j] = t_held[j + 1];
            --t_count;
            break;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (mode == Mode::Exclusive)
                m_writer = false;
            else if (mode == Mode::Shared)
                --m_readers;
        }
        m_changed.notify_all();
    }

    struct Held {
        const ReadersWriterLock* lock;
        Mode mode;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;  // a hold ended
    uint32_t m_readers = 0;             // shared holds now
    uint32_t m_waitingWriters = 0;      // threads waiting to write: readers wait behind them
    bool m_writer = false;              // an exclusive hold now

    static inline thread_local Held t_held[kMaxHeldPerThread] = {};
    static inline thread_local int t_count = 0;
};
