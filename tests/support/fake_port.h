// A port plug-in inside the test process: the Po* entries a camera object's
// read-outs and operations use, bound to a real port binding (CXPort). It
// serves frames from a script of answers and results, holds a real lock whose
// balance it counts, and logs every call.
//
// The lock is a binary lock that any thread may take or release. Its wait is
// cut to lockWaitCapMs (a test-only setting) so that a lock held elsewhere
// times out quickly; it reports the time-out as a plug-in does, in the state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/xport.h"

namespace qvtest {

class FakePort {
public:
    FakePort();
    ~FakePort() = default;
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    // The binding whose entries are this fake's.
    CXPort& Port() { return m_port; }

    // One answer of PoReadImage: bytes written at the buffer's start (at most the
    // size asked), the count it reports read, and its result.
    struct ImageAnswer {
        std::vector<uint8_t> bytes{};
        std::optional<uint32_t> reportedBytes{};  // default: the bytes written
        int32_t result = 0;
    };
    // Answers are used in order; with none left a read fails with result 1.
    void QueueImage(ImageAnswer answer) { m_images.push_back(std::move(answer)); }

    // What PoLock does instead of waiting: nothing (wait for the lock), report a
    // time-out without taking it, or fail as a plug-in without a port does.
    enum class LockScript : uint8_t { Wait, TimeOut, Fail };
    LockScript lockScript = LockScript::Wait;
    uint32_t lockWaitCapMs = 50;
    // Takes or releases the lock as another thread of the camera would.
    void HoldLockElsewhere();
    void ReleaseLockElsewhere();

    // Answers of PoGetPortParameter by id; other ids fail.
    std::map<uint32_t, uint32_t> parameters;

    // The log.
    struct ImageRead {
        uint32_t addressLow, addressHigh, third, size;
        int32_t mode;
        uint32_t timeout;
    };
    std::vector<ImageRead> reads;
    std::vector<std::string> calls;  // entry names, in order
    int locks = 0;                   // locks taken through PoLock
    int unlocks = 0;                 // releases through PoUnlock of a held lock
    int unheldUnlocks = 0;           // PoUnlock while the lock was free
    bool Held() const;

private:
    static FakePort& Of(PO_HANDLE h) { return *reinterpret_cast<FakePort*>(h); }
    static int32_t Lock(PO_HANDLE h, uint32_t milliseconds, uint32_t* state);
    static int32_t Unlock(PO_HANDLE h);
    static int32_t ReadImage(PO_HANDLE h, uint32_t addressLow, uint32_t addressHigh, uint32_t third, uint8_t* buffer,
                             uint32_t size, int32_t mode, uint32_t timeout, uint32_t* bytes);
    static int32_t GetPortParameter(PO_HANDLE h, QV_PARAM id, uint32_t* value);

    CXPort m_port;
    std::deque<ImageAnswer> m_images;
    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockFree;
    bool m_held = false;
};

}  // namespace qvtest
