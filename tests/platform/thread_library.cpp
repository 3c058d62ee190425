// A small shared library with its own copy of the thread layer, as every
// plug-in has: the unload test loads it, runs one thread through it and
// unloads it, again and again.
#include <atomic>
#include <cstdint>

#include "platform/os_thread.h"

namespace {

uint32_t SuspendOnce(void* argument) {
    // Suspending itself needs the layer's thread key.
    static_cast<std::atomic<int>*>(argument)->store(OS_ThreadSuspend(nullptr));
    return 0;
}

}  // namespace

// Runs one thread that suspends itself and is resumed, waits for it and
// destroys it: OS_RESULT_OK when every step worked, else the first failure.
extern "C" __attribute__((visibility("default"))) int qvthreads_run_one() {
    constexpr int kNotYet = -1;
    constexpr uint32_t kPollMs = 1;
    std::atomic<int> suspended{kNotYet};
    OS_THREAD_HANDLE thread = OS_ThreadCreate(SuspendOnce, &suspended, 0);
    if (thread == nullptr) return OS_RESULT_ERROR;
    // A resume that comes before the suspend is repeated until the thread has ended.
    while (OS_ThreadWait(thread, kPollMs) == OS_RESULT_TIMEOUT) OS_ThreadResume(thread);
    const int destroyed = OS_ThreadDestroy(thread);
    if (suspended.load() != OS_RESULT_OK) return suspended.load() == kNotYet ? OS_RESULT_ERROR : suspended.load();
    return destroyed;
}
