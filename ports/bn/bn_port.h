// The transport of the BN cameras: the text protocol (ports/common/text_*.h)
// with the BN texts (bn_commands.h) on the camera's UDP port 1025, one command
// link kept for the open port, time-outs in microseconds, a keep-alive that
// polls the camera's state, the camera's state codes converted to the driver's
// (bn_status.h), the settings record as commands (bn_settings.cpp) and the
// frame transfer (bn_dlf_transfer.h, bn_frame_download.cpp).
//
// Built beside the KF transport, not on it: the two share the text protocol's
// functions, while every operation differs in its texts, widths or rules.
//
// It offers no flash operations and no address query of its own: the entry
// points take the memory card layer of the port base class for the flash, and
// the base's failing address query.
//
// A port object is opened once (Open) and closed once (Close). Objects made for
// one call of an entry point (enumeration, address changes) are never opened:
// they make a link for each exchange and take no command lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "QvPort.h"
#include "ports/bn/bn_commands.h"
#include "ports/bn/bn_dlf_transfer.h"
#include "ports/common/border_data.h"
#include "ports/common/cam_port.h"
#include "ports/common/command_channel.h"
#include "ports/common/keep_alive.h"
#include "ports/common/port_entries.h"
#include "ports/common/text_announcement.h"
#include "ports/common/text_exchange.h"
#include "ports/common/text_reply.h"

// The link to the camera. Open writes it before the keep-alive starts, except
// the bus address, which Open learns while the keep-alive may already poll; the
// state, the lost flag and the last polled state are written by the keep-alive
// thread and read by the callers' threads. Those are atomics. The download
// fields are used under the driver's port lock.
struct BNLink {
    static constexpr size_t kCameraIpBytes = 32;
    static constexpr int32_t kNoFirstFrame = 9999999;
    static constexpr int32_t kNoHeight = -1;

    std::atomic<uint8_t> camState{0};       // converted state: query 40, set here, or 17 while lost
    std::atomic<uint32_t> disconnected{0};  // 1 while the keep-alive counts the camera lost
    std::atomic<uint8_t> camAddress{0};     // the bus address written into every command
    std::atomic<uint32_t> polledState{0};   // the camera's own code in the keep-alive's last answer
    char cameraIp[kCameraIpBytes] = "";     // dotted; where every command goes
    uint8_t camTypeCode = 0;                // from the attach reply
    int32_t firstFrame = kNoFirstFrame;     // number of the first recorded frame
    int32_t dlHeight = kNoHeight;           // rows of a frame: 144 or 384
};

class CBNPort : public CCamPort, protected qvport::CKeepAliveTarget {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::BN;

    static constexpr uint16_t kCommandPort = 1025;      // the camera's; also of discovery and the frame transfer
    static constexpr uint32_t kCameraIdBase = 0x40000;  // camera ids this plug-in gives
    static constexpr uint32_t kLocalListSize = 128;     // cameras one discovery lists

    // Time-outs in microseconds.
    static constexpr int64_t kCommandTimeoutUs = 8000000;
    static constexpr int64_t kPollTimeoutUs = 5000000;    // the keep-alive's poll
    static constexpr int64_t kReadyTimeoutUs = 15000000;  // Ready of a start request
    static constexpr int64_t kSendOnly = qvport::kTextSendOnly;
    static constexpr int kOneAttempt = 1;
    static constexpr size_t kCommandBytes = 192;  // room for the longest text, a 127-character name included

    // The keep-alive polls every 5 s, one try, connected or lost.
    static constexpr qvport::KeepAliveTiming kKeepAlive{
        .connectedMs = 5000, .lostMs = 5000, .connectedTries = 1, .lostTries = 1};

    // Results of the exchange; any other is the reply's status.
    static constexpr int kAccepted = qvport::kTextAccepted;
    static constexpr int kLostCamera = 0;  // the keep-alive counts the camera lost: nothing sent
    static constexpr int kFailed = qvport::kTextFailed;
    static constexpr int kNoAnswer = qvport::kTextNoAnswer;
    static constexpr int kNotSent = qvport::kTextNotSent;

    // Converted camera states the transport looks at.
    static constexpr uint8_t kStateLost = 17;
    static constexpr uint8_t kStateDownloadFirst = 5, kStateDownloadLast = 6;

    static inline uint32_t m_nEnumIPAdd = 0;  // the adapter discovery uses; 0 = every adapter

    static void LinkInit(const _QV_LINKINIT& record);

    CBNPort();
    // Releases whatever an open left, as Close would.
    ~CBNPort() override;

