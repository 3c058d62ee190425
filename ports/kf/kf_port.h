// The transport of the KF cameras: short text commands over UDP, each answered
// by one text datagram (kf_commands.h, kf_reply.h), an announcement thread that
// is also the watchdog (kf_watchdog.h), discovery and identity, the small camera
// operations, and the settings record translated into commands and rebuilt from
// queries (kf_settings.cpp).
//
// It does not use the binary command slot of the port base class: every base
// operation that would send a binary command fails on this transport.
//
// A port object is opened once (Open) and closed once (Close). Objects made for
// one call of an entry point (enumeration, address changes) are never opened:
// they have no thread, no socket of their own and no semaphores, and their
// exchanges take no command lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "QvPort.h"
#include "ports/common/cam_port.h"
#include "ports/common/command_channel.h"
#include "ports/common/image_datagram_source.h"
#include "ports/common/port_entries.h"
#include "ports/common/text_announcement.h"
#include "ports/common/text_exchange.h"
#include "ports/kf/kf_commands.h"
#include "ports/kf/kf_frame_receiver.h"
#include "ports/kf/kf_reply.h"
#include "ports/kf/kf_watchdog.h"

// The link to the camera. Open writes it before the thread starts, except the
// bus address, which Open learns while the watchdog may already poll; the state
// and the lost flag are written by the watchdog thread and read by the callers'
// threads. Those three are atomics.
struct KFLink {
    static constexpr size_t kCameraIpBytes = 32;

    std::atomic<uint8_t> camState{0};       // last state seen: query 40, announcement A4, or set here
    std::atomic<uint32_t> disconnected{0};  // 1 while the watchdog counts the camera lost
    std::atomic<uint8_t> camAddress{0};     // the bus address written into every command
    char cameraIp[kCameraIpBytes] = "";     // dotted; where every command goes
    uint32_t adapterIp = 0;                 // the host adapter that reaches the camera
    uint32_t colourCam = 0;                 // 1 when the camera-type query answered colour
    uint16_t liveRequests = 0;              // live-frame requests made so far
};

// What the frame download learned; a settings write and a start request forget
// parts of it. Used under the driver's port lock.
struct KFDownloadCache {
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kNoFirstFrame = 9999999;

    int32_t dlFlags = kNone;  // request flags the download format was last set for
    int32_t dlWidth = kNone;
    int32_t dlHeight = kNone;
    int32_t firstFrame = kNoFirstFrame;  // number of the first recorded frame
};

// What the frame download keeps between frames (kf_frame_download.cpp). Used
// under the driver's port lock, like the download cache.
struct KFFrameState {
    static constexpr size_t kJpegHeaderBytes = 8192;  // more than the largest header CreateHeader writes

    uint8_t border[qvport::kKfBorderBytes] = {};  // the last whole frame's border block, host order
    qvport::KfFrameResult received;               // what the last reception brought, border in wire order
    std::unique_ptr<uint8_t[]> jpegHeader;        // made at the first JPEG frame
    std::vector<uint8_t> jpegBlock;               // header then data, for the decoder; reused
};

class CKFPort : public CCamPort, protected qvport::CKFWatchdogTarget {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::KF;

    static constexpr uint16_t kCommandPort = 1027;  // the camera's; also of identify and discovery
    static constexpr uint16_t kAnnouncePort = 10505;
    static constexpr uint32_t kAnnounceGroup = 0xE10101C9;  // 225.1.1.201
    static constexpr uint32_t kCameraIdBase = 0x30000;      // camera ids this plug-in gives
    static constexpr uint32_t kLocalListSize = 128;         // cameras one discovery lists

    // Time-outs in units of 0.2 microseconds, as every port gives them.
    static constexpr int kCommandTimeout = 6000000;  // 1.2 s
    static constexpr int kPollTimeout = 5000000;     // 1 s: the watchdog's poll, and address writes
    static constexpr int kEraseTimeout = 20000000;   // 4 s
    static constexpr int kSendOnly = -1;             // as a time-out: send and read no reply
    static constexpr int kOneAttempt = 1;
    static constexpr size_t kCommandBytes =
        192;  // room for the longest text of the table, a 127-character name included

    // Results of the exchange.
    static constexpr int kAccepted = qvport::kTextAccepted;  // status 0x11 or 0x01
    static constexpr int kFailed = qvport::kTextFailed;      // lost camera, socket, wait or receive failure
    static constexpr int kNoAnswer = qvport::kTextNoAnswer;  // nothing came in any attempt
    static constexpr int kNotSent = qvport::kTextNotSent;    // the text did not go out whole
    // Any other result is the reply's status.

