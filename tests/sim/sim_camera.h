// A simulated camera of the binary command protocol: identity, state,
// parameters, registers, memory, flash and recorded segments, answering command
// datagrams with answer datagrams. It knows nothing of sockets: tests put it
// behind an in-process command channel, and the network tests behind UDP.
//
// Misbehaviour is scripted per command code: silence, wrong sequence id or code
// echo, an error status, a short answer, the reboot flag, a late or a doubled
// answer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace qvsim {

using Datagram = std::vector<uint8_t>;

enum class Fault {
    Silence,        // no answer
    WrongSequence,  // the sequence id echo is off by `value` (1 when 0)
    WrongCode,      // the code echo is another code
    Status,         // the status byte is `value`, the data as usual
    ShortAnswer,    // the answer is cut to `value` bytes
    Rebooted,       // the reboot flag is set
    Late,           // the answer is held back and sent in front of the next one
    Duplicate,      // the answer is sent twice
};

struct FaultRule {
    Fault fault;
    uint8_t code = 0;  // the command it applies to; 0 = any
    uint32_t value = 0;
    int times = 1;  // how many matching commands it applies to
};

class CSimCamera {
public:
    static constexpr size_t kSlowLinkDatagramBytes = 1448;
    static constexpr size_t kStepProgramBytes = 4808;

    CSimCamera();

    // The answers to one command datagram, in the order the camera sends them.
    std::vector<Datagram> Answer(std::span<const uint8_t> command);

    void Script(const FaultRule& rule);
    // Forgets every scripted fault: a silent camera answers again.
    void ClearScript();
    // Replaces the whole script at once, so that no command falls between the
    // faults forgotten and the new ones.
    void Rescript(const std::vector<FaultRule>& rules);
    // Every command received so far, as received.
    std::vector<Datagram> Commands() const;

    // The byte the camera's memory holds where nothing was written.
    static uint8_t PatternByte(uint32_t type, uint64_t address);
    uint8_t MemoryByte(uint32_t type, uint64_t address) const;

    // ---- the camera's state; tests set it up and look at it ----
    std::array<uint8_t, 512> vendorInfo{};
    std::array<uint8_t, 128> fwInfo{};
    std::map<uint32_t, std::array<uint32_t, 2>> infoItems;  // item -> the two words of Get Info
    std::string name;                                       // information item 50, up to 256 bytes
    std::map<uint32_t, uint32_t> parameters;
    std::map<uint32_t, uint32_t> registers;
    uint16_t statusWord = 0;   // Get Status: u16 at +8
    uint16_t cameraState = 0;  // Get Status: u16 at +12
    uint32_t hardwareError = 0;
    uint32_t stoppedFrames = 0;
    std::array<uint32_t, 3> triggerWords{};  // Get Trigger Position: +8, +12, +16
    std::array<uint32_t, 5> clockWords{};    // Get Real Time Clock: +8 .. +24
    std::array<uint8_t, 4> temperatureBytes{};
    uint32_t playbackFrames = 0;
    std::array<uint8_t, 2> playbackBytes{};
    std::map<uint32_t, std::array<uint8_t, 1024>> brocTables;  // by item
    std::map<uint32_t, std::array<uint8_t, 1024>> segments;    // by number; bytes 4-7 hold the number
    std::array<uint8_t, 2048> flashAnswer{};                   // the block Flash Memory Operation answers with
    bool echoFlashBlock = true;                                // answer with the block received instead
    std::array<uint8_t, kStepProgramBytes> stepProgram{};
    uint32_t debugSignature = 0;  // the probe 0x700 answers "$ORV" and this at data bytes 17-20
    // The camera-side processing tables as last received (Set CBGHS Matrix, Set
    // CCMC, Set Lookup Table by quarter, Set TNK/DNR by selector).
    std::array<uint32_t, 9> cbghsWords{};
    std::array<uint8_t, 256> cbghsTone{};
    std::array<uint32_t, 9> ccmcWords{};
    uint32_t ccmcTemperature = 0;
    std::array<uint16_t, 4096> lookupTable{};
    uint32_t lookupFlags = 0;  // channel bits of the last quarter
    std::map<uint32_t, std::array<uint8_t, 15>> noiseTables;
    bool slowLink = false;  // answers never exceed the short datagram

