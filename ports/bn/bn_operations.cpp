// The small camera operations of the BN transport, each a few text commands.
#include <cstring>

#include "camera/models/reported_types.h"
#include "platform/os_thread.h"
#include "ports/bn/bn_port.h"
#include "ports/bn/bn_status.h"

using namespace bntext;

namespace {

// Converted states the operations look at.
constexpr uint8_t kStateReadyToGo = 1;  // erasing: asked once more
constexpr uint8_t kStateLive = 2, kStateStopped = 3, kStateArmed = 4;

// The status word: the state in the high half, bit 0 while the camera is busy.
constexpr int kStatusStateShift = 16;
constexpr uint32_t kStatusBusy = 0x1;
constexpr uint32_t kStatusPauseMs = 40;
// A plain answer to the state query: status 01 and the code 40.
constexpr char kPlainStateAnswer[] = "0140";
constexpr size_t kPlainStateAnswerAt = 3;

constexpr uint32_t kNsPerSecond = 1000000000u;
constexpr uint32_t kItemMemoryPixels = 1;  // ReadCameraInfo: the recording memory in pixels
// Pixels of a frame: 512 x 144 split, 512 x 384 whole.
constexpr uint64_t kSplitFramePixels = 73728, kWholeFramePixels = 196608;

}  // namespace

bool CBNPort::Attach() {
    TextReply reply;
    return Ask(kAttach, reply);
}

bool CBNPort::Trigger() {
    TextReply reply;
    return Ask(kRecord, reply);
}

bool CBNPort::WriteCameraName(const char* name) {
    if (!TextNameFitsCommand(name)) return false;
    TextReply reply;
    return Ask(kSetCameraName, reply, static_cast<unsigned>(m_BN.camAddress.load()), name);
}

// Any answer to the state query that is not a plain one (another status, a cut
// reply) is a camera too busy to tell: the last state stands, marked busy.
bool CBNPort::GetStatus2(uint32_t* status) {
    TextReply reply;
    if (Command(kAskState.format, reply, kCommandTimeoutUs) <= 0) return false;
    uint32_t raw = 0;
    uint8_t state;
    uint32_t busy;
    if (reply.Has(kPlainStateAnswerAt, sizeof kPlainStateAnswer - 1) &&
        memcmp(reply.text + kPlainStateAnswerAt, kPlainStateAnswer, sizeof kPlainStateAnswer - 1) == 0 &&
        reply.Read(kCameraState, raw)) {
        state = ConvertStatus(raw);
        m_BN.camState.store(state);
        busy = state == kStateStopped || state == kStateArmed ? kStatusBusy : 0;
    } else {
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Camera is busy");
        state = m_BN.camState.load();
        busy = kStatusBusy;
    }
    if (status) *status = (uint32_t{state} << kStatusStateShift) | busy;
    OS_ThreadSleep(kStatusPauseMs);
    return true;
}

bool CBNPort::StopGrab(uint32_t* frames) {
    uint32_t raw = 0;
    if (!AskField(kAskState, kCameraState, raw)) return false;
    uint8_t state = ConvertStatus(raw);
    if (state == kStateLive || state == kStateStopped) {
        TextReply reply;
        Ask(kStop, reply);  // the state query tells where the camera is
        if (!AskField(kAskState, kCameraState, raw)) return false;
        state = ConvertStatus(raw);
    }
    m_BN.camState.store(state);
    if (frames) *frames = 0;
    return true;
}

bool CBNPort::Reset() {
    TextReply reply;
    Ask(kStop, reply);  // the state query tells where the camera is
    uint32_t raw = 0;
    if (!AskField(kAskState, kCameraState, raw)) return false;
    m_BN.camState.store(ConvertStatus(raw));
    return true;
}

bool CBNPort::EraseMemory() {
    TextReply reply;
    Ask(kReset, reply);  // the state query tells where the camera is
    uint32_t raw = 0;
    if (!AskField(kAskState, kCameraState, raw)) return false;
    // The camera may still be on its way back from the reset.
    if (ConvertStatus(raw) == kStateReadyToGo && !AskField(kAskState, kCameraState, raw)) return false;
    m_BN.camState.store(ConvertStatus(raw));
    return true;
}

// Frame numbers are 16-bit counters: the distance wraps with them.
bool CBNPort::GetLatestFrameIndex(uint32_t* index) {
    if (index) *index = 0;
    TextReply reply;
    uint32_t first = 0, last = 0;
    if (!Ask(kAskFrameRange, reply) || !reply.Read(kFirstFrame, first) || !reply.Read(kLastFrame, last)) return false;
    if (index) *index = static_cast<uint16_t>(last - first);
    return true;
}

bool CBNPort::GetPortParameter(QV_PARAM parameter, uint32_t* value) {
    uint32_t read = 0;
    switch (parameter) {
    case QVP_PERIOD_MIN:
        if (!AskField(kAskFrameRateInfo, kHighestFrameRate, read)) return false;
        if (value) *value = read == 0 ? 0 : kNsPerSecond / read;
        return true;
    case QVP_FRAME_CAP:
        if (!AskField(kAskFrameCapacity, kFrameCapacity, read)) return false;
        if (value) *value = read;
        return true;
    default: return false;
    }
}

bool CBNPort::ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) {
    if (item != kItemMemoryPixels) return CCamPort::ReadCameraInfo(item, value, value2);
    uint32_t capacity = 0, split = 0;
    const bool bySessionLength = BnCameraType(m_BN.camTypeCode).frameCountBySessionLength;
    if (!(bySessionLength ? AskField(kAskSessionLength, kSessionCapacity, capacity)
                          : AskField(kAskFrameCapacity, kFrameCapacity, capacity)))
        return false;
    if (!AskField(kAskSplit, kSplit, split)) return false;
    const uint64_t pixels = capacity * (split != 0 ? kSplitFramePixels : kWholeFramePixels);
    if (value) *value = static_cast<uint32_t>(pixels);
    if (value2) *value2 = static_cast<uint32_t>(pixels >> 32);
    return true;
}

bool CBNPort::SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) {
    if (item == nullptr) return false;
    // The record names the camera: this port's own aim is left as it is.
    const char* cameraIp = item->szIpText;
    TextReply reply;
    uint32_t bus = 0;
    if (CommandTo(cameraIp, 0, kIdentify.format, reply, kCommandTimeoutUs) != kAccepted ||
        !reply.Read(kBusAddress, bus))
        return false;
    const auto camera = static_cast<uint8_t>(bus);
    auto ask = [&](const TextCommand& text, auto... args) {
        return CommandTo(cameraIp, camera, text.format, reply, kCommandTimeoutUs, args...) == kAccepted;
    };
    // Without an address the mask has no meaning.
    const uint32_t maskSent = address == 0 ? 0 : mask;
    return ask(kAttach) && ask(kSetSubnetMask, maskSent) && ask(kSetIpAddress, address);
}

bool CBNPort::ReadRegister(uint8_t, uint8_t* value) {
    if (value) *value = 0;
    return true;
}

bool CBNPort::WriteRegister(uint8_t, uint8_t) { return true; }

bool CBNPort::ReadWriteCameraComment(uint32_t, void*) { return false; }
