#include "ports/kf/kf_watchdog.h"

#include <cstring>

#include "platform/os_clock.h"

namespace qvport {
namespace {

std::atomic<uint32_t> g_silenceMs{0};
std::atomic<uint32_t> g_waitMs{0};

uint32_t SilenceMs() {
    const uint32_t forTests = g_silenceMs.load();
    return forTests != 0 ? forTests : CKFWatchdog::kSilenceMs;
}

uint32_t WaitMs() {
    const uint32_t forTests = g_waitMs.load();
    return forTests != 0 ? forTests : CKFWatchdog::kWaitMs;
}

constexpr uint64_t kUsPerMs = 1000;

}  // namespace

void SetKFWatchdogPeriodsForTests(uint32_t silenceMs, uint32_t waitMs) {
    g_silenceMs.store(silenceMs);
    g_waitMs.store(waitMs);
}

bool CKFWatchdog::Start(std::unique_ptr<CDatagramSource> source, uint32_t camera, CKFWatchdogTarget& target) {
    if (Running() || !source) return false;
    m_pSource = std::move(source);
    m_nCamera = camera;
    m_pTarget = &target;
    m_bStop.store(0);
    m_hThread = OS_ThreadCreate(Run, this, 0);
    if (m_hThread == nullptr) {
        m_pSource.reset();
        return false;
    }
    return true;
}

void CKFWatchdog::Stop() {
    if (m_hThread != nullptr) {
        m_bStop.store(1);
        OS_ThreadWait(m_hThread, OS_INFINITE);
        OS_ThreadDestroy(m_hThread);
        m_hThread = nullptr;
    }
    // Closed here only, once the thread that reads it has ended.
    m_pSource.reset();
}

uint32_t CKFWatchdog::Run(void* self) {
    static_cast<CKFWatchdog*>(self)->Loop();
    return 0;
}

void CKFWatchdog::Poll(bool& lost, int& unanswered) {
    uint8_t state = 0;
    if (m_pTarget->PollState(&state)) {
        if (lost) {
            lost = false;
            m_pTarget->CameraBack(state);
        }
        unanswered = 0;
    } else if (lost) {
        unanswered = 0;  // polled again after the next silence
    } else if (++unanswered >= kLostAfterPolls) {
        lost = true;
        unanswered = 0;
        m_pTarget->CameraLost();
    }
}

void CKFWatchdog::Loop() {
    char datagram[kDatagramBytes + 1];
    uint32_t since = OS_GetTickCount();
    int unanswered = 0;
    bool lost = false;
    for (;;) {
        memset(datagram, 0, sizeof datagram);
        uint32_t sender = 0;
        const int got = m_pSource->Receive(reinterpret_cast<uint8_t*>(datagram), kDatagramBytes,
                                           uint64_t{WaitMs()} * kUsPerMs, &sender);
        if (got == CDatagramSource::kFailed || m_bStop.load() != 0) return;
        if (got > 0 && sender == m_nCamera) {
            m_pTarget->Announcement(datagram, static_cast<size_t>(got), sender, m_pSource->Id());
            // Announcements reset the silence, not the lost state.
            unanswered = 0;
            since = OS_GetTickCount();
            continue;
        }
        // Nothing came, or another camera's news or a stray datagram, which are
        // not this port's and leave its silence running.
        if (OS_GetTickCount() - since < SilenceMs()) continue;
        since = OS_GetTickCount();
        Poll(lost, unanswered);
    }
}

}  // namespace qvport
