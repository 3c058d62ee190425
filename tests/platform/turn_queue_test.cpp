// The order in which threads come to a count-1 semaphore through a turn queue:
// first come first, a thread that lets it go and asks again after those who
// were waiting, and a thread whose time runs out leaving the others their
// turns.
#include "platform/turn_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os_sem.h"
#include "tests/support/eventually.h"

namespace {

using namespace std::chrono_literals;
using qvtest::Eventually;

constexpr uint32_t kLongWaitMs = 20000;  // a hang check, far beyond what any turn here takes

// A count-1 semaphore taken through a turn queue, as the port lock is.
class QueuedSemaphore {
public:
    QueuedSemaphore() : m_sem(OS_SemCreate(1, nullptr)) {}
    ~QueuedSemaphore() { OS_SemDestroy(m_sem); }
    int Take(uint32_t ms) {
        return m_turns.InTurn(ms, [&](uint32_t left) {
            ++m_waitsOnTheLock;
            return OS_SemWait(m_sem, left);
        });
    }
    void Release() { OS_SemRelease(m_sem); }
    uint32_t Waiting() const { return m_turns.Waiting(); }
    int WaitsOnTheLock() const { return m_waitsOnTheLock; }

private:
    OS_SEM_HANDLE m_sem;
    TurnQueue m_turns;
    std::atomic<int> m_waitsOnTheLock{0};
};

// The order the threads had the semaphore in.
class Order {
public:
    void Had(int who) {
        const std::lock_guard lock(m_mutex);
        m_order.push_back(who);
    }
    std::vector<int> Seen() const {
        const std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_order;
};

TEST(TurnQueue, ThreadsHaveTheLockInTheOrderTheyAskedForIt) {
    QueuedSemaphore lock;
    ASSERT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
    Order order;
    std::vector<std::thread> threads;
    for (int who = 1; who <= 4; ++who) {
        threads.emplace_back([&, who] {
            EXPECT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
            order.Had(who);
            lock.Release();
        });
        ASSERT_TRUE(Eventually([&] { return lock.Waiting() == static_cast<uint32_t>(who); })) << who << " queued";
    }
    lock.Release();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(order.Seen(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(lock.Waiting(), 0u);
}

// The caller that keeps calling: it lets the lock go and asks again at once,
// round after round, and the thread that was waiting has it in between.
TEST(TurnQueue, AThreadThatLetsGoAndAsksAgainComesAfterTheThreadWaiting) {
    QueuedSemaphore lock;
    Order order;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
        std::thread waiter([&] {
            EXPECT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
            order.Had(1);
            lock.Release();
        });
        ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; })) << "round " << round;
        lock.Release();
        EXPECT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
        order.Had(0);
        lock.Release();
        waiter.join();
    }
    std::vector<int> expected;
    for (int round = 0; round < kRounds; ++round) expected.insert(expected.end(), {1, 0});
    EXPECT_EQ(order.Seen(), expected);
}

// A thread whose time runs out while another is ahead of it gets the time-out
// without touching the lock, and the queue goes on as it was.
TEST(TurnQueue, AThreadWhoseTurnDoesNotComeInTimeLeavesWithoutTouchingTheLock) {
    QueuedSemaphore lock;
    ASSERT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
    std::atomic<int> aheadResult{-1};
    std::thread ahead([&] {
        aheadResult = lock.Take(kLongWaitMs);
        if (aheadResult == OS_RESULT_OK) lock.Release();
    });
    ASSERT_TRUE(Eventually([&] { return lock.WaitsOnTheLock() == 2; })) << "the thread ahead waits on the lock";
    EXPECT_EQ(lock.Take(50), OS_RESULT_TIMEOUT);
    EXPECT_EQ(lock.WaitsOnTheLock(), 2) << "this thread's turn never came";
    EXPECT_EQ(lock.Waiting(), 1u);
    lock.Release();
    ahead.join();
    EXPECT_EQ(aheadResult.load(), OS_RESULT_OK);
    EXPECT_EQ(lock.Waiting(), 0u);
}

// The head whose time runs out on the lock itself gets the lock's own
// time-out and leaves; the thread behind it has its turn.
TEST(TurnQueue, AHeadWhoseTimeRunsOutOnTheLockLetsTheNextThreadHaveItsTurn) {
    QueuedSemaphore lock;
    ASSERT_EQ(lock.Take(kLongWaitMs), OS_RESULT_OK);
    std::atomic<int> headResult{-1}, nextResult{-1};
    std::thread head([&] { headResult = lock.Take(100); });
    ASSERT_TRUE(Eventually([&] { return lock.WaitsOnTheLock() == 2; }));
    std::thread next([&] {
        nextResult = lock.Take(kLongWaitMs);
        if (nextResult == OS_RESULT_OK) lock.Release();
    });
    head.join();
    EXPECT_EQ(headResult.load(), OS_RESULT_TIMEOUT);
    ASSERT_TRUE(Eventually([&] { return lock.WaitsOnTheLock() == 3; })) << "the next thread's turn came";
    lock.Release();
    next.join();
    EXPECT_EQ(nextResult.load(), OS_RESULT_OK);
    EXPECT_EQ(lock.Waiting(), 0u);
    EXPECT_EQ(lock.Take(0), OS_RESULT_OK) << "free again; a turn with no time left still tries the lock once";
    lock.Release();
}

TEST(TurnQueue, AnUnboundedTurnWaitsOnTheLockUnbounded) {
    TurnQueue turns;
    uint32_t given = 0;
    EXPECT_EQ(turns.InTurn(OS_INFINITE,
                           [&](uint32_t left) {
                               given = left;
                               return OS_RESULT_OK;
                           }),
              OS_RESULT_OK);
    EXPECT_EQ(given, OS_INFINITE);
    EXPECT_EQ(turns.InTurn(kLongWaitMs,
                           [&](uint32_t left) {
                               given = left;
                               return OS_RESULT_OK;
                           }),
              OS_RESULT_OK);
    EXPECT_LE(given, kLongWaitMs);
    EXPECT_GT(given, 0u);
}

}  // namespace
