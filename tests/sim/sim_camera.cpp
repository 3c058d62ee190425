/*
 * Plays the camera's end of a datagram protocol: one command goes in, and the datagrams to send
 * back come out. Answer logs the command, has Build decode it, change the simulated state and make
 * the reply, then lets ApplyFaults alter, hold back, repeat, delay or drop that reply by script.
 * Memory reads are layered: a computed scene image first, then bytes written earlier, then a fixed
 * pattern. A recording advances by polling, not by a clock, and leaves its results in the
 * registers and parameters read afterwards. One mutex guards the state; the private helpers expect
 * it to be held, while the public entry points take it themselves.
 */
#include "tests/sim/sim_camera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace qvsim {
namespace {

// The camera's side of the protocol, at the offsets the host reads and writes.
// clang-format off
enum : uint8_t {
    kGetInfo = 0x02, kSetInfo = 0x03, kAttach = 0x04, kDetach = 0x05, kGetParameter = 0x06, kSetParameter = 0x07,
    kStartGrab = 0x0B, kStopGrab = 0x0C, kGetTriggerPosition = 0x0D, kGetStatus = 0x0E, kTrigger = 0x0F, kReset = 0x10,
    kGetHardwareError = 0x18, kSetCbghs = 0x19, kSetCcmc = 0x1B, kSetLookupTable = 0x1C, kSetNoiseTable = 0x1D, kReadVideo = 0x1E, kPlayback = 0x20, kPlaybackStatus = 0x21, kGetBroc = 0x22,
    kRealTimeClock = 0x23, kTemperature = 0x27, kGetInfoStructure = 0xC0, kFlashOperation = 0xC7, kDebug = 0xCA,
    kGetRegister = 0xCC, kSetRegister = 0xCD, kSaveConfiguration = 0xCF, kRecordingSegment = 0xD0,
    kFirmwareInfo = 0xD2, kPivTiming = 0xD3, kCurrentCalibration = 0xD4, kReadRaw = 0xD5, kWriteRaw = 0xD6,
    kPllPhase = 0xD7, kSteps = 0xD8,
    kEnumerate = 0x01, kReadLiveImage = 0x09, kOpenFlash = 0x13, kWriteFlash = 0x14, kReadFlash = 0x15,
    kCloseFlash = 0x16, kSetIpAddress = 0x17, kAddressList = 0x1A, kSetGateway = 0x1F, kWiFiScan = 0x24,
    kWiFiJoin = 0x25, kWiFiDisconnect = 0x26, kWiFiParameters = 0x28, kSetInfoStructure = 0xC1, kSetDac = 0xC2,
    kGetAdc = 0xC3, kSetAdc = 0xC4, kGetSensorRegisters = 0xC5, kSetSensorRegisters = 0xC6, kFlushSensor = 0xCB,
    kReadMemory = 0x0A, kSetSegment = 0xC8,
};
// clang-format on
constexpr uint8_t kStatusOutOfRange = 4;
constexpr uint8_t kStatusUnsupported = 2;
// Flag bits in the command's byte 2. A transfer too big for one datagram on the slow link is sent
// as two commands that repeat the same address and full length and differ in these bits, so each
// handler works out its own part.
constexpr uint8_t kSplitFirst = 0x10, kSplitSecond = 0x20;
constexpr uint8_t kRebootedFlag = 0x02;
// These two info items carry a text field of kNameBytes; the other items carry a pair of 32-bit
// words.
constexpr uint32_t kNameItem = 50;
constexpr uint32_t kCommentItem = 200;

// Where the camera finds and puts things (byte offsets in a datagram, header
// included). These are the camera's own names, not the host's: a wrong offset
// in the host code must not hide behind the same wrong offset here.
constexpr size_t kAtStatus = 0, kAtAnswerFlags = 1, kAtFlags = 2, kAtCode = 3, kAtLength = 4, kAtSeqId = 6;
constexpr size_t kHeaderSize = 8;
constexpr size_t kAtItem = 8;                            // Get Info, Set Info
constexpr size_t kAtItemValue = 12, kAtItemValue2 = 16;  // Set Info; a text from +12
// The Get Info answer does not repeat the item number, so its value starts at +8, four bytes
// earlier than in a Set Info command.
constexpr size_t kAtItemAnswer = 8, kAtItemAnswer2 = 12;
constexpr size_t kNameBytes = 256;
constexpr size_t kAtParameter = 8, kAtParameterValue = 12;  // Get and Set Parameter, Get and Set Register
constexpr uint32_t kSsdProgressParameter = 79;              // the recorder disk's copy progress
constexpr size_t kAtAnswerWord = 8;                         // the first word of most answers
constexpr size_t kAtStatusWord = 8, kAtCameraState = 12;    // Get Status answer
constexpr size_t kAtPlaybackFrames = 32, kAtPlaybackBytes = 36, kPlaybackAnswerSize = 40;
constexpr size_t kBrocBytes = 1024;
constexpr size_t kVendorInfoBytes = 512, kFwInfoBytes = 128;
constexpr size_t kAtFlashBlock = 12, kFlashBlockBytes = 2048;
// The 12 bytes before the block plus one full block: 12 + 2048 = 2060.
constexpr size_t kFlashAnswerLargest = 2060;
constexpr uint32_t kDebugProbe = 0x700, kDebugEarlyAnswer = 0x600;
constexpr size_t kAtDebugOperation = 8, kAtDebugData = 20, kAtDebugAnswer = 16, kAtDebugEarlyAnswer = 8;
constexpr size_t kDebugAnswerSize = 1040;
constexpr uint32_t kDebugLens = 3072;     // the lens sub-command in the data's first word, the reply text answers
constexpr size_t kAtProbeSignature = 17;  // in the probe's answer data
constexpr size_t kAtSegmentRecord = 12, kAtSegmentNumber = 16, kSegmentBytes = 1024;
constexpr size_t kAtMemoryType = 8, kAtMemoryLow = 12, kAtMemoryHigh = 16, kAtMemoryLength = 20, kAtMemoryData = 24;
constexpr uint32_t kMemoryChunkLargest = 2048;
constexpr uint32_t kSlowReadFirst = 1440;                           // a read's first part on the 10/100 link
constexpr uint32_t kSlowWriteFirst = 1024;                          // a write's first part
constexpr size_t kAtProgram = 8, kAtStepFlags = 12, kAtSteps = 16;  // SSD Steps Configuration
constexpr size_t kProgramWords = 8;                                 // magic and flag word
constexpr size_t kStepBytes = 80;
constexpr size_t kStepsInChunk = 20, kStepsInHalf = 10, kStepsInProgram = 60;
constexpr uint32_t kStepFirstMask = 0xFF;      // flag bits 0-7: the chunk's first step
constexpr uint32_t kStepCountValid = 0x20000;  // the command carries steps
// Two bits, 23 and 24. The step handler compares against the whole mask, so one of them alone is
// not a reset.
constexpr uint32_t kStepReset = 0x1800000;     // the recorder's program reset
constexpr size_t kAtTableWords = 8;            // Set CBGHS Matrix, Set CCMC: nine words
constexpr size_t kAtCbghsTone = 44, kCbghsToneBytes = 256;
constexpr size_t kAtCcmcTemperature = 44;
constexpr size_t kAtLutFirst = 8, kAtLutCount = 12, kAtLutEntries = 16;  // Set Lookup Table
// The index field is 13 bits wide and reaches 8191, twice the table's 4096 entries, so an index
// still has to be wrapped after masking.
constexpr uint32_t kLutIndexMask = 0x1FFF, kLutSize = 4096;
constexpr size_t kAtNoiseSelector = 8, kAtNoiseWeights = 12, kNoiseWeightBytes = 15;  // Set TNK/DNR

// Discovery: the reply's fields.
constexpr size_t kAtType = 8, kAtColor = 12, kAtSerial = 16, kAtFirmware = 20, kAtHwVersion = 24, kAtSubModel = 30,
                 kAtHwRevision = 32, kAtMacHigh = 36, kAtMacLow = 40, kAtMask = 48, kAtLinkKind = 52;
constexpr size_t kDiscoveryReplySize = 56;
// The identity record's fields the camera tells discovery.
constexpr size_t kViSerial = 8, kViColor = 12, kViHwRevision = 18, kViModel = 20, kViFirmware = 212, kViHwVersion = 214,
                 kViMacLow = 216, kViMacHigh = 220, kViSubModel = 408;
// Set IP Address and Set Gateway: the new values, then the MAC they are meant for.
constexpr size_t kAtNewAddress = 8, kAtNewMask = 12, kAtForMacLow = 16, kAtForMacHigh = 20;
// Flash pages.
constexpr size_t kAtFlashSize = 12, kAtFlashLength = 8, kAtFlashIndex = 12, kAtFlashData = 16;
constexpr size_t kAtFlashAnswer = 8;
constexpr size_t kFlashPageSize = 2048;
constexpr uint32_t kFlashFirstPart = 1440;  // of a page read on the 10/100 link
constexpr uint32_t kFlashWriteHalf = 1024;  // of a page write on the 10/100 link

// Open Flash memory: the halves of the mode word, whose low bit says the area is written.
constexpr size_t kAtFlashModeLow = 8, kAtFlashModeHigh = 16;
// Cleared from the mode word to get the area number, so that opening an area to write and opening
// it to read lead to the same pages.
constexpr uint32_t kFlashWriteMode = 1;
// ADC, DACs, sensor registers: a length, then the data; answers carry the data at +12.
constexpr size_t kAtBlockLength = 8, kAtBlockData = 12, kAtDacValues = 16;
constexpr size_t kIdentityAt = 8;
constexpr size_t kAtListFirst = 8, kAtListCount = 12, kAtListAnswer = 8;
constexpr size_t kListLargest = 512;
constexpr size_t kAtGrabAnswer = 12;
constexpr size_t kAtImageRequestKind = 8;  // u16: 0 in an image request, the grab mode otherwise
constexpr size_t kAtLiveMode = 8;          // Read Live Image as grab open and close
constexpr uint32_t kLiveOpen = 4, kLiveClose = 8;
constexpr size_t kAtGrabAddressLow = 8, kAtGrabAddressHigh = 12, kAtGrabFrames = 16, kAtGrabPreTrigger = 20,
                 kAtGrabSegment = 24;  // Start Grab
constexpr uint16_t kStatusBusy = 0x1;
constexpr uint16_t kStateIdle = 1, kStateRecording = 3, kStateTriggered = 4;
constexpr uint32_t kRecordedFramesRegister = 224;               // the frames of the last recording
constexpr uint32_t kFirstFrameParameter = 42;                   // the last recording's first frame index
constexpr uint32_t kGainParameter = 0, kExposureParameter = 1;  // the gain level and the exposure in clock steps
// Wi-Fi answers.
// Current Conditions Calibration: block index, units, gain flag, the data, the block count.
constexpr size_t kAtCalibBlock = 8, kAtCalibUnits = 12, kAtCalibGainFlag = 16, kAtCalibData = 20,
                 kCalibDataBytes = 1536, kAtCalibBlockCount = kAtCalibData + kCalibDataBytes;
constexpr size_t kAtWiFiData = 8, kAtWiFiWord = 64, kWiFiParamsAnswerSize = 68;
constexpr size_t kWiFiParamsBytes = 56;

// Reads a little-endian word and gives 0 when it would run past the end. The command handlers lean
// on this: a field that a short command lacks counts as 0 instead of being an out-of-bounds read.
// The top byte is widened to unsigned first, as shifting it by 24 as an int could reach the sign
// bit.
uint32_t Get32(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (uint32_t{bytes[offset + 3]} << 24);
}

// Starts an answer of the given total size, header included. Code and sequence id are echoed so
// the host can match it to its command, and everything else is zero, which makes status 0 the
// default and pads any field a handler leaves unset. The size must be at least kHeaderSize and fit
// 16 bits; 520 bytes, for example, is stored as 08 02.
Datagram Header(std::span<const uint8_t> command, size_t size) {
    Datagram answer(size, 0);
    answer[kAtCode] = command[kAtCode];
    answer[kAtLength] = static_cast<uint8_t>(size);
    answer[kAtLength + 1] = static_cast<uint8_t>(size >> 8);
    answer[kAtSeqId] = command[kAtSeqId];
    answer[kAtSeqId + 1] = command[kAtSeqId + 1];
    return answer;
}

}  // namespace

