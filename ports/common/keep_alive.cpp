/*
 * Runs one polling thread that tells its target about changes between answering and silent, not
 * about each poll. Start makes the event before the thread that waits on it, and Stop joins the
 * thread before it destroys the event, so the handle stays valid for as long as the loop uses it.
 */
#include "ports/common/keep_alive.h"

namespace qvport {
namespace {

std::atomic<uint32_t> g_connectedPeriodMs{0};
std::atomic<uint32_t> g_lostPeriodMs{0};

uint32_t Period(const KeepAliveTiming& timing, bool lost) {
    // Read again before each wait, so a changed period counts from the next wait on, not during
    // the current one.
    const uint32_t forTests = (lost ? g_lostPeriodMs : g_connectedPeriodMs).load();
    if (forTests != 0) return forTests;
    return lost ? timing.lostMs : timing.connectedMs;
}

}  // namespace

void SetKeepAlivePeriodsForTests(uint32_t connectedMs, uint32_t lostMs) {
    g_connectedPeriodMs.store(connectedMs);
    g_lostPeriodMs.store(lostMs);
}

bool CKeepAlive::Start(CKeepAliveTarget& target, const KeepAliveTiming& timing) {
    // A second Start keeps the first target and timing.
    if (Running()) return true;
    m_pTarget = &target;
    m_Timing = timing;
    m_hEvent = OS_EventCreate(0, 0, nullptr);
    if (m_hEvent == nullptr) return false;
    m_hThread = OS_ThreadCreate(Run, this, 0);
    if (m_hThread == nullptr) {
        OS_EventDestroy(m_hEvent);
        m_hEvent = nullptr;
        return false;
    }
    return true;
}

void CKeepAlive::Stop() {
    if (m_hThread != nullptr) {
        // The thread sees the event at its next wait, at the latest when its
        // current status poll is over.
        OS_EventSet(m_hEvent);
        OS_ThreadWait(m_hThread, OS_INFINITE);
        OS_ThreadDestroy(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hEvent != nullptr) OS_EventDestroy(m_hEvent);
    m_hEvent = nullptr;
}

uint32_t CKeepAlive::Run(void* self) {
    static_cast<CKeepAlive*>(self)->Loop();
    return 0;
}

void CKeepAlive::Loop() {
    bool lost = false;
    for (;;) {
        // A set event ends the thread; a time-out, or a wait that failed, polls.
        if (OS_EventWait(m_hEvent, Period(m_Timing, lost)) == OS_RESULT_OK) return;
        // A pause skips the poll but keeps `lost`, so polling goes on later with the same period
        // and tries.
        if (Paused()) continue;
        const int answer = m_pTarget->CheckStatus(lost ? m_Timing.lostTries : m_Timing.connectedTries);
        if (answer == kCameraSilent && !lost) {
            lost = true;
            m_pTarget->CameraLost();
        } else if (answer != kCameraSilent && lost) {
            lost = false;
            m_pTarget->CameraBack(answer == kCameraRebooted);
        }
    }
}

}  // namespace qvport
