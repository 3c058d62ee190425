// The P transport's life cycle and its command exchange: open and close, the
// directed-broadcast exchange, the status poll of the keep-alive, and the
// announcements that reach the application.
#include "ports/pge/pg_bit_port.h"

#include <cstdio>
#include <cstring>

#include "camera/models/model_traits.h"
#include "platform/camera_id.h"
#include "platform/os_strings.h"
#include "ports/common/exchange_wait.h"
#include "ports/common/net_address.h"
#include "ports/common/udp_channels.h"

using namespace qvport;

namespace {

constexpr int kSystemFailure = -1;  // what a failed socket call returns, for the trace lines

// The information item that tells the sensor variant.
constexpr uint32_t kInfoItemSensorVariant = 25;

// The trace id of the Z-group cameras: their lines carry the port label of port code 12.
constexpr uint32_t kZGroupTraceId = static_cast<uint32_t>(QV_PORT_ZS) << kPortCodeShift;

constexpr char kAnnounceDisconnected[] = "DISCONNE";
constexpr char kAnnounceRestored[] = "RESTORED";
constexpr char kAnnounceRebooted[] = "REBOOTED";
constexpr size_t kAnnouncementBytes = 64;  // "%s_[%s]" of an 8-character word and a dotted address

// The image port index follows the camera id.
constexpr uint32_t kImagePortIndexMask = 0xFF;

}  // namespace

CPGBitPort::CPGBitPort() = default;

CPGBitPort::~CPGBitPort() { Release(); }

void CPGBitPort::LinkInit(const _QV_LINKINIT& record) {
    m_nEnumIPAdd = record.nEnumIPAdd;
    CmdPortApply(record.nCmdPort);
}

void CPGBitPort::AimAt(const _QV_ENUMITEMEX& item, bool withAdapter) {
    strcpy_s(m_szCameraIp, sizeof m_szCameraIp, item.szIpText);  // a longer text is cut
    if (withAdapter) {
        m_nAdapterIp = item.nAdapterIp;
        m_nAdapterMask = item.nAdapterMask;
    }
}

bool CPGBitPort::Open(_QV_ENUMITEMEX* item) {
    if (item == nullptr || m_bOpen) return false;
    AdoptIdentity(*item);
    AimAt(*item, true);
    m_nImagePortIndex = static_cast<uint8_t>((item->nCameraId + 1) & kImagePortIndexMask);
    m_Log.m_nTraceId = ModelGroupOf(item->nModelCode) == ModelGroup::Z ? kZGroupTraceId : item->nCameraId;

    uint32_t variant = 0;
    ReadCameraInfo(kInfoItemSensorVariant, &variant, nullptr);
    m_Id.m_nSensorVariant = variant;

    // A camera on a 10/100 link answers the attachment with an error but serves
    // all the same, and is detached like any other.
    if (!Attach() && ErrorCode() != PO_ERR_GE_SLOW_LINK) {
        SetErrorCode(PO_ERR_NONE);
        return false;
    }
    m_bAttached = true;

    // Without a command socket each command makes one of its own.
    SetCommandChannel(OpenCommandChannel());

    // From here on a failure undoes the attachment and closes what was made.
    m_bOpen = true;
    uint32_t camera = 0;
    ParseDottedAddress(m_szCameraIp, &camera);
    const bool ready =
        m_Announcements.Start(OpenAnnouncementSource(), camera,
                              [this](const char* text, uint32_t sender, int socketId) {
                                  char address[kAddressTextBytes];
                                  DottedAddress(sender, address, sizeof address);
                                  m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ANN: Received '%s' from %s on socket %d",
                                                      text, address, socketId);
                                  Announce(text, address);
                              }) &&
        CreatePortLock() && CreateCommandLock();
    SetDisconnected(false);
    SetKeepAlivePause(false);
    if (!ready || !m_KeepAlive.Start(*this, qvport::kBinaryLinkKeepAlive)) {
        Release();
        return false;
    }

    ReadFwInfoStruct();  // its result is not needed: a camera without the block is told by EXDR_Init
    EXDR_Init();
    return true;
}