// Unlike the readers, the two writers check no bounds: the caller must have sized the buffer for
// offset plus 2 or 4 bytes.
void PutLE16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetLE16(std::span<const uint8_t> bytes, size_t offset) {
    return offset + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)) : 0;
}

uint32_t GetLE32(std::span<const uint8_t> bytes, size_t offset) { return Get32(bytes, offset); }

Datagram AnswerHeader(std::span<const uint8_t> command, size_t size) { return Header(command, size); }

CSimCamera::CSimCamera() {
    // A plausible camera: a tagged identity record and a firmware block marked present.
    PutLE16(vendorInfo, 0, 512);
    // Five bytes, so the tag's terminating zero is stored along with its four letters.
    memcpy(&vendorInfo[2], "VINF", 5);
    PutLE32(fwInfo, 0, 1);
    stepProgram.fill(0);
}

// Gives memory that was not written a content that can be computed again from type and address
// alone. The address >> 9 term is what tells blocks apart: address * 31 repeats every 256 bytes in
// its low byte, so without it addresses 0 and 512 would both give 0 for type 0; with it they give
// 0 and 1.
uint8_t CSimCamera::PatternByte(uint32_t type, uint64_t address) {
    return static_cast<uint8_t>(address * 31 + (address >> 9) + type * 7);
}

// The locked way in to ReadMemory, which takes no lock itself because Build calls it with the
// mutex already held.
uint8_t CSimCamera::MemoryByte(uint32_t type, uint64_t address) const {
    std::lock_guard lock(m_mutex);
    return ReadMemory(type, address);
}

// The order of the three sources decides what is seen: within the last recorded scene the image
// hides bytes written to the same image memory addresses, and the pattern shows through wherever
// neither has a byte. The mutex must be held.
uint8_t CSimCamera::ReadMemory(uint32_t type, uint64_t address) const {
    if (uint8_t byte = 0; type == kImageMemory && SceneByte(address, byte)) return byte;
    const auto memory = m_written.find(type);
    if (memory != m_written.end()) {
        const auto byte = memory->second.find(address);
        if (byte != memory->second.end()) return byte->second;
    }
    return PatternByte(type, address);
}

