// The UDP side of a simulated camera of the text protocol (KF on port 1027, BN
// on 1025): it takes datagrams sent to the camera's address, to the subnet's
// directed broadcast and to the limited broadcast 255.255.255.255, hands each
// to the camera with its sender, and sends the camera's answers from the
// command port: at once, after their delay, or from a second address of the
// camera network (not at all without one).
//
// Its sockets are made where the given socket maker makes them (in the tests:
// inside the camera namespace). The command port at the camera's own address is
// not shared, so that two cameras at one address show up as a failure to start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/sim/sim_sockets.h"
#include "tests/sim/sim_text.h"

namespace qvsim {

class CTextCarrier {
public:
    static constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFF;

    // What the camera does with one received datagram from ip:port; it answers
    // through Answer.
    using Handler = std::function<void(std::string_view datagram, uint32_t ip, uint16_t port)>;

    CTextCarrier(uint32_t address, uint32_t mask, uint16_t port, SocketMaker maker)
        : m_address(address), m_mask(mask), m_port(port), m_maker(std::move(maker)) {}
    ~CTextCarrier() { Stop(); }
    CTextCarrier(const CTextCarrier&) = delete;
    CTextCarrier& operator=(const CTextCarrier&) = delete;

    // Opens the sockets and starts serving on a thread of its own; false when a
    // socket cannot be made or bound.
    bool Start(Handler handler);
    // Stops and joins the thread, closes the sockets, forgets delayed answers.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // Answers scripted to come from another address go out from this one (0:
    // they are not sent).
    bool AnswerOthersFrom(uint32_t address);
    // The answer to ip:port, now or after its delay, from the command port or
    // the second address.
    void Answer(const TextAnswer& answer, uint32_t ip, uint16_t port);
    // Bytes from the command port (or the second address) to ip:port now.
    bool Send(const void* bytes, size_t length, bool fromOther, uint32_t ip, uint16_t port);

private:
    void Serve(const Handler& handler);
    // Sends the delayed answers that are due; the milliseconds until the next
    // one is, at most a poll period.
    int SendDue();

    uint32_t m_address, m_mask;
    uint16_t m_port;
    SocketMaker m_maker;
    int m_unicast = -1, m_broadcast = -1, m_limited = -1;
    std::mutex m_mutex;  // the second-address socket and the delayed answers
    int m_other = -1;
    std::vector<DelayedDatagram> m_delayed;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace qvsim
