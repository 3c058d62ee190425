/*
 * Runs the link to one KF camera: every command travels as text over a UDP socket opened for that
 * single exchange, while a watchdog thread listens for announcements and polls the state. Open
 * takes the address from the item, creates the locks, starts the watchdog and then greets the
 * camera with a fixed series of commands; a failure on the way releases what was made. The
 * watchdog calls back into the port, which updates the shared state and lost flag in m_KF and
 * passes the news to the application's callback. While the lost flag is set, ordinary commands
 * fail before a socket is opened.
 */
#include "ports/kf/kf_port.h"

#include <cstring>

#include "platform/os_clock.h"
#include "platform/os_strings.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/discovery.h"
#include "ports/common/exchange_wait.h"
#include "ports/common/net_adapters.h"
#include "ports/common/net_address.h"
#include "ports/common/text_codec.h"
#include "ports/common/text_exchange.h"
#include "ports/common/udp_channels.h"
#include "ports/common/udp_socket.h"

using namespace qvport;

namespace {

// The error line of a missing link prints this number.
constexpr int kTracedFailure = 0;

// Camera states at open.
constexpr uint8_t kStateReadyFirst = 3, kStateReadyLast = 6;  // Open leaves exposure and strobe as they are

constexpr uint32_t kNetPerfDefault = 2500;
constexpr uint16_t kFirstYear = 2000;

// The announcement callback's text: the datagram's first characters.
constexpr size_t kAnnouncedChars = 9;

}  // namespace

// The value is static, so it holds for every port object, including those made for a single
// discovery.
void CKFPort::LinkInit(const _QV_LINKINIT& record) { m_nEnumIPAdd = record.nEnumIPAdd; }

CKFPort::CKFPort() = default;

// A port that was closed comes through Release a second time here, so its steps must bear
// repeating.
CKFPort::~CKFPort() { Release(); }

std::unique_ptr<CCommandChannel> CKFPort::OpenCommandChannel(const char* cameraIp) {
    return CUdpCommandChannel::ToCamera(cameraIp, kCommandPort);
}

std::unique_ptr<CDatagramSource> CKFPort::OpenAnnouncementSource() {
    return CUdpDatagramSource::Multicast(kAnnouncePort, kAnnounceGroup, m_KF.adapterIp);
}

void CKFPort::Broadcast() {
    char text[kCommandBytes];
    FormatCommand(text, 0, kftext::kIdentify);
    BroadcastFromAskedAdapters(text, kCommandPort, m_nEnumIPAdd);
}

// ---- the exchange ----

int CKFPort::SendCmdAndGetRsp(const char* command, KFReply& reply, const char* cameraIp, int timeout, int attempts,
                              int bypass) {
    // The watchdog's poll passes a bypass of 1; without it a camera once counted lost could never
    // be asked again, and so never come back.
    if (bypass == 0 && IsDisconnected()) {
        SetErrorCode(PO_ERR_GE_DISCONNECTED);
        return kFailed;
    }
    TTextExchangeLock<CKFPort> lock(*this);
    // A link of its own for each exchange: a late reply to an earlier command
    // reaches a closed socket, never this one.
    std::unique_ptr<CCommandChannel> channel = OpenCommandChannel(cameraIp);
    if (!channel) {
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Socket = %d", kTracedFailure);
        return kFailed;
    }
    // Nothing needs draining first, as a socket just opened holds no old replies.
    constexpr TextExchangeRules kRules{.traceNoAnswer = true, .drainFirst = false};
    // kSendOnly is -1, a marker and not a duration, so it is translated before the unit conversion
    // can touch it.
    const int64_t waitUs = timeout == kSendOnly ? kTextSendOnly : static_cast<int64_t>(ExchangeWaitUs(timeout));
    return TextExchange(*channel, command, reply, waitUs, attempts, m_Log.m_Trace, m_Log.m_nTraceId, kRules);
}

