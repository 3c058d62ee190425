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
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/sim/sim_scene.h"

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
    Slow,           // the answer goes out `value` ms after the command came, the camera busy meanwhile
};

struct FaultRule {
    Fault fault;
    uint8_t code = 0;  // the command it applies to; 0 = any
    uint32_t value = 0;
    int times = 1;  // how many matching commands it applies to
};

// What happens to the image datagrams between the camera and the host. The
// camera marks the last datagram of each sending (an image, or the segments
// asked for again); then these apply, in the order scripted.
enum class StreamFault {
    Lose,        // the datagram of `segment` does not arrive
    Duplicate,   // it arrives twice
    Delay,       // it arrives `value` datagrams later (last, when fewer follow)
    WrongIndex,  // it carries the segment index `value` instead of its own
    NoLastMark,  // no datagram carries the last mark
    Corrupt,     // byte `value` of its data is changed
    StopAfter,   // the camera stops after `value` datagrams
    RandomLoss,  // each datagram is lost with a chance of `value` in a million
    Stranger,    // just before it, one with its segment word and other data comes from another address
    Cut,         // only its first `value` bytes arrive
    Tail,        // only its last `value` bytes arrive
    ShortData,   // only `value` bytes of its data arrive, then its last 8 bytes
};

struct StreamRule {
    StreamFault fault;
    uint32_t segment = 0;
    uint32_t value = 0;
    int sendings = 1;  // how many sendings it applies to
    int after = 0;     // sendings that go by before it applies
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
    // From now on the camera answers nothing at all, as one unplugged mid-run.
    void Silence();
    // Replaces the whole script at once, so that no command falls between the
    // faults forgotten and the new ones.
    void Rescript(const std::vector<FaultRule>& rules);
    // Every command received so far, as received.
    std::vector<Datagram> Commands() const;

    // The byte the camera's memory holds where nothing was written.
    static uint8_t PatternByte(uint32_t type, uint64_t address);
    uint8_t MemoryByte(uint32_t type, uint64_t address) const;

    // ---- images ----
    static constexpr uint32_t kImageMemory = 2;  // the memory type of the recordings
    static constexpr size_t kSegmentTrailer = 8;
    static constexpr uint32_t kLastMark = 0x80000000u;
    // An image the camera sends: a stretch of the recording memory, or a live
    // image (each live request gets the next one, all different). A memory read
    // marked single (request flag bit 0) sends the stretch the single read before
    // it asked for; the first, its own. With column checksums, every whole
    // 1280-byte block ends in the sums of its 20 columns.
    struct ImageFrame {
        bool live = false;
        uint32_t liveFrame = 0;
        uint64_t address = 0;
        uint32_t bytes = 0;
        bool checksums = false;
    };
    // One datagram of a sending: the segment whose data it carries, its segment
    // word as sent, and what the faults did to it.
    struct StreamDatagram {
        uint32_t segment = 0;
        uint32_t word = 0;
        int64_t corruptAt = -1;  // the data byte changed, if any
        bool stranger = false;   // sent from another address, with other data
        int64_t cutTo = -1;      // the bytes that arrive, when fewer than the datagram's
        int64_t tailOnly = -1;   // ... its last bytes that arrive, when fewer
        int64_t dataTo = -1;     // the data bytes that arrive before the last 8, when fewer than all
    };
    struct ImageSending {
        uint16_t port = 0;
        ImageFrame frame;
        uint32_t datagramBytes = 0;
        std::vector<StreamDatagram> datagrams;
    };
    void ScriptStream(const StreamRule& rule);
    void ClearStreamScript();
    // The sendings made since the last call, in order; whoever carries the
    // camera's datagrams sends them.
    std::vector<ImageSending> TakeSendings();
    // The bytes of one datagram of a sending into `out` (room for `datagramBytes`);
    // their number, fewer when the datagram was cut short.
    size_t FillDatagram(const ImageSending& sending, const StreamDatagram& datagram, uint8_t* out) const;
    // Lays bytes into the camera's memory of that type (kImageMemory: the
    // recordings) at a byte address; they replace the pattern there.
    void PutMemory(uint32_t type, uint64_t address, std::span<const uint8_t> bytes);
    // The bytes of an image as the camera holds it.
    uint8_t FrameByte(const ImageFrame& frame, uint64_t offset) const;
    std::vector<uint8_t> FrameBytes(const ImageFrame& frame) const;
    // The image of the last image request.
    ImageFrame LastFrame() const;
    // Every Set Segment index asked for, in order.
    std::vector<uint32_t> ResentSegments() const;