void CPGBitPort::EXDR_Init() {
    // A camera without the block keeps the flags cleared.
    const FwInfoView fw = FwInfo();
    if (fw.Has(kFwPresent)) {
        m_Id.m_bCamXdr = fw.Has(kFwMergesExposureMode2) ? 1 : 0;
        m_Id.m_bCamExdr = fw.Has(kFwMergesExposureMode3) ? 1 : 0;
    }
}

bool CPGBitPort::Close() {
    Release();
    return true;
}

void CPGBitPort::Release() {
    // The threads end first, each by request and joined, so that none is still
    // inside an exchange when the link and the locks go.
    m_KeepAlive.Stop();
    m_Announcements.Stop();
    if (m_bAttached) Detach();
    m_bAttached = false;
    SetCommandChannel(nullptr);
    DestroyCommandLock();
    DestroyPortLock();
    m_bOpen = false;
}

// ---- the command exchange ----

std::unique_ptr<CCommandChannel> CPGBitPort::OpenCommandChannel() {
    return CUdpCommandChannel::ToCamera(m_szCameraIp, static_cast<uint16_t>(CommandPort()));
}

std::unique_ptr<CCommandChannel> CPGBitPort::OpenSubnetChannel(const _NET_AD_DESCR& adapter, int* failure) {
    uint32_t mask = 0;
    StringAddressToLongSquare(adapter.mask_text, &mask);
    return CUdpCommandChannel::ToSubnet(adapter.ip, mask, static_cast<uint16_t>(CommandPort()), failure);
}

std::unique_ptr<CDatagramSource> CPGBitPort::OpenAnnouncementSource() {
    return CUdpDatagramSource::Multicast(kAnnouncePort, kAnnounceGroup, m_nAdapterIp);
}

int CPGBitPort::SingleSendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                                       int bypass, int* received) {
    if (received) *received = 0;
    if (!bypass && IsDisconnected()) {
        SetErrorCode(PO_ERR_GE_DISCONNECTED);
        return GE_RC_DISCONNECTED;
    }
    const uint8_t code = command != nullptr ? command[kHdrCode] : 0;
    if (code == CMD_SET_IP_ADDRESS || code == CMD_SET_GATEWAY || strcmp(m_szCameraIp, "0.0.0.0") == 0)
        return SingleSendCmdAndGetRspBroadcast(command, response, responseSize, timeout, noReply, received);
    return CBinaryLinkPort::SingleSendCmdAndGetRsp(command, response, responseSize, timeout, noReply, bypass, received);
}