// ---- life cycle ----

bool CKFPort::Open(_QV_ENUMITEMEX* item) {
    // A running watchdog means the port is already open; a second open is refused before it
    // changes any field.
    if (item == nullptr || m_Watchdog.Running()) return false;
    AdoptIdentity(*item);
    // Must be set before OpenAnnouncementSource, which joins the multicast group on this adapter.
    m_KF.adapterIp = item->nAdapterIp;
    m_Log.m_nTraceId = item->nCameraId;

    std::unique_ptr<CDatagramSource> announcements = OpenAnnouncementSource();
    if (!announcements) return false;
    // The locks exist before the thread, so that its poll never runs unlocked;
    // from here on a failure undoes everything made.
    if (!CreatePortLock() || !m_CmdLock.Create()) {
        Release();
        return false;
    }
    strcpy_s(m_KF.cameraIp, sizeof m_KF.cameraIp, item->szIpText);
    uint32_t camera = 0;
    ParseDottedAddress(m_KF.cameraIp, &camera);
    // Cleared before the thread starts and before Greet: a flag left at 1 would make each greeting
    // command fail at once, and a later clear could wipe out what the watchdog found.
    m_KF.disconnected.store(0);
    if (!m_Watchdog.Start(std::move(announcements), camera, *this) || !Greet()) {
        Release();
        return false;
    }
    if (m_Link.m_nNetPerfBase == 0) {
        m_Link.m_nNetPerfBase = kNetPerfDefault;
        m_Link.m_nNetPerf = kNetPerfDefault;
    }
    return true;
}

// Runs with the watchdog already alive, so a poll may fall between two of these commands, though
// not inside one.
bool CKFPort::Greet() {
    using namespace kftext;
    KFReply reply;
    uint32_t value = 0;
    if (!Ask(kIdentify, reply) || !reply.Read(kBusAddress, value)) return false;
    // Stored before the next Ask, because each later command carries this address.
    m_KF.camAddress.store(static_cast<uint8_t>(value));
    if (!Ask(kAskCameraType, reply) || !reply.Read(kCameraType, value)) return false;
    constexpr uint32_t kTypeColour = 1;
    m_KF.colourCam = value == kTypeColour ? 1 : 0;
    if (!Ask(kAttach, reply)) return false;
    if (!Ask(kAskState, reply) || !reply.Read(kCameraState, value)) return false;
    const uint8_t state = static_cast<uint8_t>(value);
    m_KF.camState.store(state);
    // State 2, for example, gets both commands, while state 5 gets neither and goes straight on to
    // the datagram size.
    if (!InRange(state, kStateReadyFirst, kStateReadyLast) &&
        !(Ask(kSelectExposure, reply) && Ask(kSetStrobeOutput, reply)))
        return false;
    if (!Ask(kSetDatagramSize, reply) || !Ask(kSetDatagramSizeSlow, reply) || !Ask(kSetLiveFrameLimit, reply) ||
        !Ask(kSetDownloadFormat8Bit, reply))
        return false;
    _OS_SYSTEMTIME now{};
    OS_GetLocalTime(&now);
    // The camera is sent the years since 2000: 2031 goes out as 31, and a host clock set before
    // 2000 as 0.
    const int year = now.wYear >= kFirstYear ? now.wYear - kFirstYear : 0;
    if (!Ask(kSetTime, reply, int{now.wHour}, int{now.wMinute}, int{now.wSecond}) ||
        !Ask(kSetDate, reply, int{now.wMonth}, int{now.wDay}, year) || !Ask(kSetTimestampReference, reply))
        return false;
    // Judged by the state read above, not by camState, which the watchdog thread may have changed
    // since.
    if (Downloading(state) && !Ask(kSetAncillaryData, reply)) return false;
    if (!Ask(kSetSessionId, reply)) return false;
    if (m_KF.colourCam != 0 && !Ask(kSelectLightSource, reply)) return false;
    return Ask(kClearIrigTime, reply) && Ask(kSetOrientation, reply);
}

