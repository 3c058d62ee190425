// The keep-alive of a network port: a thread that polls the camera's status at
// a fixed period and tells the port when the camera falls silent and when it
// answers again. It owns its thread and its wake-up event, and ends by request:
// Stop sets the event and joins the thread, which is never killed, so it cannot
// be cut off inside a command exchange.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os_thread.h"
#include "ports/common/os_event.h"

namespace qvport {

// What a status poll found.
enum : int {
    kCameraSilent = 0,
    kCameraAnswered = 1,
    kCameraRebooted = 2,  // answered, and reports that it rebooted since it was last polled
};

// What the keep-alive asks of the port it serves. Called on the keep-alive thread.
class CKeepAliveTarget {
public:
    virtual ~CKeepAliveTarget() = default;
    // Polls the camera with up to `tries` status requests: kCameraSilent,
    // kCameraAnswered or kCameraRebooted.
    virtual int CheckStatus(int tries) = 0;
    // The camera stopped answering; it answers again (after a reboot or not).
    virtual void CameraLost() = 0;
    virtual void CameraBack(bool rebooted) = 0;
};

// How often a transport's keep-alive polls, and with how many tries.
struct KeepAliveTiming {
    uint32_t connectedMs;  // period while the camera answers
    uint32_t lostMs;       // period while it is lost
    int connectedTries;
    int lostTries;
};

// The binary link: a connected camera is polled every 12 s with two tries, a
// lost one every 2 s with one.
inline constexpr KeepAliveTiming kBinaryLinkKeepAlive{
    .connectedMs = 12000, .lostMs = 2000, .connectedTries = 2, .lostTries = 1};

class CKeepAlive {
public:
    CKeepAlive() = default;
    ~CKeepAlive() { Stop(); }
    CKeepAlive(const CKeepAlive&) = delete;
    CKeepAlive& operator=(const CKeepAlive&) = delete;

    // Starts polling for `target` at `timing`, the camera taken as connected.
    // False when the event or the thread cannot be made (nothing is left running
    // then).
    bool Start(CKeepAliveTarget& target, const KeepAliveTiming& timing = kBinaryLinkKeepAlive);
    // Ends the thread and waits for it; nothing when it does not run.
    void Stop();
    bool Running() const { return m_hThread != nullptr; }

    // While paused (an image transfer runs) the keep-alive sends nothing.
    void SetPaused(bool paused) { m_bPause.store(paused ? 1 : 0); }
    bool Paused() const { return m_bPause.load() != 0; }

private:
    static uint32_t Run(void* self);
    void Loop();

    CKeepAliveTarget* m_pTarget = nullptr;
    KeepAliveTiming m_Timing = kBinaryLinkKeepAlive;
    OS_EVENT_HANDLE m_hEvent = nullptr;  // set by Stop
    OS_THREAD_HANDLE m_hThread = nullptr;
    std::atomic<uint32_t> m_bPause{0};
};

// For tests only: the two polling periods in milliseconds of every keep-alive
// (0 restores the transport's own). The product never calls this, so its periods keep their values.
void SetKeepAlivePeriodsForTests(uint32_t connectedMs, uint32_t lostMs);

}  // namespace qvport
