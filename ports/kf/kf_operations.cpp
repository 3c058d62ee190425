// The small camera operations of the KF transport, each a few text commands.
#include <cstring>

#include "platform/os_thread.h"
#include "ports/kf/kf_port.h"

using namespace kftext;

namespace {

// Camera states the operations look at.
constexpr uint8_t kStateLive = 2, kStateStopped = 3, kStateReady = 4;

// The status word: the state in the high half; bit 0 while the camera is stopped
// or ready; a lost camera reports this word alone.
constexpr int kStatusStateShift = 16;
constexpr uint32_t kStatusIdle = 0x1;
constexpr uint32_t kStatusLost = 0x70000;
constexpr uint32_t kStatusPauseMs = 1;

// The erase answers these statuses when there was nothing to erase.
constexpr const char* kEraseAlsoDone[] = {"18", "16"};

constexpr uint32_t kNsPerSecond = 1000000000u;
constexpr uint32_t kItemMemoryPixels = 1;  // ReadCameraInfo: the recording memory in pixels

}  // namespace

bool CKFPort::Attach() {
    KFReply reply;
    return Ask(kAttach, reply);
}

bool CKFPort::Trigger() {
    KFReply reply;
    return Ask(kRecord, reply);
}

bool CKFPort::WriteCameraName(const char* name) {
    if (!TextNameFitsCommand(name)) return false;
    KFReply reply;
    return Ask(kSetCameraName, reply, static_cast<unsigned>(m_KF.camAddress.load()), name);
}

bool CKFPort::GetStatus2(uint32_t* status) {
    KFReply reply;
    uint32_t state = 0;
    if (!Ask(kAskState, reply) || !reply.Read(kCameraState, state)) return false;
    m_KF.camState.store(static_cast<uint8_t>(state));
    uint32_t word = state << kStatusStateShift;
    if (state == kStateStopped || state == kStateReady) word |= kStatusIdle;
    if (state == kStateLost) word = kStatusLost;
    if (status) *status = word;
    OS_ThreadSleep(kStatusPauseMs);
    return true;
}

bool CKFPort::StopGrab(uint32_t* frames) {
    KFReply reply;
    uint32_t state = 0;
    if (!Ask(kAskState, reply) || !reply.Read(kCameraState, state)) return false;
    if (state == kStateLive || state == kStateStopped) {
        if (!Ask(kAbortLive, reply) || !Ask(kStop, reply) || !Ask(kAskState, reply) || !reply.Read(kCameraState, state))
            return false;
    }
    m_KF.camState.store(static_cast<uint8_t>(state));
    if (frames) *frames = 0;
    return true;
}

bool CKFPort::Reset() {
    KFReply reply;
    // Whatever these answer, the state tells where the camera is.
    Ask(kResetFull, reply);
    Ask(kAbortLive, reply);
    Ask(kAbortDownload, reply);
    Ask(kStop, reply);
    uint32_t state = 0;
    if (!Ask(kAskState, reply) || !reply.Read(kCameraState, state)) return false;
    m_KF.camState.store(static_cast<uint8_t>(state));
    return true;
}

bool CKFPort::EraseMemory() {
    KFReply reply;
    const int result = Command(kDeleteRecording, reply, kEraseTimeout);
    if (result == kAccepted) return true;
    // A status came with its characters: nothing left to erase is done as well.
    if (result <= 0) return false;
    for (const char* status : kEraseAlsoDone)
        if (reply.StatusCharsAre(status)) return true;
    return false;
}

bool CKFPort::GetLatestFrameIndex(uint32_t* index) {
    if (index) *index = 0;
    KFReply reply;
    uint32_t first = 0, last = 0;
    if (!Ask(kAskFrameRange, reply) || !reply.Read(kFirstFrame, first) || !reply.Read(kLastFrame, last)) return false;
    if (index) *index = last - first;
    return true;
}