    // A test changes or reads the camera's state below, once the camera is
    // serving, through these: under the lock the camera answers under, so that
    // what the test sees or sets is never half of a command's work. (Before
    // the camera serves, and after it has stopped, the fields are the test's
    // alone.)
    template <class Changer>
    void Change(Changer&& change) {
        std::lock_guard lock(m_mutex);
        change(*this);
    }
    template <class Looker>
    auto Look(Looker&& look) const {
        std::lock_guard lock(m_mutex);
        return look(*this);
    }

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
    // Debug 3072: the reply text to each lens sub-command (3 the lens's limits, 4 its
    // position, 5 its name); a sub-command without one answers an empty text.
    std::map<uint32_t, std::string> lensReplies;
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
    // With flashByArea, the pages are kept per area, the area being the mode
    // word of the last open with its low (write) bit cleared, and an open for
    // reading answers the size the area was last written with.
    bool flashByArea = false;
    std::map<uint32_t, std::map<uint32_t, std::array<uint8_t, 2048>>> flashAreas;
    std::map<uint32_t, uint32_t> flashAreaSizes;
    // Wi-Fi: the scan record, the parameters (56 bytes and a word) and the last join block.
    std::array<uint8_t, 771> wifiScan{};
    std::array<uint8_t, 60> wifiParameters{};
    std::array<uint8_t, 65> wifiJoin{};
    bool wifiConnected = false;
    // Images: their size (0: the request's size hint) and what the answer says of
    // it, the datagram size (0:
    // camera parameter 70 when the host set it, else 1448, 1032 on the 10/100
    // link), whether they carry column checksums, and how many live images went out.
    uint32_t imageBytes = 0;
    int64_t sizeAnswer = -1;  // the size its answer gives, when not what it sends
    uint32_t imageDatagramBytes = 0;
    bool columnChecksums = false;
    uint32_t liveFrames = 0;
    // When not empty, the image every live request sends: these bytes, zeros
    // past them (a test that knows the samples of a live frame sets it).
    std::vector<uint8_t> liveImage;

    // Recording. Start Grab arms a recording (state 3, busy); the trigger
    // command or ExternalTrigger() triggers it (state 4); once its post-trigger
    // frames are recorded the camera is idle (state 1, not busy) with the
    // recording's first frame index (Get Trigger Position +12, and camera
    // parameter 42), the trigger frame and time (+8, +16) and the frames
    // recorded (long register 224) set.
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
    // A Start Grab that asks for no frames before the trigger records its burst
    // at once, as the calibration's recordings expect; otherwise it waits for
    // the trigger.
    bool triggerAtStart = false;

    // ---- the scene the sensor sees (sim_scene.h) ----
    // With a scene, each Start Grab records the scene at the level of the
    // exposure and gain parameters of that moment: the recording's frames lie
    // from its start address on, frameStride apart, and replace whatever the
    // memory held there until the next recording.
    void SetScene(const SimScene& scene);
    void ClearScene();
    struct SceneRecording {
        uint64_t address = 0;
        uint32_t frames = 0, exposureSteps = 0, gain = 0, level = 0;
    };
    // Every recording of the scene so far, in order.
    std::vector<SceneRecording> SceneRecordings() const;
    // The recording as it stands, taken under the camera's lock.
    Recording RecordingNow() const;
    // Live streaming: a grab opened with Read Live Image, until it is closed.
    bool liveStreaming = false;

    // ---- the recorder disk (sim_disk.cpp) ----
    // The disk and the storage area, into which the camera copies a window of the
    // disk for the host to read as memory of type kStorageMemory: sparse, by
    // byte address; bytes never written read 0.
    static constexpr uint32_t kStorageMemory = 0x20;
    static constexpr size_t kDiskPageBytes = 1024;  // copies move whole KiB
    void PutDisk(uint64_t address, std::span<const uint8_t> bytes);
    std::vector<uint8_t> DiskBytes(uint64_t address, size_t count) const;
    std::vector<uint8_t> StorageBytes(uint64_t offset, size_t count) const;
    // A copy: Open Flash memory with 0x5000 (from the disk) or 0x4000 (to the
    // disk) in the mode's low half, the window in KiB of the disk as the opened
    // size and the camera memory address in units of 2 KiB as the mode's high
    // half; then a Read (from) or Write (to) Flash memory of length 0 whose block
    // word is the copy's length in KiB. A copy from the disk fills the storage
    // area from its start and, with a memory address other than 0, camera
    // memory there; a copy to the disk takes camera memory at the address. The
    // data moves at once; the progress counter tells the host.
    struct DiskCopy {
        bool toDisk = false;
        uint32_t window = 0;        // KiB from the disk's origin
        uint64_t memAddress = 0;    // bytes
        uint32_t sizeArgument = 0;  // Open Flash memory's word at +20
        uint32_t units = 0;         // KiB
    };
    std::vector<DiskCopy> DiskCopies() const;
    // The progress counter (camera parameter 79) of the last copy: every read
    // advances it by ssdStep, up to the copy's length or ssdStallAt, whichever
    // is lower. Before any copy it answers as the other parameters do.
    uint32_t ssdStep = 0xFFFFFFFF;
    uint32_t ssdStallAt = 0xFFFFFFFF;
    // Debug 2048: data word 0 of 1 asks the disk's identify block, 5 the words of
    // the last transfer's trace.
    std::array<uint8_t, 1024> identifyBlock{};
    std::array<uint32_t, 11> ssdTraceWords{};
    // Pages of a flash area from firstPage on, as its reads deliver them.
    void PutFlashArea(uint32_t area, uint32_t firstPage, std::span<const uint8_t> bytes);

