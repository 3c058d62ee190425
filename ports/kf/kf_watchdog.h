// The announcement thread of an open KF port, which is also its watchdog: it
// hands the port every announcement its own camera sends, and when the camera
// has announced nothing for a while it asks the camera for its state. After
// four unanswered polls in a row the camera counts as lost; the first answered
// poll brings it back.
//
// It owns the announcement socket and the thread, and ends by request: Stop
// raises the stop flag, which the thread sees within one wait (or when its
// current poll is over), and joins it; the socket is closed once, after the
// thread has ended.
//
// Every KF port of the process listens on the same announcement port and hears
// every camera; datagrams from any other sender than the port's own camera are
// not its news and change nothing, not even the silence timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ports/common/command_channel.h"
#include "ports/common/datagram_thread.h"

namespace qvport {

// What the watchdog asks of the port it serves. Called on the watchdog's thread.
class CKFWatchdogTarget {
public:
    virtual ~CKFWatchdogTarget() = default;
    // One datagram of the port's camera: the terminated text of `length`
    // characters, the sender, and the socket it came on.
    virtual void Announcement(const char* text, size_t length, uint32_t sender, int socketId) = 0;
    // Asks the camera for its state, past the lost test: true with the state when it answered.
    virtual bool PollState(uint8_t* state) = 0;
    // The fourth poll in a row went unanswered; the first answered one after that.
    virtual void CameraLost() = 0;
    virtual void CameraBack(uint8_t state) = 0;
};

class CKFWatchdog {
public:
    static constexpr uint32_t kSilenceMs = 10000;  // without an announcement this long, the state is polled
    static constexpr uint32_t kWaitMs = 100;       // the thread looks at the stop flag at least this often
    static constexpr int kLostAfterPolls = 4;      // unanswered polls in a row that make the camera lost
    static constexpr size_t kDatagramBytes = 2048;

    CKFWatchdog() = default;
    ~CKFWatchdog() { Stop(); }
    CKFWatchdog(const CKFWatchdog&) = delete;
    CKFWatchdog& operator=(const CKFWatchdog&) = delete;

    // Listens on `source` for the camera at `camera` and watches it for
    // `target`, the camera taken as connected. False when the thread cannot be
    // made: the source is closed then and nothing runs.
    bool Start(std::unique_ptr<CDatagramSource> source, uint32_t camera, CKFWatchdogTarget& target);
    // Ends the thread, waits for it and closes the socket; nothing when it does not run.
    void Stop();
    bool Running() const { return m_thread.Running(); }

private:
    void Loop();
    // One silence: polls and counts; `lost` is the watchdog's view of the camera.
    void Poll(bool& lost, int& unanswered);

    uint32_t m_nCamera = 0;
    CKFWatchdogTarget* m_pTarget = nullptr;
    CDatagramThread m_thread;
};

// For tests only: the silence before a poll and the thread's wait, in
// milliseconds (0 restores the product's). The product never calls this.
void SetKFWatchdogPeriodsForTests(uint32_t silenceMs, uint32_t waitMs);

}  // namespace qvport
