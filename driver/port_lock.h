// The port's transaction lock held for one camera operation: taken when the
// guard is made, released when it goes, on every path. A lock that was not had
// (the wait ran out, or the plug-in could not be asked) is never released, and
// the operation must not go on: it answers QV_ERR_PORT, or what Outcome() tells
// it to. The wait is bounded; the plug-in keeps its own time-out. The plug-ins
// shipped here give the lock to this process's threads in the order they
// asked (CPortLock), so a thread waits for the transaction in progress and
// those asked for before its own, never for the later transactions of a
// thread that keeps taking the lock (QvAbort beside a download made in many
// calls).
//
// Order: the port lock is the last a camera operation takes, after the
// camera's settings lock (SettingsState::m_Lock) and the request queue's lock;
// nothing takes either of those while it holds the port.
#pragma once

#include <cstdint>

class CXPort;

class PortLock {
public:
    // The wait of every port transaction of the camera object.
    static constexpr uint32_t kWaitMs = 10000;

    enum class Outcome : uint8_t {
        Held,
        TimedOut,  // another thread kept the lock for the whole wait
        Failed,    // no port, or the plug-in could not take the lock
    };

    explicit PortLock(CXPort* port, uint32_t waitMs = kWaitMs);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    bool Held() const { return m_outcome == Outcome::Held; }
    Outcome Result() const { return m_outcome; }

    // Take the lock for a caller that releases it itself (CXPort::Unlock, and
    // only a lock that was had): Acquire says what came of the attempt, Take
    // only whether the lock was had.
    static Outcome Acquire(CXPort* port, uint32_t waitMs = kWaitMs);
    static bool Take(CXPort* port, uint32_t waitMs = kWaitMs);

private:
    CXPort* m_port;
    Outcome m_outcome;
};
