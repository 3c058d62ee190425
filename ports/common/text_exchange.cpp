#include "ports/common/text_exchange.h"

#include <chrono>
#include <cstring>

#include "ports/common/cmd_protocol.h"
#include "ports/common/text_codec.h"

namespace qvport {
namespace {

// Status 0x11 and status 0x01 (taken as its own value) accept a command.
constexpr int kStatusAccepted = 0x11;

// Every error line of the exchange prints this number.
constexpr int kTracedFailure = 0;

// Empties the link of what came before this exchange.
void Drain(CCommandChannel& channel) {
    uint8_t stale[TextReply::kCapacity];
    while (channel.Receive(stale, sizeof stale, 0) > 0) {
    }
}

}  // namespace

int TextExchange(CCommandChannel& channel, const char* command, TextReply& reply, int64_t waitUs, int attempts,
                 CXTrace& trace, uint32_t traceId, const TextExchangeRules& rules) {
    const size_t length = strlen(command);
    const char* codeChars = TextCommandCode(command);
    const int code = codeChars != nullptr ? hex2c(codeChars) : 0;
    char descr[CXTrace::kDescrBytes];
    CXTrace::GetKFCommandDescr(code, descr);
    char shown[CXTrace::kKFCommandTextBytes];
    CXTrace::GetKFCommandString(command, shown);
    const auto* bytes = reinterpret_cast<const uint8_t*>(command);

    if (rules.drainFirst) Drain(channel);

    if (waitUs == kTextSendOnly) {
        trace.Trace(traceId, 1, "CMD: %s(%s) - No required rsp", shown, descr);
        if (channel.Send(bytes, length) != GE_RC_OK) {
            trace.Trace(traceId, 1, "ERR: sendto = %d", kTracedFailure);
            return kTextNotSent;
        }
        return kTextAccepted;
    }

    using Clock = std::chrono::steady_clock;
    for (int made = 0; made < attempts; ++made) {
        trace.Trace(traceId, 1, "CMD: %s(%s)", shown, descr);
        if (channel.Send(bytes, length) != GE_RC_OK) {
            trace.Trace(traceId, 1, "ERR: sento = %d", kTracedFailure);
            return kTextNotSent;
        }
        const auto deadline = Clock::now() + std::chrono::microseconds(waitUs > 0 ? waitUs : 0);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            reply.Clear();
            const int got = channel.Receive(reinterpret_cast<uint8_t*>(reply.text), TextReply::kCapacity,
                                            static_cast<uint64_t>(left));
            if (got == GE_RC_SELECT) {
                trace.Trace(traceId, 1, "ERR: select = %d", kTracedFailure);
                return kTextFailed;
            }
            if (got == 0) break;  // the next attempt sends again
            reply.length = got > 0 ? static_cast<size_t>(got) : 0;
            // A datagram without a status is no reply at all.
            if (got < 0 || !reply.Has(TextReply::kStatusAt, TextReply::kCodeDigits)) {
                reply.Clear();
                trace.Trace(traceId, 1, "ERR: recvfrom = %d", kTracedFailure);
                return kTextFailed;
            }
            // Another command's reply, whose fields would be read as this one's:
            // passed over like a datagram from anyone else.
            if (!reply.EchoesCommand(command)) continue;
            if (trace.IsLogEnabled() != QV_TRACE_OFF) {
                CXTrace::GetKFCommandString(reply.text, shown);
                trace.Trace(traceId, 1, "RSP: %s", shown);
            }
            const int status = reply.Status();
            return status == kStatusAccepted ? kTextAccepted : status;
        }
    }
    reply.Clear();
    if (rules.traceNoAnswer) trace.Trace(traceId, 1, "ERR: time-out = %d", kTracedFailure);
    return kTextNoAnswer;
}

}  // namespace qvport
