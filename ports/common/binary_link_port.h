// A port whose camera speaks the binary command protocol over a datagram link:
// the command exchange (stamp, send, wait, match, retry) that every binary
// camera operation ends in. The Gigabit-Ethernet transports give it their
// socket as the command channel and add discovery, keep-alive, announcements and
// image transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os_sem.h"
#include "ports/common/cam_port.h"
#include "ports/common/command_channel.h"

class CBinaryLinkPort : public CCamPort {
public:
    CBinaryLinkPort();
    ~CBinaryLinkPort() override;

    // The link commands go over; without one every exchange fails (GE_RC_SOCKET).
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
    // Discards what waits on the link; the number of bytes discarded.
    uint32_t EmptyRcvBuffer(uint32_t size);

    std::unique_ptr<CCommandChannel> m_pChannel;
    CPortLock m_CmdLock;  // makes each single exchange atomic
    std::atomic<uint32_t> m_bDisconnected{0};
};