// Stores byte by byte in a sparse map for each memory type, so writes may overlap or leave gaps;
// the latest write to an address wins. The mutex must be held.
void CSimCamera::WriteMemory(uint32_t type, uint64_t address, const uint8_t* data, size_t count) {
    auto& memory = m_written[type];
    for (size_t i = 0; i < count; ++i) memory[address + i] = data[i];
}

void CSimCamera::PutMemory(uint32_t type, uint64_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    WriteMemory(type, address, bytes.data(), bytes.size());
}

void CSimCamera::SetScene(const SimScene& scene) {
    std::lock_guard lock(m_mutex);
    m_scene = scene;
    // No frame has index -1, so the next read rebuilds the cached frame from the new scene.
    // Recordings already listed stay, with the level they were taken at.
    m_sceneFrameIndex = -1;
}

void CSimCamera::ClearScene() {
    std::lock_guard lock(m_mutex);
    m_scene.reset();
    m_sceneRecordings.clear();
    m_sceneFrameIndex = -1;
}

std::vector<CSimCamera::SceneRecording> CSimCamera::SceneRecordings() const {
    std::lock_guard lock(m_mutex);
    return m_sceneRecordings;
}

// Start Grab calls this after it has filled in the recording, whose address and frame count are
// copied here. Level is computed once from the exposure and gain in force at that moment, so
// changing those parameters later does not alter images already taken. Without a scene nothing is
// listed.
void CSimCamera::RecordScene() {
    if (!m_scene) return;
    const uint32_t exposure = parameters[kExposureParameter], gain = parameters[kGainParameter];
    m_sceneRecordings.push_back({.address = uint64_t{recording.addressHigh} << 32 | recording.addressLow,
                                 .frames = recording.frames,
                                 .exposureSteps = exposure,
                                 .gain = gain,
                                 .level = m_scene->Level(exposure, gain)});
    // The new recording may have another level, so a frame cached for the previous one must not be
    // reused.
    m_sceneFrameIndex = -1;
}

// Copies part of one frame out of a one-frame cache, computing just the parts the range touches.
// The range must lie within the frame, which SceneBytes ensures by cutting at frame borders. The
// cache changes although the method is const, so the mutex must be held here as well.
void CSimCamera::SceneFrameBytes(uint64_t frame, uint64_t within, size_t count, uint8_t* out) const {
    // Without noise every frame is the same: one copy serves them all.
    const int64_t index = m_scene->noise != 0 ? static_cast<int64_t>(frame) : 0;
    const uint64_t stride = m_scene->Stride();
    if (index != m_sceneFrameIndex) {
        // A change of frame index throws away the whole cached frame. The number of part flags is
        // rounded up so that a shorter last part gets one too.
        m_sceneFrame.assign(stride, 0);
        m_scenePartMade.assign((stride + kScenePartBytes - 1) / kScenePartBytes, false);
        m_sceneFrameIndex = index;
    }
    // Starts at the part that contains the first byte wanted and runs through the last part that
    // begins before the end of the range.
    for (uint64_t part = within / kScenePartBytes; part * kScenePartBytes < within + count; ++part) {
        if (m_scenePartMade[part]) continue;
        const uint64_t from = part * kScenePartBytes;
        // The last part is cut at the frame's end, so nothing is written past the buffer of stride
        // bytes.
        const size_t n = static_cast<size_t>(std::min(kScenePartBytes, stride - from));
        m_scene->FrameRange(m_sceneRecordings.back().level, static_cast<uint32_t>(index), from, n, &m_sceneFrame[from]);
        m_scenePartMade[part] = true;
    }
    memcpy(out, m_sceneFrame.data() + within, count);
}

// Fills the output from the latest recording, or returns false and writes nothing when the range
// is not wholly inside it; ReadMemory then falls back to written bytes or the pattern. Earlier
// recordings in the list are not searched.
bool CSimCamera::SceneBytes(uint64_t address, size_t count, uint8_t* out) const {
    if (!m_scene || m_sceneRecordings.empty()) return false;
    const SceneRecording& last = m_sceneRecordings.back();
    const uint64_t stride = m_scene->Stride();
    if (address < last.address || stride == 0) return false;
    const uint64_t offset = address - last.address;
    // Rounds up to the number of frames the range reaches into. With a stride of 100, offset 150
    // and count 60, (150 + 60 + 99) / 100 = 3, so three frames must have been recorded.
    if ((offset + count + stride - 1) / stride > last.frames) return false;
    // Cuts the range at frame borders. With the same numbers the first pass takes 50 bytes from
    // position 50 of frame 1 and the second takes 10 bytes from the start of frame 2.
    for (size_t done = 0; done < count;) {
        const uint64_t at = offset + done, within = at % stride;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, stride - within));
        SceneFrameBytes(at / stride, within, n, out + done);
        done += n;
    }
    return true;
}

bool CSimCamera::SceneByte(uint64_t address, uint8_t& byte) const { return SceneBytes(address, 1, &byte); }

// Replaces the whole script, so rules set earlier are gone. The count still drops by one for each
// match, but from a start so high that it does not run out in practice.
void CSimCamera::Silence() { Rescript({{.fault = Fault::Silence, .times = std::numeric_limits<int>::max()}}); }

void CSimCamera::Script(const FaultRule& rule) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(rule);
}

void CSimCamera::ClearScript() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Swaps the script under one lock, so a command served meanwhile meets either the old rules or the
// new ones. Calling ClearScript and then Script would leave a gap with no rules between them.
void CSimCamera::Rescript(const std::vector<FaultRule>& rules) {
    std::lock_guard lock(m_mutex);
    m_faults = rules;
}

// Builds the reply from the identity record, so a record rewritten through Set Info Structure
// shows up in the next discovery. The 16-bit fields of the record are widened to 32-bit words,
// except the sub-model, which stays two bytes.
Datagram CSimCamera::DiscoveryReply(std::span<const uint8_t> command) const {
    Datagram answer = Header(command, kDiscoveryReplySize);
    const uint32_t modelNumber = vendorInfo[kViModel] | (vendorInfo[kViModel + 1] << 8);
    // A nonzero discoveryType overrides the type; otherwise it is the record's model number plus
    // one, so model 5 is announced as type 6.
    PutLE32(answer, kAtType, discoveryType != 0 ? discoveryType : modelNumber + 1);
    PutLE32(answer, kAtColor, vendorInfo[kViColor] != 0 ? 1 : 0);
    PutLE32(answer, kAtSerial, Get32(vendorInfo, kViSerial));
    PutLE32(answer, kAtFirmware, vendorInfo[kViFirmware] | (vendorInfo[kViFirmware + 1] << 8));
    PutLE32(answer, kAtHwVersion, vendorInfo[kViHwVersion] | (vendorInfo[kViHwVersion + 1] << 8));
    answer[kAtSubModel] = vendorInfo[kViSubModel];
    answer[kAtSubModel + 1] = vendorInfo[kViSubModel + 1];
    PutLE32(answer, kAtHwRevision, vendorInfo[kViHwRevision] | (vendorInfo[kViHwRevision + 1] << 8));
    PutLE32(answer, kAtMacHigh, Get32(vendorInfo, kViMacHigh));
    PutLE32(answer, kAtMacLow, Get32(vendorInfo, kViMacLow));
    PutLE32(answer, kAtMask, subnetMask);
    PutLE32(answer, kAtLinkKind, linkKind);
    return answer;
}

