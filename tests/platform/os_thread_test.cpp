#include "platform/os_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/support/eventually.h"

namespace {

using namespace std::chrono_literals;

using qvtest::Eventually;

uint32_t CountOnce(void* arg) {
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return 7;
}

TEST(Threads, SuspendedStartDoesNotRunUntilResumed) {
    std::atomic<int> runs{0};
    OS_THREAD_HANDLE h = OS_ThreadCreate(CountOnce, &runs, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadWait(h, 100), OS_RESULT_TIMEOUT);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

TEST(Threads, RunningStartRunsAtOnce) {
    std::atomic<int> runs{0};
    OS_THREAD_HANDLE h = OS_ThreadCreate(CountOnce, &runs, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

TEST(Threads, SuspendFromAForeignThreadFailsWithoutBlocking) {
    EXPECT_EQ(OS_ThreadSuspend(nullptr), OS_RESULT_ERROR);
    std::atomic<int> result{-1};
    std::thread foreign([&] { result = OS_ThreadSuspend(nullptr); });
    foreign.join();
    EXPECT_EQ(result.load(), OS_RESULT_ERROR);
}

struct SuspendOnce {
    std::atomic<bool> aboutToSuspend{false};
    std::atomic<int> suspendResult{-1};
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
};

uint32_t SuspendThenWaitForRelease(void* arg) {
    auto* s = static_cast<SuspendOnce*>(arg);
    s->aboutToSuspend = true;
    s->suspendResult = OS_ThreadSuspend(nullptr);
    s->released.wait();
    return 0;
}

TEST(Threads, ResumedByAnotherThreadWhileWaitersStayBlocked) {
    SuspendOnce s;
    OS_THREAD_HANDLE h = OS_ThreadCreate(SuspendThenWaitForRelease, &s, 0);
    ASSERT_NE(h, nullptr);
    std::atomic<int> waitResult{-1};
    std::thread waiter([&] { waitResult = OS_ThreadWait(h, OS_INFINITE); });

    ASSERT_TRUE(Eventually([&] { return s.aboutToSuspend.load(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.suspendResult.load(), -1) << "the thread must stay suspended until resumed";

    // A resume that comes before the suspend is not remembered, so keep resuming
    // until the thread is through.
    ASSERT_TRUE(Eventually([&] {
        EXPECT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
        return s.suspendResult.load() != -1;
    }));
    EXPECT_EQ(s.suspendResult.load(), OS_RESULT_OK);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(waitResult.load(), -1) << "suspend and resume must not release a waiter";

    s.release.set_value();
    waiter.join();
    EXPECT_EQ(waitResult.load(), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

struct EarlyResume {
    std::atomic<bool> running{false};
    std::atomic<bool> resumedEarly{false};
    std::atomic<bool> pastSuspend{false};
    std::atomic<int> suspendResult{-1};
};

uint32_t SuspendAfterEarlyResume(void* arg) {
    auto* s = static_cast<EarlyResume*>(arg);
    s->running = true;
    while (!s->resumedEarly) std::this_thread::sleep_for(1ms);
    s->suspendResult = OS_ThreadSuspend(nullptr);
    s->pastSuspend = true;
    return 0;
}

TEST(Threads, ResumeOfARunningThreadIsNotRemembered) {
    EarlyResume s;
    OS_THREAD_HANDLE h = OS_ThreadCreate(SuspendAfterEarlyResume, &s, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(Eventually([&] { return s.running.load(); }));
    EXPECT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
    s.resumedEarly = true;
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(s.pastSuspend.load());
    ASSERT_TRUE(Eventually([&] {
        EXPECT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
        return s.pastSuspend.load();
    }));
    EXPECT_EQ(s.suspendResult.load(), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

TEST(Threads, FinishedThreadStaysFinished) {
    std::atomic<int> runs{0};
    OS_THREAD_HANDLE h = OS_ThreadCreate(CountOnce, &runs, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadWait(h, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadTerminate(h), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

uint32_t BlockUntilReleased(void* arg) {
    static_cast<std::shared_future<void>*>(arg)->wait();
    return 0;
}

TEST(Threads, WaitWithZeroOnARunningThreadTimesOutAtOnce) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    OS_THREAD_HANDLE h = OS_ThreadCreate(BlockUntilReleased, &released, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadWait(h, 0), OS_RESULT_TIMEOUT);
    release.set_value();
    EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

// Terminated while suspended: the suspend never returns.
uint32_t SuspendForever(void*) {
    const int result = OS_ThreadSuspend(nullptr);
    ADD_FAILURE() << "a thread terminated while suspended came back from the suspend with " << result;
    return 0;
}

uint32_t SpinForever(void* arg) {
    auto* spinning = static_cast<std::atomic<bool>*>(arg);
    volatile uint64_t n = 0;
    for (;;) {
        spinning->store(true, std::memory_order_relaxed);
        n = n + 1;
    }
    return 0;
}

TEST(Threads, TerminateStopsASuspendedThread) {
    OS_THREAD_HANDLE h = OS_ThreadCreate(SuspendForever, nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadWait(h, 50), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_ThreadTerminate(h), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadWait(h, 0), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

TEST(Threads, TerminateStopsAThreadThatNeverStarted) {
    std::atomic<int> runs{0};
    OS_THREAD_HANDLE h = OS_ThreadCreate(CountOnce, &runs, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadTerminate(h), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadWait(h, 0), OS_RESULT_OK);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

// Instrumented code calls into the sanitizer's runtime at every memory access,
// and a cancellation landing there leaves the runtime in a state the thread
// does not survive: under AddressSanitizer the unwind fails, under
// ThreadSanitizer the thread is now and then gone without having marked itself
// finished (seen on a loaded machine), and the terminate waits for ever. The
// product's thread layer is not instrumented; the uninstrumented run of these
// tests covers asynchronous cancellation of running code.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SKIP_UNDER_SANITIZER_RUNTIME() \
    GTEST_SKIP() << "asynchronous cancellation of running code inside a sanitizer's runtime"
#else
#define QV_SKIP_UNDER_SANITIZER_RUNTIME() (void)0
#endif

TEST(Threads, TerminateStopsABusyThreadWhereverItIs) {
    QV_SKIP_UNDER_SANITIZER_RUNTIME();
    std::atomic<bool> spinning{false};
    OS_THREAD_HANDLE h = OS_ThreadCreate(SpinForever, &spinning, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(Eventually([&] { return spinning.load(); }));
    EXPECT_EQ(OS_ThreadWait(h, 20), OS_RESULT_TIMEOUT);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

// Spins without calling anything, so a cancellation can only land in this loop
// or in the thread layer around it.
uint32_t SpinWithoutCalls(void*) {
    volatile uint64_t n = 0;
    for (;;) n = n + 1;
}

// A resumed thread leaves its start gate and switches back to asynchronous
// cancellation; a cancellation that arrived in between must end the thread, not
// the process.
TEST(Threads, TerminatingAThreadAsItLeavesItsStartGateEndsOnlyTheThread) {
    QV_SKIP_UNDER_SANITIZER_RUNTIME();
    for (int i = 0; i < 2000; ++i) {
        OS_THREAD_HANDLE h = OS_ThreadCreate(SpinWithoutCalls, nullptr, 1);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(OS_ThreadResume(h), OS_RESULT_OK);
        ASSERT_EQ(OS_ThreadTerminate(h), OS_RESULT_OK);
        ASSERT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
    }
}

uint32_t Throw(void*) { throw std::runtime_error("routine failed"); }

TEST(Threads, ARoutineEndingByAnExceptionIsFinished) {
    OS_THREAD_HANDLE h = OS_ThreadCreate(Throw, nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
}

TEST(Threads, DestroyReleasesWaitersFirst) {
    std::promise<void> never;
    std::shared_future<void> blocked = never.get_future().share();
    OS_THREAD_HANDLE h = OS_ThreadCreate(BlockUntilReleased, &blocked, 0);
    ASSERT_NE(h, nullptr);
    std::atomic<int> waitResult{-1};
    std::thread waiter([&] { waitResult = OS_ThreadWait(h, OS_INFINITE); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
    waiter.join();
    EXPECT_EQ(waitResult.load(), OS_RESULT_OK);
    never.set_value();
}

// Set by a thread-local object's destructor, which runs as the thread exits:
// after its routine has returned and after the thread was marked finished. It
// takes its time, so a destroy that does not wait for the thread to be gone
// returns before it has run.
struct ExitMark {
    std::atomic<bool>* exited = nullptr;
    ~ExitMark() {
        std::this_thread::sleep_for(100ms);
        if (exited) exited->store(true);
    }
};

uint32_t MarkOnExit(void* arg) {
    thread_local ExitMark mark;
    mark.exited = static_cast<std::atomic<bool>*>(arg);
    return 0;
}

TEST(Threads, DestroyReturnsOnlyOnceTheThreadIsGone) {
    // Nothing of the thread may still run when its owner goes on to unload the
    // library that holds its code.
    std::atomic<bool> exited{false};
    OS_THREAD_HANDLE h = OS_ThreadCreate(MarkOnExit, &exited, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    ASSERT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
    EXPECT_TRUE(exited.load()) << "the thread was still on its way out when its record was freed";
}

TEST(Threads, NullAndDestroyedHandlesAreBadHandles) {
    std::atomic<int> runs{0};
    OS_THREAD_HANDLE h = OS_ThreadCreate(CountOnce, &runs, 0);
    ASSERT_NE(h, nullptr);
    // Finished first: cancelling a routine that is still running may land inside
    // a standard-library call that must not be unwound, which ends the process.
    ASSERT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
    ASSERT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
    for (OS_THREAD_HANDLE bad : {static_cast<OS_THREAD_HANDLE>(nullptr), h}) {
        EXPECT_EQ(OS_ThreadResume(bad), OS_RESULT_BAD_HANDLE);
        EXPECT_EQ(OS_ThreadWait(bad, 0), OS_RESULT_BAD_HANDLE);
        EXPECT_EQ(OS_ThreadTerminate(bad), OS_RESULT_BAD_HANDLE);
        EXPECT_EQ(OS_ThreadDestroy(bad), OS_RESULT_BAD_HANDLE);
    }
}

TEST(Threads, ManyThreadsCreatedAtOnceAllRun) {
    constexpr int kThreads = 16;
    std::atomic<int> runs{0};
    std::vector<std::thread> creators;
    std::vector<OS_THREAD_HANDLE> handles(kThreads);
    for (int i = 0; i < kThreads; ++i)
        creators.emplace_back([&, i] { handles[i] = OS_ThreadCreate(CountOnce, &runs, 0); });
    for (auto& c : creators) c.join();
    for (auto h : handles) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(OS_ThreadWait(h, OS_INFINITE), OS_RESULT_OK);
        EXPECT_EQ(OS_ThreadDestroy(h), OS_RESULT_OK);
    }
    EXPECT_EQ(runs.load(), kThreads);
}

TEST(Threads, SleepLastsAtLeastItsTime) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_ThreadSleep(20), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_EQ(OS_ThreadSetPriority(nullptr, 3), 0);
    EXPECT_EQ(OS_ThreadSetProcessorIndex(nullptr, 1), 0);
}

}  // namespace