    // Camera states as the transport sees them.
    static constexpr uint8_t kStateLost = 0x11;                                // set when the watchdog loses the camera
    static constexpr uint8_t kStateDownloadFirst = 5, kStateDownloadLast = 6;  // a download may run

    static constexpr bool InRange(uint8_t state, uint8_t first, uint8_t last) {
        return state >= first && state <= last;
    }
    // While a download may run the camera takes only some settings, and a close stops it.
    static constexpr bool Downloading(uint8_t state) { return InRange(state, kStateDownloadFirst, kStateDownloadLast); }

    static inline uint32_t m_nEnumIPAdd = 0;  // the adapter discovery uses; 0 = every adapter

    static void LinkInit(const _QV_LINKINIT& record);

    CKFPort();
    // Releases whatever an open left, as Close would.
    ~CKFPort() override;

    // ---- life cycle ----
    bool Open(_QV_ENUMITEMEX* item);
    bool Close();
    void Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing);
    bool GetEnumInfo(_QV_ENUMITEMEX* item);
    bool GetVendorInfo(_VENDOR_INFO* info);
    bool GetControllersVersion(uint32_t* firmware, uint32_t* hardware);
    bool GetLatestFrameIndex(uint32_t* index);

    // ---- the command exchange ----
    // The binary slot stays the base's: it fails on this transport.
    using CCamPort::SendCmdAndGetRsp;
    // One text exchange with the camera at `cameraIp`: kAccepted, the reply's
    // status, or kFailed / kNoAnswer / kNotSent. A time-out of kSendOnly sends and
    // reads nothing. A datagram that does not echo the command's code is not its
    // reply and is passed over. Without `bypass`, a lost camera fails at once
    // with PO_ERR_GE_DISCONNECTED and nothing is sent.
    int SendCmdAndGetRsp(const char* command, KFReply& reply, const char* cameraIp, int timeout, int attempts,
                         int bypass);

    // One text of the table to this port's camera, with its bus address as the
    // first value and `args` after it, one attempt: the exchange's result.
    template <typename... Args>
    int Command(const KFText& text, KFReply& reply, int timeout, Args... args) {
        return CommandTo(m_KF.cameraIp, m_KF.camAddress.load(), text, reply, timeout, args...);
    }
    // The same with the command time-out: true when the camera accepted it.
    template <typename... Args>
    bool Ask(const KFText& text, KFReply& reply, Args... args) {
        return Command(text, reply, kCommandTimeout, args...) == kAccepted;
    }
    // The same to the camera at `cameraIp` with bus address `address`.
    template <typename... Args>
    int CommandTo(const char* cameraIp, uint8_t address, const KFText& text, KFReply& reply, int timeout,
                  Args... args) {
        char command[kCommandBytes];
        FormatCommand(command, address, text, args...);
        return SendCmdAndGetRsp(command, reply, cameraIp, timeout, kOneAttempt, 0);
    }
    // The text as it goes out (the identify text takes no address).
    template <typename... Args>
    static void FormatCommand(char (&out)[kCommandBytes], uint8_t address, const KFText& text, Args... args) {
        snprintf(out, sizeof out, text.format, static_cast<unsigned>(address), args...);
    }

    // The command semaphore held for each exchange; 0 at once without one.
    int KALock(uint32_t milliseconds) { return m_CmdLock.Wait(milliseconds); }
    void KAUnLock() { m_CmdLock.Release(); }

    // ---- camera operations ----
    bool SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) override;
    bool GetIpAddress(_QV_ENUMITEMEX* item, uint32_t* address, uint32_t* mask) override;
    bool ReadRegister(uint8_t reg, uint8_t* value) override;
    bool WriteRegister(uint8_t reg, uint8_t value) override;
    bool GetPortParameter(QV_PARAM parameter, uint32_t* value) override;
    bool EraseMemory() override;
    bool GetStatus2(uint32_t* status) override;
    // The settings record as commands, and rebuilt from queries (kf_settings.cpp).
    bool WriteData2(void* settings, uint32_t length) override;
    int ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) override;
    bool ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) override;
    // Refuses a name the command text cannot carry: '"', CR, LF, or longer than 127 characters.
    bool WriteCameraName(const char* name) override;
    bool Attach() override;
    bool StopGrab(uint32_t* frames) override;
    bool Trigger() override;
    bool Reset() override;
    bool ReadWriteCameraComment(uint32_t write, void* text) override;
    // The watchdog thread announces while the driver may set the callback.
    bool SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) override;

    // ---- frame download (kf_frame_download.cpp) ----
    // A frame, or the last frame's border block, for the request record at the
    // head of `buffer` (ports/common/text_frame_request.h); the answer
    // overwrites the buffer and never goes beyond `length`.
    //
    // A read is bounded by its attempts and their waits. A recorded frame takes
    // at most the download set-up (three commands), then six attempts, each a
    // frame-range query while the first frame is not known and the frame's
    // reception, with the rate step and the abort between attempts and the rate
    // relaxed after a good frame: 20 commands of at most 1.2 s and 6 receptions.
    // A reception waits at most 8 s for the first datagram and 1 s for each
    // further one of a frame filling `length` in 32,768-byte datagrams (a
    // header, ceil(length / 32,760) data datagrams, the length), in all, however
    // the camera trickles: 8 s + (1 + ceil(length / 32,760)) s. At worst
    // 24 s + 6 x that, 84 s for up to 32,760 bytes. A live frame: 11 commands
    // and 6 receptions whose first wait is 0.5 s, 28.2 s for up to 32,760
    // bytes. A command may also wait for a watchdog poll that holds the link
    // (1 s at most, one poll per 10 s without announcements).
    bool ReadData(void* buffer, uint32_t length) override;
    // One request of a frame and its reception on attempt `attempt`: 0 with
    // `count` (in: the room, out: the frame's length) when the frame came
    // whole, kReceptionFailed, or a set-up failure (kFrameSocket ...).
    int MyReadData(uint8_t* buffer, uint32_t& count, uint8_t address, const char* cameraIp, uint32_t mode,
                   uint32_t frame, int attempt);

    static constexpr int kReceptionFailed = -2;
    static constexpr int kFrameSocket = -1, kFrameBind = -3, kLiveRequestNotSent = -6, kFrameRequestNotSent = -7,
                         kFrameSocketOptions = -8;

    // ---- state ----
    uint8_t CamState() const { return m_KF.camState.load(); }
    bool IsDisconnected() const { return m_KF.disconnected.load() != 0; }
    const char* CameraIp() const { return m_KF.cameraIp; }
    uint8_t CamAddress() const { return m_KF.camAddress.load(); }