// An address command carries the MAC it is meant for, and both halves must match the identity
// record. A field missing from a short command reads as 0, so it matches just a record that has 0
// there.
bool CSimCamera::ForThisCamera(std::span<const uint8_t> command) const {
    return Get32(command, kAtForMacLow) == Get32(vendorInfo, kViMacLow) &&
           Get32(command, kAtForMacHigh) == Get32(vendorInfo, kViMacHigh);
}

std::vector<CSimCamera::CurrentCalibrationBlock> CSimCamera::CurrentCalibrationBlocks() const {
    std::lock_guard lock(m_mutex);
    return m_calibrationBlocks;
}

std::vector<Datagram> CSimCamera::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// Returns the datagrams to send, in order; an empty list means the camera stays quiet. The mutex
// is taken in separate steps because Build locks for itself, and it is free again during a Slow
// fault's sleep, so other threads can still use the camera's methods then.
std::vector<Datagram> CSimCamera::Answer(std::span<const uint8_t> command) {
    std::vector<Datagram> out;
    if (command.size() < kHeaderSize) return out;  // not a command: a camera ignores it
    Datagram answer;
    {
        // Logged before the answer is built, so Commands also lists commands that are refused,
        // ignored or hit by a fault.
        std::lock_guard lock(m_mutex);
        m_commands.emplace_back(command.begin(), command.end());
    }
    answer = Build(command);
    uint32_t delayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        // Leaves before the held answers and the script are touched: a command that gets no answer
        // uses up no fault rule and releases no late answer.
        if (answer.empty()) return out;  // not meant for this camera: it keeps quiet
        // Cuts the datagram but leaves the length field as Header wrote it, so the header still
        // states the full size.
        if (slowLink && answer.size() > kSlowLinkDatagramBytes) answer.resize(kSlowLinkDatagramBytes);
        // Late answers go out ahead of the current one. This has to come before ApplyFaults, which
        // may add the current answer to the same queue; the other way round, that answer would
        // leave at once and not be late.
        while (!m_held.empty()) {
            out.push_back(std::move(m_held.front()));
            m_held.pop_front();
        }
        delayMs = ApplyFaults(command[kAtCode], answer, out);
    }
    // A slow camera answers nothing else meanwhile: whoever serves it waits here.
    if (delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return out;
}

// Applies each rule that matches the command, in script order, so several faults can hit one
// answer, and returns the delay in milliseconds. What is left to send then follows a fixed
// precedence: silence beats late, and late beats duplicate. The mutex must be held.
uint32_t CSimCamera::ApplyFaults(uint8_t code, Datagram& answer, std::vector<Datagram>& out) {
    bool silent = false, late = false, twice = false;
    uint32_t delayMs = 0;
    for (auto& rule : m_faults) {
        // A rule with code 0 matches every command. Used-up rules stay in the list with a count of
        // 0 and are passed over here.
        if (rule.times <= 0 || (rule.code != 0 && rule.code != code)) continue;
        // Each match costs one use, even when another rule in the same pass silences the answer
        // and hides the effect.
        --rule.times;
        switch (rule.fault) {
        case Fault::Silence: silent = true; break;
        case Fault::WrongSequence: {
            // A value of 0 means a shift of one. The sum is cut to 16 bits, so id 0xFFFF shifted
            // by one becomes 0.
            const uint16_t id =
                static_cast<uint16_t>((answer[kAtSeqId] | (answer[kAtSeqId + 1] << 8)) + (rule.value ? rule.value : 1));
            answer[kAtSeqId] = static_cast<uint8_t>(id);
            answer[kAtSeqId + 1] = static_cast<uint8_t>(id >> 8);
            break;
        }
        // Flipping one bit ensures the code differs from the command's; 0x06, for example, comes
        // back as 0x46.
        case Fault::WrongCode: answer[kAtCode] = static_cast<uint8_t>(answer[kAtCode] ^ 0x40); break;
        case Fault::Status: answer[kAtStatus] = static_cast<uint8_t>(rule.value); break;
        // Can shorten but not lengthen: a value above the answer's size leaves it whole.
        case Fault::ShortAnswer: answer.resize(std::min<size_t>(answer.size(), rule.value)); break;
        case Fault::Rebooted: answer[kAtAnswerFlags] |= kRebootedFlag; break;
        case Fault::Late: late = true; break;
        case Fault::Duplicate: twice = true; break;
        case Fault::Slow: delayMs += rule.value; break;
        }
    }
    // A silent answer causes no wait either; any delay summed up from Slow rules is dropped, and
    // the same holds for a late answer below.
    if (silent) return 0;
    if (late) {
        m_held.push_back(std::move(answer));
        return 0;
    }
    // The copy has to be made before the move on the next line, which gives up the answer's
    // contents.
    if (twice) out.push_back(answer);
    out.push_back(std::move(answer));
    return delayMs;
}

