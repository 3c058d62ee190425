// The reader/writer lock that knows its holders: readers together, a writer
// alone and ahead of readers who come after it, and a thread that holds the
// lock already told so instead of waiting for itself; and the lock taken alone
// as a mutex is (lock, unlock), in the same order, condition waits included.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/readers_writer_lock.h"
#include "tests/support/eventually.h"

namespace {

using namespace std::chrono_literals;
using Mode = ReadersWriterLock::Mode;
using State = ReadersWriterLock::Hold::State;

using qvtest::Eventually;

// A thread that holds the lock and asks again: a hold its own covers goes on
// without taking anything, a write under its own read is refused, and the
// outer hold stays whole when the inner one ends.
TEST(ReadersWriterLock, AThreadThatHoldsItIsToldInsteadOfWaiting) {
    struct Case {
        Mode outer, inner;
        State state;
    };
    constexpr Case kCases[] = {
        {Mode::None, Mode::Shared, State::Taken},       {Mode::None, Mode::Exclusive, State::Taken},
        {Mode::Shared, Mode::Shared, State::Nested},    {Mode::Shared, Mode::Exclusive, State::Refused},
        {Mode::Exclusive, Mode::Shared, State::Nested}, {Mode::Exclusive, Mode::Exclusive, State::Nested},
    };
    for (const Case& c : kCases) {
        ReadersWriterLock lock;
        ReadersWriterLock::Hold outer;
        if (c.outer != Mode::None) outer = lock.Take(c.outer);
        ASSERT_EQ(lock.HeldHere(), c.outer);
        {
            const ReadersWriterLock::Hold inner = lock.Take(c.inner);
            EXPECT_EQ(inner.state(), c.state) << static_cast<int>(c.outer) << " then " << static_cast<int>(c.inner);
            EXPECT_EQ(inner.Granted(), c.state != State::Refused);
            EXPECT_EQ(lock.HeldHere(), c.outer == Mode::None ? c.inner : c.outer);
        }
        EXPECT_EQ(lock.HeldHere(), c.outer) << "the inner hold ended, the outer stays";
        outer.Release();
        EXPECT_EQ(lock.HeldHere(), Mode::None);
        // Released for every thread: another one writes at once.
        std::thread([&] { EXPECT_EQ(lock.Take(Mode::Exclusive).state(), State::Taken); }).join();
    }
}

TEST(ReadersWriterLock, ReadersHoldItTogetherAndAWriterAlone) {
    ReadersWriterLock lock;
    std::atomic<int> readersIn{0};
    std::atomic<bool> letGo{false}, writerIn{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            const auto hold = lock.Take(Mode::Shared);
            ++readersIn;
            while (!letGo) std::this_thread::sleep_for(1ms);
        });
    ASSERT_TRUE(Eventually([&] { return readersIn == 4; })) << "four readers at once";
    EXPECT_EQ(lock.HeldHere(), Mode::None) << "another thread's hold is not this one's";
    std::thread writer([&] {
        const auto hold = lock.Take(Mode::Exclusive);
        writerIn = true;
    });
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "the writer waits";
    EXPECT_FALSE(writerIn);
    letGo = true;
    for (auto& reader : readers) reader.join();
    writer.join();
    EXPECT_TRUE(writerIn);
}

// Readers who keep coming cannot starve a writer: once it waits, a new
// reader waits behind it.
TEST(ReadersWriterLock, AWaitingWriterGoesBeforeReadersWhoComeAfterIt) {
    ReadersWriterLock lock;
    auto first = lock.Take(Mode::Shared);
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0}, readerAt{0};
    std::thread writer([&] {
        const auto hold = lock.Take(Mode::Exclusive);
        writerAt = ++order;
    });
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "the writer waits for the first reader";
    std::thread reader([&] {
        const auto hold = lock.Take(Mode::Shared);
        readerAt = ++order;
    });
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 2; })) << "the later reader waits behind the writer";
    EXPECT_EQ(readerAt.load(), 0);
    first.Release();
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(readerAt.load(), 2);
}

