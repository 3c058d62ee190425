// The command channel of a KF port wired straight to a simulated KF camera in
// the same process: one channel per exchange, as the port makes one socket per
// exchange. What the port sends is answered by the camera model; the reply waits
// in this channel's queue until the port receives it. A receive with nothing
// queued waits the time it is given, as a socket would.
//
// As on the network, a late reply arrives only after the wait it missed (in this
// channel, never in a later one), and a reply from another address never
// reaches the port (the port's channel takes replies only from its camera).
// Announcements go to a scripted announcement feed, from the camera's address.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ports/common/command_channel.h"
#include "tests/sim/in_process_channel.h"
#include "tests/sim/receive_pause.h"
#include "tests/sim/sim_kf_model.h"

namespace qvsim {

// Failures of the channel itself, shared by the channels of one test: the next
// `failSends` sends return `sendResult`, the next `failReceives` receives
// `receiveResult` (GE_RC_* values); each reply comes `pause` after its command.
struct TextChannelFaults {
    std::mutex mutex;
    int failSends = 0, sendResult = 0;
    int failReceives = 0, receiveResult = 0;
    ReceivePause pause;

    // True, with the result, when this send or receive is to fail (counted).
    bool TakeSend(int& result);
    bool TakeReceive(int& result);
};

// The replies waiting at one in-process channel: what the camera answers at
// once is received in order, from its arrival on; what comes late joins them
// only once a receive has waited in vain (so the channel's next exchange finds
// it first).
class CReplyQueue {
public:
    void Push(std::string bytes, bool late, ReceivePause::Clock::time_point arrival = ReceivePause::Clock::now());
    // Waits at most `waitUs` for a reply and copies at most `capacity` bytes of
    // it: their count, 0 when nothing came in time, GE_RC_RECVFROM for an empty
    // datagram (as the UDP channel gives).
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs);
    size_t Size() const;  // late ones included

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    CArrivals<std::string> m_queue;
    std::deque<std::string> m_late;
};

class CInProcessTextChannel : public CCommandChannel {
public:
    // `host` is the address the camera logs as the sender.
    explicit CInProcessTextChannel(CSimKFModel& model, uint32_t host = kHostAddress,
                                   std::shared_ptr<TextChannelFaults> faults = nullptr)
        : m_model(model), m_host(host), m_faults(std::move(faults)) {}

    int Send(const uint8_t* datagram, size_t length) override;
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override;

    static constexpr uint32_t kHostAddress = 0xC6120001;  // 198.18.0.1

private:
    CSimKFModel& m_model;
    uint32_t m_host;
    std::shared_ptr<TextChannelFaults> m_faults;
    CReplyQueue m_replies;
};

// Sends the model's announcements to `feed`, from `cameraAddress`, as the
// announcement socket would receive them; the model's announcer until it is
// replaced.
void AnnounceTo(CSimKFModel& model, std::shared_ptr<CScriptedSource::Feed> feed, uint32_t cameraAddress);

}  // namespace qvsim