    // Current Conditions Calibration (0xD4): each block the camera took, in
    // the order it came, with the words around its 1536 data bytes.
    struct CurrentCalibrationBlock {
        uint32_t block = 0, blocks = 0, units = 0, gainFlag = 0;
        std::array<uint8_t, 1536> data{};
    };
    std::vector<CurrentCalibrationBlock> CurrentCalibrationBlocks() const;

private:
    // The scene's recording: its byte at a memory address, when the last
    // recording covers it (under m_mutex).
    bool SceneByte(uint64_t address, uint8_t& byte) const;
    // `count` bytes from `address` at once, when the recording covers them all.
    bool SceneBytes(uint64_t address, size_t count, uint8_t* out) const;
    // `count` bytes of frame `frame` of the last recording from `within` on.
    void SceneFrameBytes(uint64_t frame, uint64_t within, size_t count, uint8_t* out) const;
    void RecordScene();
    std::optional<SimScene> m_scene;
    std::vector<SceneRecording> m_sceneRecordings;
    // The bytes of the frame last asked for (every frame alike without noise),
    // made a part at a time as they are first read: a read's first datagram
    // goes out once its own bytes are made, as soon on a busy host as on an
    // idle one, not after a whole frame of samples. A part is kScenePartBytes.
    static constexpr uint64_t kScenePartBytes = 8192;
    mutable std::vector<uint8_t> m_sceneFrame;
    mutable std::vector<bool> m_scenePartMade;
    mutable int64_t m_sceneFrameIndex = -1;

    // The recording's steps, under m_mutex.
    void TriggerRecording();
    void AdvanceRecording();
    void EndRecording();

    Datagram Build(std::span<const uint8_t> command);
    Datagram DiscoveryReply(std::span<const uint8_t> command) const;
    bool ForThisCamera(std::span<const uint8_t> command) const;
    // The faults scripted for this command; the milliseconds its answer is held back.
    uint32_t ApplyFaults(uint8_t code, Datagram& answer, std::vector<Datagram>& out);
    void WriteMemory(uint32_t type, uint64_t address, const uint8_t* data, size_t count);
    uint8_t ReadMemory(uint32_t type, uint64_t address) const;
    // Image requests and Set Segment (sim_image_stream.cpp); called with the lock held.
    Datagram StartImage(std::span<const uint8_t> command, bool live);
    void TakeResendRequest(std::span<const uint8_t> command);
    void Send(const std::vector<uint32_t>& segments);
    uint8_t FrameByteLocked(const ImageFrame& frame, uint64_t offset) const;
    // The pages of the area opened last (or flashPages without areas).
    std::map<uint32_t, std::array<uint8_t, 2048>>& OpenFlashPages();

    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_faults;
    std::vector<CurrentCalibrationBlock> m_calibrationBlocks;
    std::deque<Datagram> m_held;
    std::vector<Datagram> m_commands;
    std::map<uint32_t, std::map<uint64_t, uint8_t>> m_written;  // type -> address -> byte
    // The image stream: the last image asked for and where it goes, the resend
    // indexes collected until the last command of a resend, what the network does.
    ImageSending m_stream;
    std::vector<uint32_t> m_resend;
    std::vector<uint32_t> m_resent;
    std::vector<StreamRule> m_streamRules;
    std::vector<ImageSending> m_sendings;
    // The address of the last single memory read: the frame the next one sends.
    bool m_singleReadSeen = false;
    uint64_t m_lastSingleAddress = 0;
    uint64_t m_random = 0x2545F4914F6CDD1Dull;  // of the random loss
    uint32_t m_openFlashMode = 0;               // mode word of the last Open Flash memory
    // The recorder disk, under m_mutex (sim_disk.cpp): pages by KiB index.
    using DiskPages = std::map<uint64_t, std::array<uint8_t, kDiskPageBytes>>;
    DiskPages m_disk, m_storage;
    DiskCopy m_openCopy;  // what the last Open Flash memory of a copy mode set up
    bool m_copyOpen = false;
    std::vector<DiskCopy> m_copies;
    uint32_t m_copyProgress = 0;
    // Each answers with the lock held; false when the command is not its own.
    bool OpenDiskCopy(std::span<const uint8_t> command, Datagram& answer);
    bool StartDiskCopy(std::span<const uint8_t> command, bool toDisk, Datagram& answer);
    uint32_t DiskProgress();
    bool DiskDebug(std::span<const uint8_t> command, Datagram& answer);
    uint8_t StorageByte(uint64_t offset) const;
};

// Builders of hand-made records at the offsets the cameras use, and readers of
// the words of a command (0 beyond its end).
void PutLE16(std::span<uint8_t> bytes, size_t offset, uint16_t value);
void PutLE32(std::span<uint8_t> bytes, size_t offset, uint32_t value);
uint16_t GetLE16(std::span<const uint8_t> bytes, size_t offset);
uint32_t GetLE32(std::span<const uint8_t> bytes, size_t offset);
// An answer of `size` bytes (zero) with the echo of a command's code and id.
Datagram AnswerHeader(std::span<const uint8_t> command, size_t size);

}  // namespace qvsim