// The lock goes round in the order it was asked for. A thread that lets it go
// and asks again at once (a caller that keeps calling) comes after the thread
// that was waiting when it let go, whatever the modes: the waiter's hold comes
// first, or, two readers, both hold it together.
TEST(ReadersWriterLock, AThreadThatLetsGoAndAsksAgainComesAfterTheThreadWaiting) {
    struct Case {
        Mode held, waiting, again;
    };
    constexpr Case kCases[] = {
        {Mode::Exclusive, Mode::Exclusive, Mode::Exclusive}, {Mode::Exclusive, Mode::Exclusive, Mode::Shared},
        {Mode::Exclusive, Mode::Shared, Mode::Exclusive},    {Mode::Exclusive, Mode::Shared, Mode::Shared},
        {Mode::Shared, Mode::Exclusive, Mode::Exclusive},    {Mode::Shared, Mode::Exclusive, Mode::Shared},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "held " << static_cast<int>(c.held) << ", waiting "
                                          << static_cast<int>(c.waiting) << ", again " << static_cast<int>(c.again));
        const bool together = c.waiting == Mode::Shared && c.again == Mode::Shared;
        ReadersWriterLock lock;
        auto hold = lock.Take(c.held);
        std::atomic<int> order{0}, waiterAt{0};
        std::atomic<bool> waiterIn{false}, letWaiterGo{!together};
        std::thread waiter([&] {
            const auto mine = lock.Take(c.waiting);
            waiterIn = true;
            waiterAt = ++order;
            while (!letWaiterGo) std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "the other thread waits";
        hold.Release();
        hold = lock.Take(c.again);
        const int againAt = ++order;
        if (together) {
            EXPECT_TRUE(Eventually([&] { return waiterIn.load(); })) << "the waiting reader is in beside it";
            letWaiterGo = true;
        } else {
            EXPECT_EQ(waiterAt.load(), 1) << "the waiting thread had the lock first";
            EXPECT_EQ(againAt, 2);
        }
        hold.Release();
        waiter.join();
    }
}

// Threads that wait go in the order they came: readers in a row at the head
// together, a writer alone, and readers behind a writer only after it.
TEST(ReadersWriterLock, WaitersGoInTheOrderTheyCameReadersInARowTogether) {
    ReadersWriterLock lock;
    auto writerHold = lock.Take(Mode::Exclusive);
    constexpr Mode kQueue[] = {Mode::Shared, Mode::Shared, Mode::Exclusive, Mode::Shared};
    std::array<std::atomic<bool>, std::size(kQueue)> in{}, letGo{};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kQueue); ++i) {
        threads.emplace_back([&, i] {
            const auto hold = lock.Take(kQueue[i]);
            in[i] = true;
            while (!letGo[i]) std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(Eventually([&] { return lock.Waiting() == i + 1; })) << "thread " << i << " queued";
    }
    writerHold.Release();
    ASSERT_TRUE(Eventually([&] { return in[0] && in[1]; })) << "the two readers at the head, together";
    EXPECT_EQ(lock.Waiting(), 2u) << "the writer and the reader behind it wait";
    letGo[0] = true;
    threads[0].join();
    EXPECT_EQ(lock.Waiting(), 2u) << "one reader still holds it";
    letGo[1] = true;
    threads[1].join();
    ASSERT_TRUE(Eventually([&] { return in[2].load(); })) << "then the writer";
    EXPECT_FALSE(in[3]);
    EXPECT_EQ(lock.Waiting(), 1u);
    letGo[2] = true;
    threads[2].join();
    ASSERT_TRUE(Eventually([&] { return in[3].load(); })) << "then the last reader";
    letGo[3] = true;
    threads[3].join();
    EXPECT_EQ(lock.Waiting(), 0u);
}

// Taken alone as a mutex is, the lock keeps the same order: a thread that lets
// it go and takes it again at once (one that enumerates back to back, a queue
// that tries its request again) comes after the thread that was waiting, and
// holds taken either way wait in one queue.
TEST(ReadersWriterLock, TakenAsAMutexAThreadThatLetsGoAndTakesItAgainComesAfterTheThreadWaiting) {
    struct Case {
        const char* what;
        bool waiterTakesAHold;  // the waiting thread asks through Take, the others through lock()
        Mode waiting;
    };
    constexpr Case kCases[] = {
        {"a thread waiting in lock()", false, Mode::Exclusive},
        {"a writer waiting in Take", true, Mode::Exclusive},
        {"a reader waiting in Take", true, Mode::Shared},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ReadersWriterLock lock;
        lock.lock();
        std::atomic<int> order{0}, waiterAt{0};
        std::thread waiter([&] {
            if (c.waiterTakesAHold) {
                const auto hold = lock.Take(c.waiting);
                waiterAt = ++order;
            } else {
                const std::lock_guard hold(lock);
                waiterAt = ++order;
            }
        });
        ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "the other thread waits";
        lock.unlock();
        lock.lock();
        const int againAt = ++order;
        lock.unlock();
        waiter.join();
        EXPECT_EQ(waiterAt.load(), 1) << "the waiting thread had the lock first";
        EXPECT_EQ(againAt, 2);
        EXPECT_EQ(lock.HeldHere(), Mode::None) << "a hold taken as a mutex is not remembered per thread";
    }
}

// A condition wait lets the lock go and takes it again in turn: woken, the
// waiter comes after a thread that was already waiting for the lock, and a
// thread that keeps taking it cannot keep the woken waiter out.
TEST(ReadersWriterLock, TakenAsAMutexAConditionWaitTakesItAgainInTurn) {
    ReadersWriterLock lock;
    std::condition_variable_any changed;
    bool ready = false;  // guarded by lock
    std::atomic<int> order{0}, wokenAt{0}, queuedAt{0};
    std::atomic<bool> waiting{false};
    std::thread woken([&] {
        std::unique_lock hold(lock);
        waiting = true;
        changed.wait(hold, [&] { return ready; });
        wokenAt = ++order;
    });
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    lock.lock();  // the waiter has let the lock go inside its wait
    std::thread queued([&] {
        const std::lock_guard hold(lock);
        queuedAt = ++order;
    });
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "a thread queues for the lock";
    ready = true;
    changed.notify_all();
    // The woken waiter queues behind the thread that came first; this thread
    // then lets go and takes the lock again, over and over, and still the
    // waiter has it next after the queued thread.
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 2; })) << "the woken waiter queues for the lock";
    lock.unlock();
    for (int i = 0; i < 100 && wokenAt == 0; ++i) {
        lock.lock();
        lock.unlock();
    }
    woken.join();
    queued.join();
    EXPECT_EQ(queuedAt.load(), 1);
    EXPECT_EQ(wokenAt.load(), 2);
}