bool CKFPort::Close() {
    // A download in progress is stopped; whatever the camera answers, the port
    // is released, as the object goes right after.
    if (Downloading(m_KF.camState.load())) {
        KFReply reply;
        Ask(kftext::kAbortDownload, reply);
    }
    Release();
    return true;
}

// The thread stops first, since its poll takes the command lock that is destroyed next.
void CKFPort::Release() {
    m_Watchdog.Stop();
    m_CmdLock.Destroy();
    DestroyPortLock();
}

// ---- the watchdog's questions ----

void CKFPort::Announcement(const char* text, size_t length, uint32_t sender, int socketId) {
    char address[kAddressTextBytes];
    DottedAddress(sender, address, sizeof address);
    CXTrace& trace = m_Log.m_Trace;
    if (trace.IsLogEnabled() != QV_TRACE_OFF) {
        char shown[CXTrace::kKFCommandTextBytes];
        CXTrace::GetKFCommandString(text, shown);
        trace.Trace(m_Log.m_nTraceId, 1, "ANN: Received announcement from %s on socket %d", address, socketId);
        trace.Trace(m_Log.m_nTraceId, 1, "ANN: %s", shown);
    }
    constexpr uint8_t kStateChange = 0xA4;
    // Each length test stands before the read it guards, as a datagram may end before its code or
    // its data.
    if (length >= KFReply::kEchoAt + KFReply::kCodeDigits && hex2c(text + KFReply::kEchoAt) == kStateChange &&
        length >= KFReply::kDataAt + KFReply::kCodeDigits)
        m_KF.camState.store(static_cast<uint8_t>(hex2c(text + KFReply::kDataAt)));
    // The extra zeroed byte ends the text even when all nine characters are filled.
    char first[kAnnouncedChars + 1] = {};
    memcpy(first, text, std::min(length, kAnnouncedChars));
    Announce(first, address);
}

// Calls the exchange directly because Ask gives no way to bypass the lost flag. The state is only
// handed back, not stored here.
bool CKFPort::PollState(uint8_t* state) {
    char command[kCommandBytes];
    FormatCommand(command, m_KF.camAddress.load(), kftext::kAskState);
    KFReply reply;
    uint32_t value = 0;
    if (SendCmdAndGetRsp(command, reply, m_KF.cameraIp, kPollTimeout, kOneAttempt, 1) != kAccepted ||
        !reply.Read(kftext::kCameraState, value))
        return false;
    *state = static_cast<uint8_t>(value);
    return true;
}

// The port's commands follow the news before the application hears it: an
// application told that its camera is back may use it at once.
void CKFPort::CameraLost() {
    m_KF.camState.store(kStateLost);
    m_KF.disconnected.store(1);
    char text[kCommandBytes];
    // Written like a state change from the camera itself: A4 is the code Announcement looks for
    // and 11 is kStateLost in hex. Bus address 1 gives "#0101A411", nine characters like a relayed
    // datagram.
    snprintf(text, sizeof text, "#%02X01A411", static_cast<unsigned>(m_KF.camAddress.load()));
    Announce(text, m_KF.cameraIp);
}

void CKFPort::CameraBack(uint8_t state) {
    // The new state goes in before the flag is cleared, so a command let through again does not
    // meet the old kStateLost.
    m_KF.camState.store(state);
    m_KF.disconnected.store(0);
    char text[kCommandBytes];
    snprintf(text, sizeof text, "#%02X01A800", static_cast<unsigned>(m_KF.camAddress.load()));
    Announce(text, m_KF.cameraIp);
}

void CKFPort::Announce(const char* text, const char* senderIp) { m_Announcer.Announce(*this, text, senderIp); }

bool CKFPort::SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) {
    return m_Announcer.Set(*this, callback, context);
}