bool CKFPort::GetPortParameter(QV_PARAM parameter, uint32_t* value) {
    KFReply reply;
    uint32_t read = 0;
    switch (parameter) {
    case QVP_PERIOD_MIN:
        if (!Ask(kAskFrameRateInfo, reply) || !reply.Read(kHighestFrameRate, read)) return false;
        if (value) *value = read == 0 ? 0 : kNsPerSecond / read;
        return true;
    case QVP_FRAME_CAP:
        if (!Ask(kAskSessionLength, reply) || !reply.Read(kFrameCapacity, read)) return false;
        if (value) *value = read;
        return true;
    case QVP_BOARD_TEMP:
        if (!Ask(kAskTemperature, reply) || !reply.Read(kTemperature, read)) return false;
        // A signed byte, in degrees.
        if (value) *value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(read)));
        return true;
    default: return false;
    }
}

bool CKFPort::ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) {
    if (item != kItemMemoryPixels) return CCamPort::ReadCameraInfo(item, value, value2);
    KFReply reply;
    uint32_t capacity = 0, width = 0, height = 0;
    if (!Ask(kAskSessionLength, reply) || !reply.Read(kFrameCapacity, capacity)) return false;
    if (!Ask(kAskSensorArea, reply) || !reply.Read(kSensorAreaWidth, width) || !reply.Read(kSensorAreaHeight, height))
        return false;
    // The frame's pixel count is taken in 32 bits, as the camera counts it.
    const uint64_t pixels = uint64_t{capacity} * static_cast<uint32_t>(width * height);
    if (value) *value = static_cast<uint32_t>(pixels);
    if (value2) *value2 = static_cast<uint32_t>(pixels >> 32);
    return true;
}

bool CKFPort::SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) {
    if (item == nullptr) return false;
    // The record names the camera: this port's own aim is left as it is.
    const char* cameraIp = item->szIpText;
    KFReply reply;
    uint32_t bus = 0, current = 0;
    if (CommandTo(cameraIp, 0, kIdentify, reply, kCommandTimeout) != kAccepted || !reply.Read(kBusAddress, bus))
        return false;
    const auto camera = static_cast<uint8_t>(bus);
    auto ask = [&](const KFText& text, int timeout, auto... args) {
        return CommandTo(cameraIp, camera, text, reply, timeout, args...) == kAccepted;
    };
    if (!ask(kAttach, kCommandTimeout) || !ask(kAskIpAddress, kCommandTimeout) || !reply.Read(kIpAddress, current))
        return false;
    // Without an address the mask has no meaning.
    const uint32_t maskSent = address == 0 ? 0 : mask;
    // A camera without an address takes the address first, one with an address
    // the mask first.
    const bool written = current == 0
                             ? ask(kSetIpAddress, kPollTimeout, address) && ask(kSetSubnetMask, kPollTimeout, maskSent)
                             : ask(kSetSubnetMask, kPollTimeout, maskSent) && ask(kSetIpAddress, kPollTimeout, address);
    return written && ask(kReset, kCommandTimeout);
}

bool CKFPort::GetIpAddress(_QV_ENUMITEMEX* item, uint32_t* address, uint32_t* mask) {
    if (item == nullptr) return false;
    const char* cameraIp = item->szIpText;
    KFReply reply;
    uint32_t bus = 0, ip = 0, subnet = 0;
    if (CommandTo(cameraIp, 0, kIdentify, reply, kCommandTimeout) != kAccepted || !reply.Read(kBusAddress, bus))
        return false;
    const auto camera = static_cast<uint8_t>(bus);
    if (CommandTo(cameraIp, camera, kAskIpAddress, reply, kCommandTimeout) != kAccepted || !reply.Read(kIpAddress, ip))
        return false;
    if (CommandTo(cameraIp, camera, kAskSubnetMask, reply, kCommandTimeout) != kAccepted ||
        !reply.Read(kSubnetMask, subnet))
        return false;
    if (address) *address = ip;
    if (mask) *mask = subnet;
    return true;
}

bool CKFPort::ReadRegister(uint8_t, uint8_t* value) {
    if (value) *value = 0;
    return true;
}

bool CKFPort::WriteRegister(uint8_t, uint8_t) { return true; }

bool CKFPort::ReadWriteCameraComment(uint32_t, void*) { return false; }