// What a writer changes is seen whole: two words written together under the
// lock are never read apart.
TEST(ReadersWriterLock, ReadersNeverSeeAWriteHalfDone) {
    ReadersWriterLock lock;
    std::array<uint64_t, 2> words{};
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            for (uint64_t n = 1; n <= 20'000; ++n) {
                const auto hold = lock.Take(Mode::Exclusive);
                words[0] = n;
                words[1] = ~n;
            }
        });
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!stop) {
                const auto hold = lock.Take(Mode::Shared);
                if (words[1] != ~words[0] && !(words[0] == 0 && words[1] == 0)) ++torn;
            }
        });
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(torn.load(), 0);
}

// One thread holds at most so many locks at once; the next is refused, not taken.
TEST(ReadersWriterLock, AThreadHoldsAtMostItsCountOfLocks) {
    std::vector<ReadersWriterLock> locks(ReadersWriterLock::kMaxHeldPerThread + 1);
    std::vector<ReadersWriterLock::Hold> holds;
    for (int i = 0; i < ReadersWriterLock::kMaxHeldPerThread; ++i) {
        holds.push_back(locks[i].Take(Mode::Shared));
        ASSERT_EQ(holds.back().state(), State::Taken) << i;
    }
    const auto refused = locks.back().Take(Mode::Exclusive);
    EXPECT_EQ(refused.state(), State::Refused);
    EXPECT_EQ(locks.back().HeldHere(), Mode::None);
    holds.pop_back();
    EXPECT_EQ(locks.back().Take(Mode::Exclusive).state(), State::Taken) << "room again";
}

}  // namespace