    // ---- life cycle ----
    bool Open(_QV_ENUMITEMEX* item);
    bool Close();
    void Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing);
    bool GetEnumInfo(_QV_ENUMITEMEX* item);
    bool GetVendorInfo(_VENDOR_INFO* info);
    bool GetControllersVersion(uint32_t* firmware, uint32_t* hardware);
    bool GetLatestFrameIndex(uint32_t* index);

    // ---- the command exchange ----
    using CCamPort::SendCmdAndGetRsp;
    // One text exchange with the camera at `cameraIp`, waiting `timeoutUs` per
    // attempt (kSendOnly: send and read nothing): kAccepted, the reply's
    // status, or kFailed / kNoAnswer / kNotSent. Without `bypass`, a lost camera
    // gives kLostCamera at once with PO_ERR_GE_DISCONNECTED and nothing is sent.
    // Whatever waits on the kept link is dropped before the text goes out, and a
    // datagram that does not echo the command's code is passed over.
    int SendCmdAndGetRsp(const char* command, TextReply& reply, const char* cameraIp, int64_t timeoutUs, int attempts,
                         int bypass);

    // A text (a printf format whose first value is the bus address) to this
    // port's camera with `args` after the address, one attempt.
    template <typename... Args>
    int Command(const char* format, TextReply& reply, int64_t timeoutUs, Args... args) {
        return CommandTo(m_BN.cameraIp, m_BN.camAddress.load(), format, reply, timeoutUs, args...);
    }
    template <typename... Args>
    int CommandTo(const char* cameraIp, uint8_t address, const char* format, TextReply& reply, int64_t timeoutUs,
                  Args... args) {
        char command[kCommandBytes];
        FormatCommand(command, address, format, args...);
        return SendCmdAndGetRsp(command, reply, cameraIp, timeoutUs, kOneAttempt, 0);
    }
    // A row of the table with the command time-out: true when the camera accepted it.
    template <typename... Args>
    bool Ask(const TextCommand& text, TextReply& reply, Args... args) {
        return Command(text.format, reply, kCommandTimeoutUs, args...) == kAccepted;
    }
    // A query and one field of its answer.
    bool AskField(const TextCommand& text, const TextField& field, uint32_t& value) {
        TextReply reply;
        return Ask(text, reply) && reply.Read(field, value);
    }
    template <typename... Args>
    static void FormatCommand(char (&out)[kCommandBytes], uint8_t address, const char* format, Args... args) {
        snprintf(out, sizeof out, format, static_cast<unsigned>(address), args...);
    }

    // The command semaphore held for each exchange; 0 at once without one.
    int KALock(uint32_t milliseconds) { return m_CmdLock.Wait(milliseconds); }
    void KAUnLock() { m_CmdLock.Release(); }

    // ---- camera operations ----
    bool SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) override;
    bool ReadRegister(uint8_t reg, uint8_t* value) override;
    bool WriteRegister(uint8_t reg, uint8_t value) override;
    // A request record {mode, frame, flags} in the buffer's first 12 bytes,
    // answered in the buffer (bn_frame_download.cpp).
    //
    // A recorded frame of r rows is bounded by its attempts and their waits:
    // the split query while the height is not known, then six attempts, each a
    // frame-range query while the first frame is not known and the transfer,
    // with Stop between attempts: 12 commands of at most 8 s and 6 transfers.
    // A transfer waits at most 5 s for its first chunk and 0.1 s for each
    // further datagram of the frame in whole 24,576-byte chunks (the chunks,
    // the border), in all, however small the chunks the camera sends:
    // 5 s + ceil(r x 512 / 24,576) x 0.1 s, 5.3 s for 144 rows and 5.8 s for
    // 384. At worst 96 s + 6 x that: 127.8 s for 144 rows, 130.8 s for 384,
    // and a keep-alive poll that holds the link as the read begins (5 s at
    // most, at most two). Live requests and borders send nothing.
    bool ReadData(void* buffer, uint32_t length) override;
    bool GetPortParameter(QV_PARAM parameter, uint32_t* value) override;
    bool EraseMemory() override;
    bool GetStatus2(uint32_t* status) override;
    // The settings record as commands, and rebuilt from queries (bn_settings.cpp).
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
    // The keep-alive thread announces while the driver may set the callback.
    bool SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) override;

    // ---- state ----
    uint8_t CamState() const { return m_BN.camState.load(); }
    bool IsDisconnected() const { return m_BN.disconnected.load() != 0; }
    const char* CameraIp() const { return m_BN.cameraIp; }
    uint8_t CamAddress() const { return m_BN.camAddress.load(); }
    uint8_t CamTypeCode() const { return m_BN.camTypeCode; }
    int32_t DownloadHeight() const { return m_BN.dlHeight; }

protected:
    // The command link to the camera's port 1025: the one of the open port, or
    // one for a single exchange. A test gives an in-process camera. Null when
    // no socket can be made.
    virtual std::unique_ptr<CCommandChannel> OpenCommandChannel(const char* cameraIp);
    // The link of one frame transfer (its own socket, a large receive buffer),
    // taking datagrams from the camera only.
    virtual std::unique_ptr<CCommandChannel> OpenTransferChannel(const char* cameraIp);
    // "54" to every camera, by limited broadcast; no reply is read.
    virtual void Broadcast();
    // `text` by limited broadcast to port 1025 from `adapterIp` (any local
    // address when 0 or 0xFFFFFFFF); failures are silent.
    virtual void BroadcastCmd(const char* text, uint32_t adapterIp);

    // ---- the keep-alive's questions ----
    int CheckStatus(int tries) override;
    void CameraLost() override;
    void CameraBack(bool rebooted) override;

    // "<text>_[<camera address>]" to the application's callback, if any.
    void Announce(const char* text);

    BNLink m_BN;
    BORDER_DATA m_Border{};  // border of the last frame received whole, host order
    CPortLock m_CmdLock;  // held for each exchange, so that the keep-alive's poll and a caller's command never overlap
    std::unique_ptr<CCommandChannel> m_pCmdChannel;  // the open port's link, used under m_CmdLock
    qvport::CKeepAlive m_KeepAlive;
    CDlfTransfer m_Transfer;                 // the frame transfer's state and scratch, under the port lock
    qvport::CAnnouncementRelay m_Announcer;  // the callback and its context

private:
    // Undoes what an open made: the keep-alive, the link, then the semaphores.
    void Release();
    // The commands of Open after the keep-alive runs, stopping at the first failure.
    bool Greet();
    // A recorded frame into the caller's buffer (bn_frame_download.cpp).
    bool ReadRecordedFrame(uint8_t* buffer, uint32_t length, uint32_t frame);
    int MyReadData(uint8_t* buffer, uint32_t frame);
};
