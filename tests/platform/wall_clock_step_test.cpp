// The tick count and the timed waits across a step of the wall clock (an NTP
// correction, an administrator setting the date). The machine's clock is not
// touched: this test program is linked with the wall-clock readers wrapped
// (-Wl,--wrap=clock_gettime,--wrap=gettimeofday,--wrap=time), and a step moves
// only what the layer reads from them. A wait that takes its deadline from
// the wall clock while it reads an hour behind the kernel's sees the deadline
// already past, as after a step forward; an hour ahead, as after a step back.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "platform/os_clock.h"
#include "platform/os_sem.h"
#include "platform/os_thread.h"

namespace {

// Seconds added to every wall-clock reading of the layer.
std::atomic<int64_t> g_wallClockStep{0};

bool IsWallClock(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

}  // namespace

extern "C" int __real_clock_gettime(clockid_t clock, timespec* now);
extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* now) {
    const int rc = __real_clock_gettime(clock, now);
    if (rc == 0 && IsWallClock(clock)) now->tv_sec += g_wallClockStep.load();
    return rc;
}

extern "C" int __real_gettimeofday(timeval* now, void* zone);
extern "C" int __wrap_gettimeofday(timeval* now, void* zone) {
    const int rc = __real_gettimeofday(now, zone);
    if (rc == 0 && now != nullptr) now->tv_sec += g_wallClockStep.load();
    return rc;
}

extern "C" time_t __real_time(time_t* out);
extern "C" time_t __wrap_time(time_t* out) {
    const time_t now = __real_time(nullptr) + g_wallClockStep.load();
    if (out != nullptr) *out = now;
    return now;
}

namespace {

using namespace std::chrono_literals;

// The wall clock as the layer reads it is off by `seconds` while this lives.
class WallClockStep {
public:
    explicit WallClockStep(int64_t seconds) { g_wallClockStep = seconds; }
    ~WallClockStep() { g_wallClockStep = 0; }
};

constexpr int64_t kHour = 3600;

// Milliseconds of the monotonic clock, truncated, in the tick count's 32 bits.
uint32_t MonotonicMs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

TEST(WallClockStep, TickCountDoesNotMove) {
    for (const int64_t step : {kHour, -kHour, int64_t{1}, int64_t{-1}}) {
        const uint32_t before = MonotonicMs();
        const uint32_t first = OS_GetTickCount();
        uint32_t second = 0;
        {
            WallClockStep stepped(step);
            second = OS_GetTickCount();
        }
        const uint32_t after = MonotonicMs();
        // Two readings are never further apart than the time that passed.
        EXPECT_LE(second - first, after - before) << "wall clock stepped by " << step << " s";
    }
}

// One timed wait with the wall clock stepped: on a semaphore, or on a thread.
struct WaitCase {
    const char* what;
    int64_t step;
    bool released;  // the semaphore is released, or the thread ends, during the wait
    uint32_t ms;
    int result;
};

// The wall clock an hour behind: a deadline taken from it would be past at
// once. An hour ahead: it would lie an hour later than asked.
constexpr WaitCase kWaitCases[] = {
    {"a release during a 10 s wait ends it", -kHour, true, 10000, OS_RESULT_OK},
    {"a 50 ms wait without release times out", kHour, false, 50, OS_RESULT_TIMEOUT},
};

TEST(WallClockStep, SemaphoreWaitKeepsItsTime) {
    for (const WaitCase& c : kWaitCases) {
        OS_SEM_HANDLE lock = OS_SemCreate(1, nullptr);
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(OS_SemWait(lock, 0), OS_RESULT_OK);
        std::thread releaser;
        if (c.released)
            releaser = std::thread([lock] {
                std::this_thread::sleep_for(50ms);
                EXPECT_EQ(OS_SemRelease(lock), 0);
            });
        int result = -1;
        {
            WallClockStep stepped(c.step);
            result = OS_SemWait(lock, c.ms);
        }
        if (releaser.joinable()) releaser.join();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(OS_SemDestroy(lock), 0);
    }
}

uint32_t WaitForRelease(void* arg) {
    static_cast<std::shared_future<void>*>(arg)->wait();
    return 0;
}

TEST(WallClockStep, ThreadWaitKeepsItsTime) {
    for (const WaitCase& c : kWaitCases) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        OS_THREAD_HANDLE thread = OS_ThreadCreate(WaitForRelease, &released, 0);
        ASSERT_NE(thread, nullptr);
        std::thread releaser;
        if (c.released)
            releaser = std::thread([&release] {
                std::this_thread::sleep_for(50ms);
                release.set_value();
            });
        int result = -1;
        {
            WallClockStep stepped(c.step);
            result = OS_ThreadWait(thread, c.ms);
        }
        if (releaser.joinable())
            releaser.join();
        else
            release.set_value();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(OS_ThreadWait(thread, OS_INFINITE), OS_RESULT_OK);
        EXPECT_EQ(OS_ThreadDestroy(thread), OS_RESULT_OK);
    }
}

}  // namespace