// Turns one command into its answer and applies its effect on the simulated state, all under one
// lock. An empty result means no reply at all, which differs from an answer with an error status.
// The command must hold at least a full header, which Answer checks; fields beyond its end read as
// 0 through Get32, and handlers that copy blocks check the size first.
Datagram CSimCamera::Build(std::span<const uint8_t> command) {
    std::lock_guard lock(m_mutex);
    const uint8_t code = command[kAtCode];
    const uint8_t flags = command[kAtFlags];
    switch (code) {
    case kGetInfo: {
        const uint32_t item = Get32(command, kAtItem);
        if (item == kNameItem || item == kCommentItem) {
            const std::string& text = item == kNameItem ? name : comment;
            Datagram answer = Header(command, kAtItemAnswer + kNameBytes);
            // A text longer than 256 bytes is cut with no terminator; a shorter one is padded by
            // the zeros Header put there.
            memcpy(&answer[kAtItemAnswer], text.data(), std::min(text.size(), kNameBytes));
            return answer;
        }
        Datagram answer = Header(command, kAtItemAnswer2 + 4);
        // An item that was not set answers two zeros, and the count check keeps the query from
        // adding it to the map.
        const auto words = infoItems.count(item) ? infoItems[item] : std::array<uint32_t, 2>{};
        PutLE32(answer, kAtItemAnswer, words[0]);
        PutLE32(answer, kAtItemAnswer2, words[1]);
        return answer;
    }
    case kSetInfo:
        // The text form needs the full 256-byte field. A shorter command goes to the branch below
        // and is stored as two words, even for the name and comment items.
        if (command.size() >= kAtItemValue + kNameBytes &&
            (Get32(command, kAtItem) == kNameItem || Get32(command, kAtItem) == kCommentItem)) {
            // A field filled to its last byte has no terminator, so the length search stops at 256
            // characters.
            const char* text = reinterpret_cast<const char*>(&command[kAtItemValue]);
            (Get32(command, kAtItem) == kNameItem ? name : comment).assign(text, strnlen(text, kNameBytes));
        } else {
            infoItems[Get32(command, kAtItem)] = {Get32(command, kAtItemValue), Get32(command, kAtItemValue2)};
        }
        return Header(command, kHeaderSize);
    case kGetParameter: {
        Datagram answer = Header(command, kAtAnswerWord + 4);
        const uint32_t parameter = Get32(command, kAtParameter);
        // The copy progress comes from the simulated disk, so a value stored under this parameter
        // number by Set Parameter does not show here.
        PutLE32(answer, kAtAnswerWord, parameter == kSsdProgressParameter ? DiskProgress() : parameters[parameter]);
        return answer;
    }
    case kSetParameter:
        parameters[Get32(command, kAtParameter)] = Get32(command, kAtParameterValue);
        return Header(command, kHeaderSize);
    case kStartGrab:
        // A new grab discards the previous recording's counters. A command too short for the grab
        // fields still arms the camera, with the reset values.
        recording = {};
        if (command.size() >= kAtGrabSegment + 4) {
            recording.addressLow = Get32(command, kAtGrabAddressLow);
            recording.addressHigh = Get32(command, kAtGrabAddressHigh);
            recording.frames = Get32(command, kAtGrabFrames);
            recording.preTrigger = Get32(command, kAtGrabPreTrigger);
            recording.segment = Get32(command, kAtGrabSegment);
        }
        recording.armed = true;
        statusWord |= kStatusBusy;
        cameraState = kStateRecording;
        // Has to follow the assignments above, since it copies the recording's address and frame
        // count.
        RecordScene();
        // The immediate trigger applies only without pre-trigger frames, and it must come after
        // armed is set, because TriggerRecording ignores an unarmed camera.
        if (triggerAtStart && recording.preTrigger == 0) TriggerRecording();
        return Header(command, kHeaderSize);
    case kTrigger: TriggerRecording(); return Header(command, kHeaderSize);
    case kStopGrab: {
        // Ending an armed recording publishes its trigger position and frame count. If it has
        // already finished by itself, those results are left as they are.
        if (recording.armed) EndRecording();
        cameraState = kStateIdle;
        Datagram answer = Header(command, kAtAnswerWord + 4);
        PutLE32(answer, kAtAnswerWord, stoppedFrames);
        return answer;
    }
    case kGetTriggerPosition: {
        Datagram answer = Header(command, kAtAnswerWord + 4 * triggerWords.size());
        for (size_t i = 0; i < triggerWords.size(); ++i) PutLE32(answer, kAtAnswerWord + 4 * i, triggerWords[i]);
        return answer;
    }
    case kGetStatus: {
        // Polling is what moves time on. The step is taken before the status is written, so the
        // poll that completes the recording already reports idle.
        AdvanceRecording();
        Datagram answer = Header(command, kAtCameraState + 4);
        PutLE16(answer, kAtStatusWord, statusWord);
        PutLE16(answer, kAtCameraState, cameraState);
        return answer;
    }
    case kGetHardwareError: {
        Datagram answer = Header(command, kAtAnswerWord + 4);
        PutLE32(answer, kAtAnswerWord, hardwareError);
        return answer;
    }
    case kPlaybackStatus: {
        Datagram answer = Header(command, kPlaybackAnswerSize);
        PutLE32(answer, kAtPlaybackFrames, playbackFrames);
        answer[kAtPlaybackBytes] = playbackBytes[0];
        answer[kAtPlaybackBytes + 1] = playbackBytes[1];
        return answer;
    }
    case kGetBroc: {
        Datagram answer = Header(command, kAtAnswerWord + kBrocBytes);
        const auto table = brocTables.find(Get32(command, kAtParameter));
        // A table that was not set up is answered with zeros rather than an error.
        if (table != brocTables.end()) memcpy(&answer[kAtAnswerWord], table->second.data(), kBrocBytes);
        return answer;
    }
    case kRealTimeClock: {
        Datagram answer = Header(command, kAtAnswerWord + 4 * clockWords.size());
        for (size_t i = 0; i < clockWords.size(); ++i) PutLE32(answer, kAtAnswerWord + 4 * i, clockWords[i]);
        return answer;
    }
    case kTemperature: {
        Datagram answer = Header(command, kAtAnswerWord + temperatureBytes.size());
        memcpy(&answer[kAtAnswerWord], temperatureBytes.data(), temperatureBytes.size());
        return answer;
    }
    case kGetInfoStructure: {
        Datagram answer = Header(command, kHeaderSize + kVendorInfoBytes);
        memcpy(&answer[kHeaderSize], vendorInfo.data(), kVendorInfoBytes);
        return answer;
    }
    case kFlashOperation: {
        // The answer is as long as the command, but at least 12 and at most 2060 bytes, so a
        // 100-byte command gets 100 bytes back, 88 of them block data.
        Datagram answer =
            Header(command, std::min(kFlashAnswerLargest, std::max<size_t>(command.size(), kAtFlashBlock)));
        const size_t carried =
            command.size() > kAtFlashBlock ? std::min(command.size() - kAtFlashBlock, kFlashBlockBytes) : 0;
        const size_t room = answer.size() - kAtFlashBlock;
        if (echoFlashBlock)
            memcpy(&answer[kAtFlashBlock], &command[kAtFlashBlock], std::min(carried, room));
        else
            memcpy(&answer[kAtFlashBlock], flashAnswer.data(), room);
        return answer;
    }
    case kDebug: {
        Datagram disk;
        // The simulated disk sees the command first; when it claims the command, its answer stands
        // and the branches below are not reached.
        if (DiskDebug(command, disk)) return disk;
        Datagram answer = Header(command, kDebugAnswerSize);
        const uint32_t operation = Get32(command, kAtDebugOperation);
        if (operation == kDebugProbe) {
            memcpy(&answer[kAtDebugAnswer], "$ORV", 4);
            PutLE32(answer, kAtDebugAnswer + kAtProbeSignature, debugSignature);
        } else if (operation == kDebugLens && command.size() >= kAtDebugData + 4) {
            const auto reply = lensReplies.find(Get32(command, kAtDebugData));
            if (reply != lensReplies.end())
                memcpy(&answer[kAtDebugAnswer], reply->second.data(),
                       std::min(reply->second.size(), answer.size() - kAtDebugAnswer));
        } else {
            // Other operations send the command's own data back. One of them puts it at +8,
            // directly after the header, and the rest at +16; the copy length is limited by the
            // room left from whichever start applies.
            const size_t from = operation == kDebugEarlyAnswer ? kAtDebugEarlyAnswer : kAtDebugAnswer;
            if (command.size() > kAtDebugData)
                memcpy(&answer[from], &command[kAtDebugData],
                       std::min(command.size() - kAtDebugData, answer.size() - from));
        }
        return answer;
    }
    case kGetRegister: {
        Datagram answer = Header(command, kAtAnswerWord + 4);
        PutLE32(answer, kAtAnswerWord, registers[Get32(command, kAtParameter)]);
        return answer;
    }
    case kSetRegister:
        registers[Get32(command, kAtParameter)] = Get32(command, kAtParameterValue);
        return Header(command, kHeaderSize);
    case kRecordingSegment: {
        const uint32_t number = Get32(command, kAtParameter);
        const auto segment = segments.find(number);
        if (segment == segments.end()) {
            Datagram answer = Header(command, kHeaderSize);
            answer[kAtStatus] = kStatusOutOfRange;
            return answer;
        }
        Datagram answer = Header(command, kAtSegmentRecord + kSegmentBytes);
        memcpy(&answer[kAtSegmentRecord], segment->second.data(), kSegmentBytes);
        // Written after the record is copied, because it overwrites the record's second word: +16
        // lies 4 bytes into the record that starts at +12.
        PutLE32(answer, kAtSegmentNumber, number);
        return answer;
    }
    case kFirmwareInfo: {
        Datagram answer = Header(command, kHeaderSize + kFwInfoBytes);
        memcpy(&answer[kHeaderSize], fwInfo.data(), kFwInfoBytes);
        return answer;
    }
    case kReadRaw: {
        const uint32_t type = Get32(command, kAtMemoryType);
        const uint64_t address = (uint64_t{Get32(command, kAtMemoryHigh)} << 32) | Get32(command, kAtMemoryLow);
        const uint32_t length = Get32(command, kAtMemoryLength);
        // A chunk over 2048 bytes is refused with a status and no data, and is not cut down to
        // fit.
        if (length > kMemoryChunkLargest) {
            Datagram answer = Header(command, kHeaderSize);
            answer[kAtStatus] = kStatusOutOfRange;
            return answer;
        }
        uint32_t from = 0, count = length;
        // A split read of 2048 bytes is answered as 1440 and then 608 bytes. When the length is
        // 1440 or less, the second command gets a bare header, as nothing is left for it.
        if (flags & kSplitFirst) count = std::min(length, kSlowReadFirst);
        if (flags & kSplitSecond) from = kSlowReadFirst, count = length > kSlowReadFirst ? length - kSlowReadFirst : 0;
        Datagram answer = Header(command, kHeaderSize + count);
        for (uint32_t i = 0; i < count; ++i)
            answer[kHeaderSize + i] =
                type == kStorageMemory ? StorageByte(address + from + i) : ReadMemory(type, address + from + i);
        return answer;
    }
    case kWriteRaw: {
        const uint32_t type = Get32(command, kAtMemoryType);
        const uint64_t address = (uint64_t{Get32(command, kAtMemoryHigh)} << 32) | Get32(command, kAtMemoryLow);
        const uint32_t length = Get32(command, kAtMemoryLength);
        // A split write of 2048 bytes arrives as two halves of 1024. Each datagram carries its
        // data at +24, so from moves the target address and not the place the data is read from.
        // With 1024 bytes or less, a command flagged as the second part writes the whole length
        // from the start.
        uint32_t from = 0, count = std::min(length, kMemoryChunkLargest);
        if (flags & kSplitFirst) count = std::min(length, kSlowWriteFirst);
        if (flags & kSplitSecond) {
            if (length > kSlowWriteFirst)
                from = kSlowWriteFirst, count = length - kSlowWriteFirst;
            else
                count = length;
        }
        // Limits the count to the bytes the command really carries, whatever length it claims.
        count = std::min<uint32_t>(
            count, command.size() > kAtMemoryData ? static_cast<uint32_t>(command.size() - kAtMemoryData) : 0);
        WriteMemory(type, address + from, &command[kAtMemoryData], count);
        return Header(command, kHeaderSize);
    }
    case kSteps: {
        // Steps arrive (and go back) by chunk: flag bits 0-7 name the chunk's first
        // step; the second half of a split chunk is ten steps further on.
        const uint32_t stepFlags = Get32(command, kAtStepFlags);
        // The command's size tells the chunk kind: up to 16 + 10 * 80 = 816 bytes is a half chunk.
        // A query without steps is that small too, so it gets ten steps back.
        const bool half = command.size() <= kAtSteps + kStepsInHalf * kStepBytes;  // a half chunk of 10/100
        // For a chunk that starts at step 20, the first half covers steps 20 to 29 and the second
        // starts at 30.
        const size_t first = (stepFlags & kStepFirstMask) + ((flags & kSplitSecond) ? kStepsInHalf : 0);
        const size_t steps = half ? kStepsInHalf : kStepsInChunk;
        // Counts whole steps; a partial one at the end is ignored.
        const size_t carried = command.size() > kAtSteps ? (command.size() - kAtSteps) / kStepBytes : 0;
        auto programStep = [&](size_t step) { return &stepProgram[kProgramWords + step * kStepBytes]; };
        // A reset clears the program; a program that arrives brings its own
        // magic and flag word with its first chunk.
        if ((stepFlags & kStepReset) == kStepReset) stepProgram.fill(0);
        // The reset comes before this, so a command that both resets and carries steps ends with
        // the new steps in place and not with an empty program.
        if ((stepFlags & kStepCountValid) && first == 0 && command.size() >= kAtSteps)
            memcpy(stepProgram.data(), &command[kAtProgram], kProgramWords);
        if (stepFlags & kStepCountValid)
            for (size_t i = 0; i < std::min(steps, carried) && first + i < kStepsInProgram; ++i)
                memcpy(programStep(first + i), &command[kAtSteps + i * kStepBytes], kStepBytes);
        // The answer is read back from the stored program after the update, so the host sees what
        // the camera holds. Without the count flag the command is a plain read. Steps past the
        // 60th are neither stored nor filled in, and stay zero in the answer.
        Datagram answer = Header(command, kAtSteps + steps * kStepBytes);
        memcpy(&answer[kAtProgram], stepProgram.data(), kProgramWords);
        for (size_t i = 0; i < steps && first + i < kStepsInProgram; ++i)
            memcpy(&answer[kAtSteps + i * kStepBytes], programStep(first + i), kStepBytes);
        return answer;
    }
    case kSetCbghs:
        for (size_t k = 0; k < cbghsWords.size(); ++k) cbghsWords[k] = Get32(command, kAtTableWords + 4 * k);
        // The tone table is taken when it is there in full; otherwise the previous one stays while
        // the words above are still replaced.
        if (command.size() >= kAtCbghsTone + kCbghsToneBytes)
            memcpy(cbghsTone.data(), &command[kAtCbghsTone], kCbghsToneBytes);
        return Header(command, kHeaderSize);
    case kSetCcmc:
        for (size_t k = 0; k < ccmcWords.size(); ++k) ccmcWords[k] = Get32(command, kAtTableWords + 4 * k);
        ccmcTemperature = Get32(command, kAtCcmcTemperature);
        return Header(command, kHeaderSize);
    case kSetLookupTable: {
        const uint32_t first = Get32(command, kAtLutFirst);
        const uint32_t count = Get32(command, kAtLutCount);
        // The first word holds the start index in its low 13 bits and flags in the rest; the flags
        // keep their bit positions.
        lookupFlags = first & ~kLutIndexMask;
        // Stops at the end of the command even if the count promises more entries. The index wraps
        // at the table's end: start 4095 with count 2 fills entries 4095 and 0.
        for (uint32_t j = 0; j < count && kAtLutEntries + 2 * j + 2 <= command.size(); ++j)
            lookupTable[((first & kLutIndexMask) + j) % kLutSize] =
                static_cast<uint16_t>(command[kAtLutEntries + 2 * j] | (command[kAtLutEntries + 2 * j + 1] << 8));
        return Header(command, kHeaderSize);
    }
    case kSetNoiseTable: {
        auto& table = noiseTables[Get32(command, kAtNoiseSelector)];
        if (command.size() >= kAtNoiseWeights + kNoiseWeightBytes)
            memcpy(table.data(), &command[kAtNoiseWeights], kNoiseWeightBytes);
        return Header(command, kHeaderSize);
    }
    case kEnumerate: return DiscoveryReply(command);
    case kSetIpAddress:
    case kSetGateway: {
        // Every camera on the network may receive this command, so one with another MAC has to say
        // nothing instead of reporting an error.
        if (!ForThisCamera(command)) return {};
        if (code == kSetIpAddress) {
            // The new values are just kept for inspection; discovery goes on reporting subnetMask.
            newAddress = Get32(command, kAtNewAddress);
            newMask = Get32(command, kAtNewMask);
        } else {
            gateway = Get32(command, kAtNewAddress);
        }
        return Header(command, kHeaderSize);
    }
    case kOpenFlash: {
        Datagram disk;
        // As with Debug, the disk gets the first look; a command it claims leaves the open flash
        // area unchanged.
        if (OpenDiskCopy(command, disk)) return disk;
        Datagram answer = Header(command, kAtFlashAnswer + 4);
        // Joins two 16-bit halves: low 1 and high 2 give 0x20001, which is area 0x20000 opened for
        // writing. The mode is kept because page reads and writes do not name the area;
        // OpenFlashPages picks it from here.
        m_openFlashMode = (Get32(command, kAtFlashModeLow) & 0xFFFF) | Get32(command, kAtFlashModeHigh) << 16;
        // A nonzero flashAreaSize takes precedence over the size the host asked for.
        uint32_t size = flashAreaSize != 0 ? flashAreaSize : Get32(command, kAtFlashSize);
        if (flashByArea) {
            // An area opened for writing takes the size given; one opened for
            // reading answers the size last written, 0 for one never written.
            const uint32_t area = m_openFlashMode & ~kFlashWriteMode;
            if ((m_openFlashMode & kFlashWriteMode) != 0)
                flashAreaSizes[area] = size;
            else
                size = flashAreaSizes.count(area) != 0 ? flashAreaSizes[area] : 0;
        }
        PutLE32(answer, kAtFlashAnswer, size);
        return answer;
    }
    case kReadFlash: {
        Datagram disk;
        if (StartDiskCopy(command, false, disk)) return disk;
        const uint32_t length = std::min<uint32_t>(Get32(command, kAtFlashLength), kFlashPageSize);
        // Split like a raw read: a full page goes out as 1440 and then 608 bytes. Capping the
        // length at one page keeps from + count inside the stored page.
        uint32_t from = 0, count = length;
        if (flags & kSplitFirst) count = std::min(length, kFlashFirstPart);
        if (flags & kSplitSecond)
            from = kFlashFirstPart, count = length > kFlashFirstPart ? length - kFlashFirstPart : 0;
        Datagram answer = Header(command, kAtFlashAnswer + count);
        auto& pages = OpenFlashPages();
        const auto page = pages.find(Get32(command, kAtFlashIndex));
        // A page that was not written is answered with zeros and is not created by the read.
        if (page != pages.end()) memcpy(&answer[kAtFlashAnswer], page->second.data() + from, count);
        return answer;
    }
    case kWriteFlash: {
        Datagram disk;
        if (StartDiskCopy(command, true, disk)) return disk;
        const uint32_t length = std::min<uint32_t>(Get32(command, kAtFlashLength), kFlashPageSize);
        // Creates the page on first use, filled with zeros, so a short write leaves the rest of a
        // new page zero. In an existing page the bytes outside the written range are kept.
        auto& page = OpenFlashPages()[Get32(command, kAtFlashIndex)];
        uint32_t from = 0, count = length;
        if (flags & kSplitFirst) count = std::min(length, kFlashWriteHalf);
        // The second half of a 2048-byte page goes to offset 1024, though it sits at the same
        // place in its datagram. A page of 1024 bytes or less is written whole from offset 0.
        if ((flags & kSplitSecond) && length > kFlashWriteHalf)
            from = kFlashWriteHalf, count = length - kFlashWriteHalf;
        if ((flags & kSplitSecond) && length <= kFlashWriteHalf) count = length;
        const size_t carried = command.size() > kAtFlashData ? command.size() - kAtFlashData : 0;
        memcpy(page.data() + from, &command[kAtFlashData], std::min<size_t>(count, carried));
        return Header(command, kHeaderSize);
    }
    case kGetAdc: {
        Datagram answer = Header(command, kAtBlockData + adc.size());
        memcpy(&answer[kAtBlockData], adc.data(), adc.size());
        return answer;
    }
    case kSetAdc: {
        const size_t length = std::min<size_t>(Get32(command, kAtBlockLength), adc.size());
        // All or nothing: if the command carries fewer bytes than its length field says, the old
        // values stay. Set Sensor Registers follows the same rule.
        if (command.size() >= kAtBlockData + length) memcpy(adc.data(), &command[kAtBlockData], length);
        return Header(command, kHeaderSize);
    }
    case kSetDac: {
        dacs.clear();
        const uint32_t count = Get32(command, kAtBlockLength);
        // The list is replaced, not merged, and ends at the count or at the end of the command,
        // whichever comes first.
        for (uint32_t i = 0; i < count && kAtDacValues + 4 * i + 4 <= command.size(); ++i)
            dacs.push_back(Get32(command, kAtDacValues + 4 * i));
        return Header(command, kHeaderSize);
    }
    case kGetSensorRegisters: {
        Datagram answer = Header(command, kAtBlockData + sensorRegisters.size());
        memcpy(&answer[kAtBlockData], sensorRegisters.data(), sensorRegisters.size());
        return answer;
    }
    case kSetSensorRegisters: {
        const size_t length = std::min<size_t>(Get32(command, kAtBlockLength), sensorRegisters.size());
        if (command.size() >= kAtBlockData + length) memcpy(sensorRegisters.data(), &command[kAtBlockData], length);
        return Header(command, kHeaderSize);
    }
    case kSetInfoStructure:
        // Replaces the whole 512-byte record or nothing. The record includes the MAC, so from then
        // on discovery and the address commands go by the new one.
        if (command.size() >= kIdentityAt + kVendorInfoBytes)
            memcpy(vendorInfo.data(), &command[kIdentityAt], kVendorInfoBytes);
        return Header(command, kHeaderSize);
    case kAddressList: {
        const uint32_t first = Get32(command, kAtListFirst);
        const uint32_t count = std::min<uint32_t>(Get32(command, kAtListCount), kListLargest);
        Datagram answer = Header(command, kAtListAnswer + 4 * count);
        // Entries past the end of the list are 0, and the answer keeps the length asked for, up to
        // 512 entries.
        for (uint32_t i = 0; i < count; ++i)
            PutLE32(answer, kAtListAnswer + 4 * i, first + i < frameAddresses.size() ? frameAddresses[first + i] : 0);
        return answer;
    }
    // One code serves two purposes, told apart by the 16-bit word at +8. Zero starts an image
    // transfer; otherwise the 32-bit value there opens the live stream with 4 and closes it with
    // 8. Other values are acknowledged and change nothing.
    case kReadLiveImage:
        // Grab open and close carry their mode where an image request has 0.
        if (command.size() > kAtImageRequestKind + 1 && command[kAtImageRequestKind] == 0 &&
            command[kAtImageRequestKind + 1] == 0)
            return StartImage(command, true);
        if (command.size() >= kAtLiveMode + 4) {
            if (Get32(command, kAtLiveMode) == kLiveOpen) liveStreaming = true;
            if (Get32(command, kAtLiveMode) == kLiveClose) liveStreaming = false;
        }
        return Header(command, kAtGrabAnswer);
    case kReadMemory: return StartImage(command, false);
    // The request takes effect inside the call, and the empty result means it gets no answer of
    // its own.
    case kSetSegment: TakeResendRequest(command); return {};
    case kWiFiScan: {
        // The extra byte stays zero and terminates the scan text.
        Datagram answer = Header(command, kAtWiFiData + wifiScan.size() + 1);
        memcpy(&answer[kAtWiFiData], wifiScan.data(), wifiScan.size());
        return answer;
    }
    case kWiFiJoin:
        if (command.size() >= kAtWiFiData + wifiJoin.size())
            memcpy(wifiJoin.data(), &command[kAtWiFiData], wifiJoin.size());
        wifiConnected = true;
        return Header(command, kHeaderSize);
    case kWiFiDisconnect: wifiConnected = false; return Header(command, kHeaderSize);
    case kWiFiParameters: {
        Datagram answer = Header(command, kWiFiParamsAnswerSize);
        memcpy(&answer[kAtWiFiData], wifiParameters.data(), kWiFiParamsBytes);
        memcpy(&answer[kAtWiFiWord], wifiParameters.data() + kWiFiParamsBytes, 4);
        return answer;
    }
    // Acknowledged with no change of state. Closing the flash therefore does not forget the mode:
    // page commands still go to the area opened last.
    case kCloseFlash:
    case kFlushSensor:
    case kAttach:
    case kDetach:
    case kReset:
    case kReadVideo:
    case kPlayback:
    case kSaveConfiguration:
    case kPivTiming:
    case kPllPhase: return Header(command, kHeaderSize);
    case kCurrentCalibration:
        // A block is kept when the command reaches through the block count at its end, 20 + 1536 +
        // 4 = 1560 bytes; a shorter one is acknowledged but not listed. Blocks are appended as
        // they arrive, so repeats and the order of sending stay visible to
        // CurrentCalibrationBlocks.
        if (command.size() >= kAtCalibBlockCount + 4) {
            CurrentCalibrationBlock block;
            block.block = Get32(command, kAtCalibBlock);
            block.units = Get32(command, kAtCalibUnits);
            block.gainFlag = Get32(command, kAtCalibGainFlag);
            block.blocks = Get32(command, kAtCalibBlockCount);
            memcpy(block.data.data(), &command[kAtCalibData], kCalibDataBytes);
            m_calibrationBlocks.push_back(block);
        }
        return Header(command, kHeaderSize);
    // An unknown code still gets an answer, with an error status, so the host can tell it from a
    // lost datagram.
    default: {
        Datagram answer = Header(command, kHeaderSize);
        answer[kAtStatus] = kStatusUnsupported;
        return answer;
    }
    }
}