int CPGBitPort::SingleSendCmdAndGetRspBroadcast(uint8_t* command, uint8_t* response, int responseSize, int timeout,
                                                int noReply, int* received) {
    if (received) *received = 0;
    const uint16_t length = SendableLength(command, response, responseSize);
    if (length == 0) return GE_RC_SENDTO;
    KALock(OS_INFINITE);
    struct Unlock {
        CPGBitPort& port;
        ~Unlock() { port.KAUnLock(); }
    } unlock{*this};

    constexpr int kAdapterCapacity = 64;
    auto adapters = std::make_unique<_NET_AD_DESCR[]>(kAdapterCapacity);
    int listed = kAdapterCapacity;
    if (EnumerateNetworkAdapters(adapters.get(), &listed) == 0 && listed == 0) {
        // An empty list and a list that cannot be read look alike here; the
        // adapter query tells them apart.
        uint32_t needed = 0;
        if (OS_NetGetAdaptersInfo(nullptr, &needed) == OS_ADAPTERS_FAILED) return GE_RC_ADAPTER_ENUM;
    }
    int kept = 0;
    for (int i = 0; i < listed; ++i)
        if (adapters[i].ip != 0) adapters[kept++] = adapters[i];
    if (kept == 0) return GE_RC_NO_ADAPTER;

    CXTrace& trace = m_Log.m_Trace;
    const uint32_t traceId = m_Log.m_nTraceId;
    const uint8_t code = command[kHdrCode];
    for (int i = 0; i < kept; ++i) {
        int failure = GE_RC_OK;
        std::unique_ptr<CCommandChannel> channel = OpenSubnetChannel(adapters[i], &failure);
        if (!channel) {
            if (failure == GE_RC_SOCKET) trace.Trace(traceId, 1, "ERR: Socket = %d", kSystemFailure);
            return failure != GE_RC_OK ? failure : GE_RC_SOCKET;
        }
        TraceCommand(command, length);
        const uint16_t id = StampCommand(command);  // each adapter's command carries a new id
        if (channel->Send(command, length) != 0) {
            trace.Trace(traceId, 1, "ERR: sendto = %d", kSystemFailure);
            return GE_RC_SENDTO;
        }
        memset(response, 0, static_cast<size_t>(responseSize));
        if (noReply) {
            response[kHdrCode] = code;
            StoreLE16(response + kHdrSeqId, id);
            if (received) *received = static_cast<int>(kHeaderBytes);
            return GE_RC_OK;
        }
        // Every adapter gets the whole time: its camera may be the slow one.
        int got = channel->Receive(response, static_cast<size_t>(responseSize), ExchangeWaitUs(timeout));
        if (got == GE_RC_SELECT) {
            trace.Trace(traceId, 1, "ERR: select = %d", kSystemFailure);
            return GE_RC_SELECT;
        }
        if (got < 0) {
            trace.Trace(traceId, 1, "ERR: recvfrom = %d", kSystemFailure);
            return GE_RC_RECVFROM;
        }
        if (got == 0) continue;
        if (got > responseSize) got = responseSize;
        TraceAnswer(response, got, false);
        if (received) *received = got;
        if (got >= static_cast<int>(kHeaderBytes) && response[kHdrCode] == code &&
            LoadLE16(response + kHdrSeqId) == id && response[kRspStatus] == RSP_OK)
            return GE_RC_OK;
    }
    return noReply ? GE_RC_OK : GE_RC_TIMEOUT;
}

int CPGBitPort::CheckStatus(int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        CCmdRecord command(CMD_GET_STATUS);
        CRspRecord answer(kStatusAnswerBytes);
        int received = 0;
        if (SingleSendCmdAndGetRsp(command.Bytes(), answer.Bytes(), answer.Capacity(), kTimeout1s, 0, 1, &received) ==
            GE_RC_OK)
            return (answer.Byte(kRspFlags) & RSPF_REBOOTED) != 0 ? kCameraRebooted : kCameraAnswered;
    }
    return kCameraSilent;
}

// ---- the keep-alive's news and the camera's announcements ----

void CPGBitPort::CameraLost() {
    // The state changes before the application hears of it, so that what it
    // does on the news already meets the new state: from now on commands fail at
    // once instead of waiting for their time-outs.
    SetDisconnected(true);
    bool withCallback;
    {
        std::lock_guard lock(m_announceLock);
        withCallback = m_Announce.m_pfnAnnounceCb != nullptr;
    }
    if (withCallback) {
        Announce(kAnnounceDisconnected, m_szCameraIp);
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Detected camera disconnection!!!");
    }
}

void CPGBitPort::CameraBack(bool rebooted) {
    SetDisconnected(false);
    Announce(rebooted ? kAnnounceRebooted : kAnnounceRestored, m_szCameraIp);
}

bool CPGBitPort::SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) {
    std::lock_guard lock(m_announceLock);
    return CBinaryLinkPort::SetAnnouncementCallback(callback, context);
}

void CPGBitPort::Announce(const char* text, const char* address) {
    QvAnnouncementCallback callback;
    void* context;
    {
        std::lock_guard lock(m_announceLock);
        callback = m_Announce.m_pfnAnnounceCb;
        context = m_Announce.m_pAnnounceUser;
    }
    if (callback == nullptr) return;
    char announcement[kAnnouncementBytes];
    snprintf(announcement, sizeof announcement, "%s_[%s]", text, address);
    // The application is called without the lock: it may set another callback.
    callback(context, announcement);
}
