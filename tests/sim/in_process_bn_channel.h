// A channel of a BN port wired straight to a simulated BN camera in the same
// process: the port's command channel (one for the open port) or the channel of
// one frame transfer. What the port sends is answered by the camera model from
// this channel's own port number, so a transfer belongs to the channel that
// asked for it; answers wait in this channel's queue until received. A receive
// with nothing queued waits the time it is given, as a socket would.
//
// BN keeps one socket for the open port: a reply that comes late (a scripted
// Late reply, a Delay of the transfer) is queued once a receive has waited in
// vain, so the NEXT exchange on the same channel finds it first. Replies from
// another address never reach the port (its channel takes the camera's alone).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/common/command_channel.h"
#include "tests/sim/in_process_text_channel.h"
#include "tests/sim/sim_bn_model.h"

namespace qvsim {

class CInProcessBNChannel : public CCommandChannel {
public:
    static constexpr uint32_t kHostAddress = 0xC6120001;  // 198.18.0.1

    // `faults` may be shared by the channels of one test (see TextChannelFaults).
    explicit CInProcessBNChannel(CSimBNModel& model, uint32_t host = kHostAddress,
                                 std::shared_ptr<TextChannelFaults> faults = nullptr);

    int Send(const uint8_t* datagram, size_t length) override;
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override;

    // The local port the camera sees (each channel has its own).
    uint16_t Port() const { return m_port; }
    // What this channel sent, in order; the capacities its receives gave.
    std::vector<std::string> Sent() const;
    std::vector<size_t> ReceiveCapacities() const;
    // Replies waiting (late ones included).
    size_t Queued() const;

private:
    CSimBNModel& m_model;
    uint32_t m_host;
    uint16_t m_port;
    std::shared_ptr<TextChannelFaults> m_faults;
    CReplyQueue m_replies;
    mutable std::mutex m_mutex;  // the logs
    std::vector<std::string> m_sent;
    std::vector<size_t> m_capacities;
};

}  // namespace qvsim
