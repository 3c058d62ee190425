// A port whose camera speaks the binary command protocol over a datagram link:
// the command exchange (stamp, send, wait, match, retry) that every binary
// camera operation ends in. The Gigabit-Ethernet transports give it their
// socket as the command channel and add discovery, keep-alive, announcements and
// image transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os_sem.h"
#include "ports/common/cam_port.h"
#include "ports/common/command_channel.h"

class CBinaryLinkPort : public CCamPort {
public:
    CBinaryLinkPort();
    ~CBinaryLinkPort() override;

    // The link commands go over, kept from one command to the next. Without one,
    // each exchange opens a link of its own (OpenCommandChannel) and closes it
    // again; when none can be opened the exchange fails (GE_RC_SOCKET). A link
    // that fails to send, wait or receive is closed and forgotten.
    void SetCommandChannel(std::unique_ptr<CCommandChannel> channel);
    CCommandChannel* CommandChannel() const { return m_pChannel.get(); }

    // Tries a command until an answer is accepted: once for Debug, five times on
    // the 10/100 link, twice otherwise; only time-outs are tried again.
    int SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                         int bypass) override;

    // One exchange: 0 or a GE_RC_* result; `received` gets the number of answer
    // bytes in `response` (also when the answer was not accepted).
    virtual int SingleSendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                                       int bypass, int* received);

    // The command semaphore that makes each single exchange atomic.
    int KALock(uint32_t milliseconds);
    void KAUnLock();
    bool CreateCommandLock();
    void DestroyCommandLock();

    // Set while the keep-alive considers the camera lost: exchanges without
    // bypass then fail at once with PO_ERR_GE_DISCONNECTED.
    void SetDisconnected(bool lost) { m_bDisconnected.store(lost ? 1 : 0); }
    bool IsDisconnected() const { return m_bDisconnected.load() != 0; }

protected:
    // A link for one exchange when the port keeps none; null when none can be
    // made. Called with the command semaphore held.
    virtual std::unique_ptr<CCommandChannel> OpenCommandChannel();

    // Discards what waits on the link; the number of bytes discarded.
    uint32_t EmptyRcvBuffer(CCommandChannel& channel, uint32_t size);
    // The same over any link: `takeWaiting` waits at most the time it is given
    // for datagrams and drops what came, returning the bytes dropped (0 when
    // nothing came or the link failed).
    uint32_t EmptyRcvBuffer(const std::function<uint32_t(uint64_t waitUs)>& takeWaiting);

    // Stamps a command for sending (marker, base flag, the next sequence id) and
    // returns its id. Called with the command semaphore held.
    uint16_t StampCommand(uint8_t* command);
    // The trace lines of a command and of its answer ("CMD: ", "RSP: "); the
    // answer's status is named when `withStatus` is set and it is not 0.
    void TraceCommand(const uint8_t* command, int length);
    void TraceAnswer(const uint8_t* answer, int length, bool withStatus);
    // The command's length field, when it is one the exchange can send; else 0.
    static uint16_t SendableLength(const uint8_t* command, const uint8_t* response, int responseSize);

    std::unique_ptr<CCommandChannel> m_pChannel;
    CPortLock m_CmdLock;  // makes each single exchange atomic
    std::atomic<uint32_t> m_bDisconnected{0};
};