    // What the camera tells discovery besides its identity record.
    uint32_t subnetMask = 0xFFFFFF00;
    uint32_t linkKind = 0;  // 4: the camera sits on a 10/100 link
    // The camera's type as discovery reports it; 0: its identity record's model
    // number plus one, as the cameras do.
    uint32_t discoveryType = 0;
    // The last address, mask and gateway sent to this camera's MAC address.
    uint32_t newAddress = 0, newMask = 0, gateway = 0;
    std::string comment;  // information item 200, up to 256 bytes
    std::array<uint8_t, 1280> adc{};
    std::array<uint8_t, 256> sensorRegisters{};
    std::vector<uint32_t> dacs;                                // the values of the last Set DAC
    std::vector<uint32_t> frameAddresses;                      // Get P Address List, by index
    std::map<uint32_t, std::array<uint8_t, 2048>> flashPages;  // by block
    uint32_t flashAreaSize = 0;                                // Open Flash memory answers with it
    // Wi-Fi: the scan record, the parameters (56 bytes and a word) and the last join block.
    std::array<uint8_t, 771> wifiScan{};
    std::array<uint8_t, 60> wifiParameters{};
    std::array<uint8_t, 65> wifiJoin{};
    bool wifiConnected = false;

    // Recording. Start Grab arms a recording (state 3, busy); the trigger
    // command or ExternalTrigger() triggers it (state 4); once its post-trigger
    // frames are recorded the camera is idle (state 1, not busy) with the
    // recording's first frame index (Get Trigger Position +12), the trigger
    // frame and time (+8, +16) and the frames recorded (long register 224) set.
    // Frames pass as the camera's status is read: framesPerStatus each read. Stop
    // Grab ends a recording where it stands. The memory keeps its patterned frames.
    struct Recording {
        uint32_t addressLow = 0, addressHigh = 0, frames = 0, preTrigger = 0, segment = 0;
        uint64_t recorded = 0;   // frames written since the start
        uint64_t atTrigger = 0;  // frames written when the trigger came
        bool armed = false, triggered = false;
    };
    Recording recording;
    std::atomic<uint32_t> framesPerStatus{8};  // may change while the camera answers
    uint32_t triggerTimeSteps = 0;             // the trigger time the camera reports, in clock steps
    // A trigger on the camera's trigger input.
    void ExternalTrigger();
    // The recording as it stands, taken under the camera's lock.
    Recording RecordingNow() const;
    // Live streaming: a grab opened with Read Live Image, until it is closed.
    bool liveStreaming = false;

private:
    // The recording's steps, under m_mutex.
    void TriggerRecording();
    void AdvanceRecording();
    void EndRecording();

    Datagram Build(std::span<const uint8_t> command);
    Datagram DiscoveryReply(std::span<const uint8_t> command) const;
    bool ForThisCamera(std::span<const uint8_t> command) const;
    void ApplyFaults(uint8_t code, Datagram& answer, std::vector<Datagram>& out);
    void WriteMemory(uint32_t type, uint64_t address, const uint8_t* data, size_t count);
    uint8_t ReadMemory(uint32_t type, uint64_t address) const;

    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_faults;
    std::deque<Datagram> m_held;
    std::vector<Datagram> m_commands;
    std::map<uint32_t, std::map<uint64_t, uint8_t>> m_written;  // type -> address -> byte
};

// Builders of hand-made records at the offsets the cameras use.
void PutLE16(std::span<uint8_t> bytes, size_t offset, uint16_t value);
void PutLE32(std::span<uint8_t> bytes, size_t offset, uint32_t value);

}  // namespace qvsim