protected:
    // The command link of one exchange; a test gives an in-process camera. Null
    // when no socket can be made.
    virtual std::unique_ptr<CCommandChannel> OpenCommandChannel(const char* cameraIp);
    // The announcement socket of an open port; null when it cannot be made.
    virtual std::unique_ptr<CDatagramSource> OpenAnnouncementSource();
    // "54" to every camera, by limited broadcast from each adapter discovery
    // asks on; no reply is read and failures are silent.
    virtual void Broadcast();
    // The socket a frame is streamed to, at `port` of the adapter `adapterIp`;
    // null with the reason in `failure` (PO_ERR_GE_SOCKET_OPEN,
    // PO_ERR_GE_SOCKET_OPTIONS, PO_ERR_GE_BIND). A test gives scripted datagrams.
    virtual std::unique_ptr<qvport::CImageDatagramSource> OpenFrameSource(uint32_t adapterIp, uint16_t port,
                                                                          uint32_t* failure);

    // ---- the watchdog's questions ----
    void Announcement(const char* text, size_t length, uint32_t sender, int socketId) override;
    bool PollState(uint8_t* state) override;
    void CameraLost() override;
    void CameraBack(uint8_t state) override;

    // "<text>_[<camera address>]" to the application's callback, if any.
    void Announce(const char* text, const char* senderIp);

    KFLink m_KF;
    KFDownloadCache m_Download;
    KFFrameState m_Frame;
    qvport::CKFFrameReceiver m_Receiver;
    CPortLock m_CmdLock;  // held for each exchange, so that the watchdog's poll and a caller's command never overlap
    qvport::CKFWatchdog m_Watchdog;
    qvport::CAnnouncementRelay m_Announcer;  // the callback and its context

private:
    // Undoes what an open made: the thread and its socket, then the semaphores.
    void Release();
    // The download format and size for `flags`, when they differ from the last.
    bool PrepareDownload(uint32_t flags);
    // The received frame in `buffer` as the request asks for it: decoded, passed
    // through with its JPEG header, or 8-bit through the border's table.
    bool DeliverFrame(uint8_t* buffer, uint32_t length, uint32_t count, const TextFrameRequest& request);
    // The download rate limit in force, sent to the camera.
    void SetNetPerf(uint32_t value);
    // The commands of Open after the thread runs, stopping at the first failure.
    bool Greet();
};
