// One exchange of the text protocol (KF and BN cameras) over a command link:
// the text goes out, and the first datagram that echoes its code is its reply.
// The lock, the choice of link and the lost-camera test stay with each
// transport, which differ there.
#pragma once

#include <cstdint>

#include "platform/os_types.h"
#include "platform/trace.h"
#include "ports/common/command_channel.h"
#include "ports/common/text_reply.h"

namespace qvport {

// Results of the exchange. Any other result is the reply's status.
enum : int {
    kTextAccepted = 1,   // status 0x11 or 0x01
    kTextFailed = -1,    // wait or receive failure
    kTextNoAnswer = -2,  // nothing came in any attempt
    kTextNotSent = -4,   // the text did not go out whole
};

// As a wait: send and read no reply.
inline constexpr int64_t kTextSendOnly = -1;

// Where the transports differ.
struct TextExchangeRules {
    bool traceNoAnswer;  // a line "ERR: time-out = 0" when the attempts run out
    // Drop whatever already waits on the link before sending: a link kept open
    // across exchanges may hold a late reply to an earlier one.
    bool drainFirst;
};

// Sends `command` up to `attempts` times, each waiting `waitUs` microseconds
// (kTextSendOnly: send once and read nothing). A datagram that does not echo
// the command's code is not its reply: it is passed over and the wait goes on.
// Trace lines go to `trace` with `traceId`.
int TextExchange(CCommandChannel& channel, const char* command, TextReply& reply, int64_t waitUs, int attempts,
                 CXTrace& trace, uint32_t traceId, const TextExchangeRules& rules);

// Holds a text port's command semaphore (its KALock and KAUnLock) for one exchange.
template <typename Port>
class TTextExchangeLock {
public:
    explicit TTextExchangeLock(Port& port) : m_port(port) { m_port.KALock(OS_INFINITE); }
    ~TTextExchangeLock() { m_port.KAUnLock(); }
    TTextExchangeLock(const TTextExchangeLock&) = delete;
    TTextExchangeLock& operator=(const TTextExchangeLock&) = delete;

private:
    Port& m_port;
};

}  // namespace qvport
