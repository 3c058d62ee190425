#include "driver/camera_object/orv_camera_worker.h"

#include "platform/os_types.h"

namespace {

// How long one wait for the thread lasts before it is woken again.
constexpr uint32_t kWakeRetryMs = 50;

}  // namespace

void StopAndJoin(OS_THREAD_HANDLE& thread, std::atomic<uint32_t>& stop) {
    if (thread == nullptr) return;
    stop.store(1);
    for (;;) {
        OS_ThreadResume(thread);
        const int waited = OS_ThreadWait(thread, kWakeRetryMs);
        if (waited != OS_RESULT_TIMEOUT) break;
    }
    // The thread has ended: destroying it only joins and frees its record.
    OS_ThreadDestroy(thread);
    thread = nullptr;
}
