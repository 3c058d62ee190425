// A port plug-in inside the test process: the Po* entries a camera object's
// read-outs and operations use, bound to a real port binding (CXPort). It
// serves frames from a script of answers and results, holds a real lock whose
// balance it counts, and logs every call.
//
// The lock is a binary lock that any thread may take or release. Its wait is
// cut to lockWaitCapMs (a test-only setting) so that a lock held elsewhere
// times out quickly; it reports the time-out as a plug-in does, in the state.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/xport.h"
#include "tests/support/fake_flash.h"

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

    // Entries (by their Po* name) that answer 1 instead of doing their work.
    std::set<std::string> failing;

    // What the camera's register words, registers and tables received.
    struct DataWrite {
        int32_t which;               // 1: the first data writer, 0: the second
        std::vector<uint8_t> bytes;  // as written
        // The bytes as the u16 register words of the oldest cameras.
        std::vector<uint16_t> Words() const;
    };
    std::vector<DataWrite> dataWrites;
    struct RegisterWrite {
        uint32_t reg, value;
        friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
    };
    std::vector<RegisterWrite> registerWrites;                    // PoWriteRegister, in order
    std::map<uint32_t, uint32_t> registers;                       // PoReadRegister answers; writes update them
    std::vector<std::vector<uint32_t>> dacWrites;                 // PoWriteDACs: the values of each, count long
    std::vector<uint8_t> sensorRegs = std::vector<uint8_t>(256);  // PoReadWriteSensorRegs reads this
    std::vector<std::vector<uint8_t>> sensorRegWrites;
    std::vector<uint8_t> adcMemory;  // PoReadADCMemory answers from it; writes replace it
    std::vector<std::vector<uint8_t>> adcWrites;
    bool adcWritesLost = false;  // writes are taken but the memory keeps its table
    int adcReads = 0;
    struct FrameSize {
        uint32_t width, height;
    };
    std::vector<FrameSize> frameSizes;                               // PoSetFrameSize
    std::vector<uint16_t> gz58Writes;                                // PoWriteGZ58Register
    std::vector<std::pair<uint32_t, uint32_t>> portParameterWrites;  // PoSetPortParameter
    std::map<uint32_t, uint32_t> infoItems;                          // PoReadInfo: first output by item; others fail
    struct ClockWrite {
        uint32_t multiplier, divider;
    };
    std::vector<ClockWrite> clockWrites;             // PoWriteClockSpeed
    std::vector<std::vector<uint8_t>> timingBlocks;  // PoSendTiming: 40 bytes each
    std::array<uint32_t, 5> clockWords{};            // PoGetTime's five outputs
    int resets = 0;                                  // PoReset
    // PoReadInfo beyond a first word: the bytes written at the first output (a
    // text) and the second output, by item.
    std::map<uint32_t, std::vector<uint8_t>> infoTexts;
    std::map<uint32_t, uint32_t> infoSeconds;
    std::vector<uint32_t> infoReads;  // every PoReadInfo's item, in order, answered or not
    // PoDebug code 3072: the reply text to each lens sub-command; a sub-command
    // without one is not answered.
    std::map<uint32_t, std::string> lensReplies;
    // The camera comment block and the blocks written to it; the name written.
    std::vector<uint8_t> comment = std::vector<uint8_t>(256);
    std::vector<std::vector<uint8_t>> commentWrites;
    std::string writtenName;
    std::vector<std::pair<uint32_t, uint8_t>> flashOperations;      // (operation, first block byte)
    std::optional<uint32_t> latestFrameIndex, totalRecordedFrames;  // unanswered when empty

    // The camera's flash (PoOpen/Close/Read/WriteFlashMemory*, PoFlashOperation).
    FakeFlash flash;
    // PoReadRecordedSegments: the entries the camera holds (it writes no more
    // than it is asked for, and reports how many it holds); fails when listed
    // in `failing`.
    std::vector<std::array<uint8_t, 1024>> segments;
    std::vector<uint32_t> segmentRequests;  // the count each read asked for
    // PoGetStatus(0): the camera state over the status, and the data writes it saw.
    uint32_t statusWord = 0;
    // PoReadData: the bytes it answers with (zeros past them).
    std::vector<uint8_t> readData;
    // PoReadData of the text-protocol cameras: scripted answers, used in order
    // before `readData` (bytes written at the buffer's start, zeros past them,
    // unless the result is a failure, which writes nothing), and the request
    // record each read found at the head of its buffer, with its length.
    struct DataAnswer {
        std::vector<uint8_t> bytes{};
        int32_t result = 0;
    };
    void QueueData(DataAnswer answer) { m_data.push_back(std::move(answer)); }
    struct DataRequest {
        uint32_t mode, frame, flags, length;
        friend bool operator==(const DataRequest&, const DataRequest&) = default;
    };
    std::vector<DataRequest> dataRequests;
    // PoConfigureSteps: every step block sent (4808 bytes each), and the
    // program the camera answers a read-back request (block flags bit 16)
    // with, copied over the caller's block; none: the block stays as sent.
    std::vector<std::vector<uint8_t>> stepBlocks;
    std::optional<std::vector<uint8_t>> stepAnswer;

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
    static int32_t WriteData(PO_HANDLE h, int32_t which, void* data, uint32_t size);
    static int32_t WriteRegister(PO_HANDLE h, uint32_t reg, uint32_t value);
    static int32_t ReadRegister(PO_HANDLE h, uint32_t reg, uint32_t* value);
    static int32_t WriteDACs(PO_HANDLE h, uint32_t* values, uint32_t count);
    static int32_t ReadWriteSensorRegs(PO_HANDLE h, uint32_t direction, void* block, uint32_t size);
    static int32_t ReadADCMemory(PO_HANDLE h, void* buffer, uint32_t size);
    static int32_t WriteADCMemory(PO_HANDLE h, void* data, uint32_t size);
    static int32_t SetFrameSize(PO_HANDLE h, uint32_t width, uint32_t height);
    static int32_t WriteGZ58Register(PO_HANDLE h, uint16_t value);
    static int32_t SetPortParameter(PO_HANDLE h, uint32_t id, uint32_t value);
    static int32_t ReadInfo(PO_HANDLE h, uint32_t item, uint32_t* value, uint32_t* value2);
    static int32_t WriteClockSpeed(PO_HANDLE h, uint32_t multiplier, uint32_t divider, uint32_t* clock);
    static int32_t SendTiming(PO_HANDLE h, void* timing);
    static int32_t GetTime(PO_HANDLE h, uint32_t* value1, int32_t* value2, uint32_t* value3, int32_t* value4,
                           uint32_t* value5);
    static int32_t Reset(PO_HANDLE h);
    static int32_t ReadWriteEEPROM(PO_HANDLE h, uint32_t direction, void* block, uint32_t size);
    static int32_t OpenFlashMemory(PO_HANDLE h, uint32_t mode, void* buffer, uint32_t value3, uint32_t value4);
    static int32_t CloseFlashMemory(PO_HANDLE h);
    static int32_t ReadFlashMemoryBlocks(PO_HANDLE h, uint32_t block, uint32_t size, void* buffer);
    static int32_t WriteFlashMemoryBlocks(PO_HANDLE h, uint32_t block, uint32_t size, void* data);
    static int32_t FlashOperation(PO_HANDLE h, uint32_t operation, void* block);
    static int32_t ReadRecordedSegments(PO_HANDLE h, void* segments, uint32_t* count);
    static int32_t GetStatus(PO_HANDLE h, int32_t which, uint32_t* status);
    static int32_t ReadData(PO_HANDLE h, void* buffer, uint32_t size, int32_t reserved);
    static int32_t Debug(PO_HANDLE h, uint32_t code, uint32_t size, void* data);
    static int32_t ReadWriteCameraComment(PO_HANDLE h, uint32_t write, void* block);
    static int32_t WriteCameraName(PO_HANDLE h, char* name);
    static int32_t GetLatestFrameIndex(PO_HANDLE h, uint32_t* index);
    static int32_t GetTotRecFrames(PO_HANDLE h, uint32_t* frames);
    static int32_t ConfigureSteps(PO_HANDLE h, void* program);
    // Logs the call; true when the entry is scripted to fail.
    bool Fails(const char* entry);

    CXPort m_port;
    std::deque<ImageAnswer> m_images;
    std::deque<DataAnswer> m_data;
    mutable std::mutex m_lockMutex;
    std::condition_variable m_lockFree;
    bool m_held = false;
};

}  // namespace qvtest
