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

    // The camera's registers (ReadRegister answers 0 for one never written) and
    // the writes and camera-parameter sets received, in order.
    std::map<uint32_t, uint32_t> registers;
    std::vector<std::pair<uint32_t, uint32_t>> registerWrites;
    std::vector<std::pair<uint32_t, uint32_t>> cameraParameters;  // Set Parameter: (n, value)
    // Debug code 3072: the reply text to each lens sub-command; a sub-command
    // without one is not answered.
    std::map<uint32_t, std::string> lensReplies;
    // ReadInfo: the bytes written at the first output (a word or a text), the
    // second word and the result, by camera information item; others fail.
    struct InfoAnswer {
        std::vector<uint8_t> first;
        uint32_t second = 0;
        int32_t result = 0;
    };
    std::map<uint32_t, InfoAnswer> info;
    static InfoAnswer Words(uint32_t first, uint32_t second, int32_t result = 0);
    // The camera comment block and the blocks written to it; the name written.
    std::vector<uint8_t> comment = std::vector<uint8_t>(256);
    std::vector<std::vector<uint8_t>> commentWrites;
    std::string writtenName;
    std::vector<std::pair<uint32_t, uint8_t>> flashOperations;  // (operation, first block byte)
    std::optional<uint32_t> latestFrameIndex, totalRecordedFrames;  // unanswered when empty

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
    static int32_t SetPortParameter(PO_HANDLE h, uint32_t id, uint32_t value);
    static int32_t ReadRegister(PO_HANDLE h, uint32_t reg, uint32_t* value);
    static int32_t WriteRegister(PO_HANDLE h, uint32_t reg, uint32_t value);
    static int32_t Debug(PO_HANDLE h, uint32_t code, uint32_t size, void* data);
    static int32_t ReadInfo(PO_HANDLE h, uint32_t item, uint32_t* value, uint32_t* value2);
    static int32_t ReadWriteCameraComment(PO_HANDLE h, uint32_t write, void* block);
    static int32_t WriteCameraName(PO_HANDLE h, char* name);
    static int32_t FlashOperation(PO_HANDLE h, uint32_t operation, void* block);
    static int32_t GetLatestFrameIndex(PO_HANDLE h, uint32_t* index);
    static int32_t GetTotRecFrames(PO_HANDLE h, uint32_t* frames);

    CXPort m_port;
    std::deque<ImageAnswer> m_images;
    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockFree;
    bool m_held = false;
};

}  // namespace qvtest
