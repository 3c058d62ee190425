#include "ports/bn/bn_port.h"

#include <cstring>

#include "platform/os_clock.h"
#include "platform/os_strings.h"
#include "ports/bn/bn_status.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/discovery.h"
#include "ports/common/exchange_wait.h"
#include "ports/common/net_address.h"
#include "ports/common/udp_channels.h"
#include "ports/common/udp_socket.h"

using namespace qvport;
using namespace bntext;

namespace {

// The error line of a missing link prints this number.
constexpr int kTracedFailure = 0;

// The transfer link's receive buffer: room for many chunks.
constexpr int kTransferReceiveBytes = 786432;

constexpr uint32_t kEveryHost = 0xFFFFFFFFu;
constexpr uint32_t kAnyAdapter = 0;

// Converted states at open.
constexpr uint8_t kStateLive = 2, kStateStopped = 3;          // Open stops the camera first
constexpr uint8_t kStateArmedFirst = 4, kStateArmedLast = 6;  // Open leaves the trigger delay as it is

constexpr uint16_t kFirstYear = 2000;
constexpr uint32_t kTypeColour = 1;

}  // namespace

void CBNPort::LinkInit(const _QV_LINKINIT& record) { m_nEnumIPAdd = record.nEnumIPAdd; }

CBNPort::CBNPort() = default;

CBNPort::~CBNPort() { Release(); }

std::unique_ptr<CCommandChannel> CBNPort::OpenCommandChannel(const char* cameraIp) {
    return CUdpCommandChannel::ToCamera(cameraIp, kCommandPort);
}

std::unique_ptr<CCommandChannel> CBNPort::OpenTransferChannel(const char* cameraIp) {
    uint32_t camera = 0;
    if (!ParseDottedAddress(cameraIp, &camera)) return nullptr;
    CUdpSocket socket = CUdpSocket::Open();
    if (!socket.Valid() || !socket.SetReceiveBuffer(kTransferReceiveBytes)) return nullptr;
    return std::make_unique<CUdpCommandChannel>(std::move(socket), camera, kCommandPort, SenderRule{.address = camera});
}

// From each adapter discovery asks on, as the KF cameras' identify text goes.
void CBNPort::Broadcast() { BroadcastFromAskedAdapters(kIdentify.format, kCommandPort, m_nEnumIPAdd); }

void CBNPort::BroadcastCmd(const char* text, uint32_t adapterIp) {
    const uint32_t from = adapterIp == kEveryHost ? kAnyAdapter : adapterIp;
    CUdpSocket socket = CUdpSocket::Open();
    if (!socket.Valid() || !socket.Bind(from, 0) || !socket.AllowBroadcast()) return;
    socket.SendTo(reinterpret_cast<const uint8_t*>(text), strlen(text), kEveryHost, kCommandPort);
}

// ---- the exchange ----

int CBNPort::SendCmdAndGetRsp(const char* command, TextReply& reply, const char* cameraIp, int64_t timeoutUs,
                              int attempts, int bypass) {
    if (bypass == 0 && IsDisconnected()) {
        SetErrorCode(PO_ERR_GE_DISCONNECTED);
        return kLostCamera;
    }
    TTextExchangeLock<CBNPort> lock(*this);
    // The open port keeps its link; an object made for one call makes one.
    std::unique_ptr<CCommandChannel> own;
    CCommandChannel* channel = m_pCmdChannel.get();
    if (channel == nullptr) {
        own = OpenCommandChannel(cameraIp);
        channel = own.get();
    }
    if (channel == nullptr) {
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Socket = %d", kTracedFailure);
        return kFailed;
    }
    // A kept link may hold a late answer to an earlier exchange: it is dropped
    // first, and an answer that does not echo this command is passed over.
    constexpr TextExchangeRules kRules{.traceNoAnswer = false, .drainFirst = true};
    const int64_t waitUs =
        timeoutUs == kSendOnly
            ? kTextSendOnly
            : static_cast<int64_t>(ExchangeWaitFromUs(static_cast<uint64_t>(timeoutUs > 0 ? timeoutUs : 0)));
    return TextExchange(*channel, command, reply, waitUs, attempts, m_Log.m_Trace, m_Log.m_nTraceId, kRules);
}

// ---- life cycle ----