// Has the same effect as the Trigger command, but comes from outside the protocol, so nothing is
// logged and no answer is made.
void CSimCamera::ExternalTrigger() {
    std::lock_guard lock(m_mutex);
    TriggerRecording();
}

CSimCamera::Recording CSimCamera::RecordingNow() const {
    std::lock_guard lock(m_mutex);
    return recording;
}

// The first trigger counts: later ones, and those on an unarmed camera, are ignored. It notes how
// many frames were recorded by then, from which AdvanceRecording measures the post-trigger part.
// The mutex must be held.
void CSimCamera::TriggerRecording() {
    if (!recording.armed || recording.triggered) return;
    recording.triggered = true;
    recording.atTrigger = recording.recorded;
    cameraState = kStateTriggered;
}

// Moves the recording on by framesPerStatus frames. Before the trigger it runs without end, as a
// ring that overwrites itself. Afterwards it stops once frames minus preTrigger more have been
// taken. With 100 frames, 40 of them pre-trigger, a step of 25 and the trigger at 70, the count
// goes 95, 120, 130, and the third poll ends it.
void CSimCamera::AdvanceRecording() {
    if (!recording.armed) return;
    const uint32_t step = framesPerStatus;
    if (!recording.triggered) {
        recording.recorded += step;
        return;
    }
    // A pre-trigger as large as the recording leaves 0 frames to take, so the next status poll
    // ends it; the check also keeps the unsigned subtraction from wrapping.
    const uint64_t post = recording.frames > recording.preTrigger ? recording.frames - recording.preTrigger : 0;
    const uint64_t done = recording.recorded - recording.atTrigger;
    // The last step is cut to what remains, here 60 - 50 = 10, so the count does not overshoot.
    // The inner min keeps that subtraction from going below zero.
    recording.recorded += std::min<uint64_t>(step, post - std::min(post, done));
    if (recording.recorded - recording.atTrigger >= post) EndRecording();
}

