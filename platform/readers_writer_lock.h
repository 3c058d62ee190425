// A reader/writer lock that knows which threads hold it, and hands itself
// over in the order it was asked for.
//
// Many threads may read what it guards at once; one thread at a time writes it,
// alone. Order: the threads that wait form one queue, in the order they asked.
// A hold that ends hands the lock to the head of that queue: a writer alone,
// or every reader from the head up to the first writer, together. A thread
// that asks while anybody waits joins the end of the queue, even when its hold
// would fit beside the holders now, so nobody goes past a thread that was
// already waiting: a writer that waits keeps later readers out, and the thread
// that lets the lock go and asks again at once (a caller that keeps calling)
// comes after those who were waiting when it let go. A waiter thus waits for
// the holds in force when it came and for those queued ahead of it, whatever
// the holders do next. With nobody waiting, a hold that fits beside the
// holders is taken at once (readers together).
//
// A thread that already holds the lock and asks for it again (a callback run
// inside a call that holds it, calling back in) must not wait for itself. So
// the lock remembers, per thread, the locks the thread holds and how, and a
// Hold taken on a thread that has the lock already is told so instead of
// waiting: a hold that the thread's own hold covers is Nested (nothing is
// taken or released), and one it cannot cover (a write asked for under the
// thread's own read) is Refused.
//
// State that one thread at a time works on, with no callback calling back in
// under it (the driver's lists of cameras, a request queue), takes the lock
// alone through lock() and unlock() instead: the shape std::lock_guard,
// std::unique_lock and std::condition_variable_any take, in the same order as
// every hold. As with a std::mutex, a thread takes it that way only while it
// does not hold it; such a hold is not remembered per thread.
//
// Lock: m_mutex guards the counts and the queue; it is held only inside these
// functions, never while the caller works under a hold, so it has no order
// against any other lock. Where a hold stands in the order of its owner's
// locks, its owner says.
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
        Enter(mode);
        t_held[t_count++] = {this, mode};
        return Hold(this, Hold::State::Taken);
    }

    // Takes the lock alone, in turn, for a thread that does not hold it
    // (BasicLockable); unlock() ends that hold.
    void lock() { Enter(Mode::Exclusive); }
    void unlock() noexcept { Leave(Mode::Exclusive); }

    // Threads waiting for the lock now (tests look at it to know a thread has
    // queued).
    uint32_t Waiting() const {
        const std::lock_guard lock(m_mutex);
        uint32_t count = 0;
        for (const Waiter* w = m_head; w != nullptr; w = w->next) ++count;
        return count;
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
        Leave(mode);
    }

    // Waits until a hold of `mode` is the calling thread's, in turn.
    void Enter(Mode mode) {
        std::unique_lock lock(m_mutex);
        if (m_head == nullptr && Fits(mode)) {
            Admit(mode);
            return;
        }
        // The granter admits this waiter (counts it as a holder) before it
        // wakes, so nobody can slip in between.
        Waiter waiter(mode);
        (m_tail != nullptr ? m_tail->next : m_head) = &waiter;
        m_tail = &waiter;
        waiter.turn.wait(lock, [&] { return waiter.admitted; });
    }

    // Ends a hold of `mode` (None: nothing to end) and lets the next in.
    void Leave(Mode mode) noexcept {
        const std::lock_guard lock(m_mutex);
        if (mode == Mode::Exclusive)
            m_writer = false;
        else if (mode == Mode::Shared)
            --m_readers;
        // The head of the queue goes in, and with a reader every reader behind
        // it up to the first writer. The waiter is woken with m_mutex held: once
        // the mutex is free it may see itself admitted, return and take its
        // node (on its stack) with it.
        while (m_head != nullptr && Fits(m_head->mode)) {
            Waiter* next = m_head;
            m_head = next->next;
            if (m_head == nullptr) m_tail = nullptr;
            Admit(next->mode);
            next->admitted = true;
            next->turn.notify_one();
        }
    }

    // One thread waiting for its turn, in the queue; lives on its own stack.
    struct Waiter {
        explicit Waiter(Mode asked) : mode(asked) {}
        Mode mode;
        bool admitted = false;  // counted as a holder by the thread that let it in
        std::condition_variable turn;
        Waiter* next = nullptr;
    };

    // Whether a hold of `mode` may be had beside the holds in force; with m_mutex held.
    bool Fits(Mode mode) const { return !m_writer && (mode == Mode::Shared || m_readers == 0); }
    void Admit(Mode mode) {
        if (mode == Mode::Exclusive)
            m_writer = true;
        else
            ++m_readers;
    }

    struct Held {
        const ReadersWriterLock* lock;
        Mode mode;
    };

    mutable std::mutex m_mutex;
    uint32_t m_readers = 0;    // shared holds now
    bool m_writer = false;     // an exclusive hold now
    Waiter* m_head = nullptr;  // the threads waiting, first come first
    Waiter* m_tail = nullptr;

    static inline thread_local Held t_held[kMaxHeldPerThread] = {};
    static inline thread_local int t_count = 0;
};