bool CBNPort::Open(_QV_ENUMITEMEX* item) {
    if (item == nullptr || m_KeepAlive.Running()) return false;
    AdoptIdentity(*item);
    m_Log.m_nTraceId = item->nCameraId;
    strcpy_s(m_BN.cameraIp, sizeof m_BN.cameraIp, item->szIpText);
    m_pCmdChannel = OpenCommandChannel(m_BN.cameraIp);
    if (!m_pCmdChannel) return false;
    // The command lock exists before the keep-alive, so that its poll never runs
    // unlocked; from here on a failure undoes everything made.
    m_BN.disconnected.store(0);
    m_KeepAlive.SetPaused(false);
    if (!m_CmdLock.Create() || !m_KeepAlive.Start(*this, kKeepAlive) || !Greet() || !CreatePortLock()) {
        Release();
        return false;
    }
    return true;
}

bool CBNPort::Greet() {
    TextReply reply;
    uint32_t value = 0;
    if (!Ask(kIdentify, reply) || !reply.Read(kBusAddress, value)) return false;
    m_BN.camAddress.store(static_cast<uint8_t>(value));
    if (!Ask(kAskCameraType, reply) || !reply.Read(kCameraType, value)) return false;
    m_Id.m_bColorSensor = value == kTypeColour ? 1 : 0;
    if (!Ask(kAttach, reply) || !reply.Read(kTypeCode, value)) return false;
    m_BN.camTypeCode = static_cast<uint8_t>(value);
    if (!Ask(kAskState, reply) || !reply.Read(kCameraState, value)) return false;
    uint8_t state = ConvertStatus(value);
    m_BN.camState.store(state);
    if (state == kStateLive || state == kStateStopped) {
        Ask(kStop, reply);  // the state query tells where the camera is
        if (!Ask(kAskState, reply) || !reply.Read(kCameraState, value)) return false;
        state = ConvertStatus(value);
        m_BN.camState.store(state);
    }
    if (!(state >= kStateArmedFirst && state <= kStateArmedLast) && !Ask(kClearTriggerDelay, reply)) return false;
    if (!Ask(kSetDatagramSize, reply)) return false;
    _OS_SYSTEMTIME now{};
    OS_GetLocalTime(&now);
    const int year = now.wYear >= kFirstYear ? now.wYear - kFirstYear : 0;
    return Ask(kSetTime, reply, int{now.wHour}, int{now.wMinute}, int{now.wSecond}) &&
           Ask(kSetDate, reply, int{now.wMonth}, int{now.wDay}, year) && Ask(kSetSessionId, reply);
}

bool CBNPort::Close() {
    // Nothing is sent: the camera keeps what it does.
    Release();
    return true;
}

void CBNPort::Release() {
    // The keep-alive ends at its next wait, at the latest when its poll is
    // over; it is joined, never cut off inside an exchange.
    m_KeepAlive.Stop();
    m_pCmdChannel.reset();
    m_CmdLock.Destroy();
    DestroyPortLock();
}

// ---- the keep-alive's questions ----

int CBNPort::CheckStatus(int tries) {
    char command[kCommandBytes];
    FormatCommand(command, m_BN.camAddress.load(), kAskState.format);
    TextReply reply;
    uint32_t state = 0;
    if (SendCmdAndGetRsp(command, reply, m_BN.cameraIp, kPollTimeoutUs, tries, 1) != kAccepted ||
        !reply.Read(kCameraState, state))
        return kCameraSilent;
    m_BN.polledState.store(state);
    return kCameraAnswered;
}

// The port's commands follow the news before the application hears it: an
// application told that its camera is back may use it at once.
void CBNPort::CameraLost() {
    m_BN.camState.store(kStateLost);
    m_BN.disconnected.store(1);
    char text[kCommandBytes];
    snprintf(text, sizeof text, "#%02X01A411", static_cast<unsigned>(m_BN.camAddress.load()));
    Announce(text);
}

// The state the camera answered is kept in the driver's numbering, as every
// other state of this transport: the camera's own code would read as another
// state (its "recording" 5 as "downloading").
void CBNPort::CameraBack(bool) {
    m_BN.camState.store(ConvertStatus(m_BN.polledState.load()));
    m_BN.disconnected.store(0);
    char text[kCommandBytes];
    snprintf(text, sizeof text, "#%02X01A800", static_cast<unsigned>(m_BN.camAddress.load()));
    Announce(text);
}

void CBNPort::Announce(const char* text) { m_Announcer.Announce(*this, text, m_BN.cameraIp); }

bool CBNPort::SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) {
    return m_Announcer.Set(*this, callback, context);
}