// Publishes the results and returns the camera to idle; reached when the post-trigger part is
// complete or through Stop Grab. The recording's counters are kept, with armed cleared so that
// further polls do not move them.
void CSimCamera::EndRecording() {
    const uint64_t frames = recording.frames;
    // The ring holds the last `frames` frames: the first of them is where the
    // next one would have gone once the ring has filled.
    const uint64_t first = frames == 0 || recording.recorded < frames ? 0 : recording.recorded % frames;
    // Positions are places in the ring, not counts since the start. Continuing the example, 130
    // frames in a ring of 100 put the first at 30 and the trigger at 70, which is the 40
    // pre-trigger frames apart. A frame count of 0 is handled apart to avoid dividing by zero.
    const uint64_t trigger = frames == 0 ? recording.atTrigger : recording.atTrigger % frames;
    triggerWords = {static_cast<uint32_t>(trigger), static_cast<uint32_t>(first), triggerTimeSteps};
    parameters[kFirstFrameParameter] = static_cast<uint32_t>(first);
    // Once the ring has wrapped, the number of frames held is its size: 100 in the example, not
    // 130.
    registers[kRecordedFramesRegister] =
        static_cast<uint32_t>(frames == 0 ? recording.recorded : std::min<uint64_t>(recording.recorded, frames));
    recording.armed = false;
    statusWord &= static_cast<uint16_t>(~kStatusBusy);
    cameraState = kStateIdle;
}

// Selects the pages that flash reads and writes work on: those of the area opened last, or one
// common set when flashByArea is off. The write bit is masked out, so modes 0x20001 and 0x20000
// share their pages. With areas on, a read adds an empty entry for an area not used before.
std::map<uint32_t, std::array<uint8_t, 2048>>& CSimCamera::OpenFlashPages() {
    return flashByArea ? flashAreas[m_openFlashMode & ~kFlashWriteMode] : flashPages;
}

}  // namespace qvsim
