// The port calls of acquisition control, in the test process: status word,
// trigger, start and stop of grabs, trigger position, data writes and reads,
// each with a scripted answer and logged. The lock, parameter reads and writes,
// registers, DAC writes and link reset are the fixture's FakePort's, so one lock is
// counted and one register log kept whichever binding calls them. Data writes
// are its own: a start request of the text-protocol cameras counts one
// request, not bytes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/xport.h"
#include "tests/support/fake_port.h"

namespace qvtest {

class AcquisitionPort {
public:
    explicit AcquisitionPort(FakePort& lockAndParameters);
    AcquisitionPort(const AcquisitionPort&) = delete;
    AcquisitionPort& operator=(const AcquisitionPort&) = delete;

    CXPort& Port() { return m_port; }

    // Answers. A result of 0 is success; the port's failure is 1.
    uint32_t status = 0;  // PoGetStatus
    int32_t statusResult = 0;
    int32_t triggerResult = 0, startResult = 0, stopResult = 0, openGrabResult = 0, closeGrabResult = 0,
            writeResult = 0, eraseResult = 0, readResult = 0;
    uint32_t stopFrames = 0;                     // PoStopGrab
    std::deque<uint32_t> latestIndexes;          // PoGetLatestFrameIndex, one per call; none left: the call fails
    uint32_t totalFrames = 0;                    // PoGetTotRecFrames
    uint32_t triggerFrame = 0, triggerTime = 0;  // PoGetTriggerPos
    uint32_t errorCode = 0;                      // PoGetErrorCode
    uint16_t trashBytes = 0;                     // PoGetBufferTrashSize
    std::array<uint8_t, 512> block{};            // what PoReadData fills the last read with
    uint32_t playbackFrames = 0;                 // PoPlayBackVideoStatus
    uint8_t playbackActive = 0, playbackSecond = 0;
    int32_t playbackResult = 0;

    // The log.
    std::vector<std::string> calls;
    std::vector<uint32_t> statusReaders;  // which reader each status read asked
    struct StartGrab {
        uint32_t addressLow, addressHigh, frames, preTrigger, segment;
    };
    std::vector<StartGrab> starts;
    struct DataWrite {
        int32_t writer;
        std::vector<uint8_t> bytes;  // the payload as the camera object handed it over
        uint32_t count;
    };
    std::vector<DataWrite> writes;
    std::vector<uint32_t> reads;  // sizes of PoReadData
    std::vector<std::array<int32_t, 3>> openGrabs;
    struct FlashOpen {
        uint32_t mode;
        bool withBuffer;
        uint32_t value3, value4;
    };
    std::vector<FlashOpen> flashOpens;
    struct FlashWrite {
        uint32_t block, size;
        bool withData;
    };
    std::vector<FlashWrite> flashWrites;

    size_t Count(const std::string& call) const;

private:
    CXPort m_port;
    FakePort& m_locks;
};

}  // namespace qvtest
