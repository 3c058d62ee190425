/*
 * Waits for datagrams in short steps and polls the camera for its state after each long enough
 * silence. Start launches Loop on the thread; Loop hands its own camera's datagrams to the target
 * and calls Poll when the silence runs out. The lost flag and the poll count live on Loop's stack,
 * so they need no lock.
 */
#include "ports/kf/kf_watchdog.h"

#include <cstring>

#include "platform/os_clock.h"

namespace qvport {
namespace {

std::atomic<uint32_t> g_silenceMs{0};
std::atomic<uint32_t> g_waitMs{0};

// Read anew each round, so an override also reaches a running thread.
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
    // Set before the thread starts, because Loop reads both without a lock.
    m_nCamera = camera;
    m_pTarget = &target;
    return m_thread.Start(std::move(source), [this] { Loop(); });
}

void CKFWatchdog::Stop() { m_thread.Stop(); }

void CKFWatchdog::Poll(bool& lost, int& unanswered) {
    uint8_t state = 0;
    if (m_pTarget->PollState(&state)) {
        if (lost) {
            lost = false;
            m_pTarget->CameraBack(state);
        }
        unanswered = 0;
    } else if (lost) {
        // Failures are not counted while lost, so CameraLost is called once per loss.
        unanswered = 0;  // polled again after the next silence
    } else if (++unanswered >= kLostAfterPolls) {
        lost = true;
        unanswered = 0;
        m_pTarget->CameraLost();
    }
}

void CKFWatchdog::Loop() {
    // The extra byte stays zero, so a datagram of the full 2048 bytes is still terminated.
    char datagram[kDatagramBytes + 1];
    uint32_t since = OS_GetTickCount();
    int unanswered = 0;
    bool lost = false;
    CDatagramSource& source = m_thread.Source();
    for (;;) {
        memset(datagram, 0, sizeof datagram);
        uint32_t sender = 0;
        const int got = source.Receive(reinterpret_cast<uint8_t*>(datagram), kDatagramBytes,
                                       uint64_t{WaitMs()} * kUsPerMs, &sender);
        if (got == CDatagramSource::kFailed || m_thread.StopRequested()) return;
        if (got > 0 && sender == m_nCamera) {
            m_pTarget->Announcement(datagram, static_cast<size_t>(got), sender, source.Id());
            // Announcements reset the silence, not the lost state.
            unanswered = 0;
            since = OS_GetTickCount();
            continue;
        }
        // Nothing came, or another camera's news or a stray datagram, which are
        // not this port's and leave its silence running.
        if (OS_GetTickCount() - since < SilenceMs()) continue;
        // Restarted before the poll, so the time the poll takes counts towards the next silence.
        since = OS_GetTickCount();
        Poll(lost, unanswered);
    }
}

}  // namespace qvport
