/*
 * Fetches one camera frame by a stop-and-wait exchange: a text request goes out, then each data
 * datagram lands directly behind the previous one in the frame buffer and is acknowledged before
 * the next receive. When the byte count reaches the expected size, the loop switches to the border
 * buffer and ends with that datagram. One time budget, computed from the frame size, shrinks
 * across the receives. The row-pair function is a separate step for the caller, run on the bytes
 * of a complete transfer.
 */
#include "ports/bn/bn_dlf_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ports/bn/bn_commands.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/exchange_wait.h"

namespace {

// Every error line of the transfer prints this number, except the time-out's.
constexpr int kTracedFailure = 0;
// The longest request takes 21 bytes with its terminator: 20 characters when the %d number fills
// 11.
constexpr size_t kTextBytes = 32;

// A text without CR LF, sent whole or not at all.
bool SendText(CCommandChannel& channel, const char* text) {
    return channel.Send(reinterpret_cast<const uint8_t*>(text), strlen(text)) == GE_RC_OK;
}

}  // namespace

int CDlfTransfer::Run(CCommandChannel& channel, uint8_t address, uint32_t frame, uint32_t expected,
                      const DlfWaits& waits, CXTrace& trace, uint32_t traceId) {
    m_expected = expected;
    // Grows only, so after a smaller frame the vector stays longer than m_expected, which is what
    // bounds Frame().
    if (m_frame.size() < size_t{expected} + 1) m_frame.resize(size_t{expected} + 1);

    char text[kTextBytes];
    snprintf(text, sizeof text, bntext::kTransferFrame, static_cast<unsigned>(address), static_cast<int>(frame));
    if (!SendText(channel, text)) return kNotSent;
    char ack[kTextBytes];
    snprintf(ack, sizeof ack, bntext::kTransferAck, static_cast<unsigned>(address));

    size_t total = 0;
    // An empty frame has no chunks: the first datagram is then taken as the border, under the
    // first wait.
    bool borderNext = expected == 0;
    uint64_t wait = waits.firstUs;
    // The time left to wait for the transfer's datagrams, in all.
    const uint64_t allowance = DlfAllowanceUs(waits, expected);
    uint64_t leftUs = qvport::ExchangeWaitFromUs(allowance);
    auto transferTimedOut = [&] {
        trace.Trace(traceId, 1, "ERR: ImageFunction transfer timeout %d",
                    static_cast<int>(std::min<uint64_t>(allowance, INT32_MAX)));
        return kTimedOut;
    };
    for (;;) {
        if (leftUs == 0) return transferTimedOut();
        // One byte more than the room left, so that a datagram too long for it shows.
        const size_t room = borderNext ? kBorderBytes : std::min(kChunkBytes, size_t{expected} - total);
        uint8_t* at = borderNext ? m_border.data() : m_frame.data() + total;
        const uint64_t waitUs = qvport::ExchangeWaitFromUs(wait);
        const auto before = std::chrono::steady_clock::now();
        const int got = channel.Receive(at, room + 1, std::min(waitUs, leftUs));
        const auto waited =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
        // Taken before leftUs shrinks: it tells whether the allowance or the single wait bounded
        // this receive, and so which time-out is traced.
        const bool cutShort = leftUs < waitUs;
        leftUs -= std::min(leftUs, static_cast<uint64_t>(std::max<int64_t>(waited.count(), 0)));
        if (got == GE_RC_SELECT) {
            trace.Trace(traceId, 1, "ERR: ImageFunction select = %d", kTracedFailure);
            return kFailed;
        }
        if (got == 0) {
            if (cutShort) return transferTimedOut();
            trace.Trace(traceId, 1, "ERR: ImageFunction select timeout %d", static_cast<int>(wait));
            return kTimedOut;
        }
        if (got < 0) {
            trace.Trace(traceId, 1, "ERR: ImageFunction recvfrom = %d", kTracedFailure);
            return kFailed;
        }
        const auto length = static_cast<size_t>(got);
        // A border that is too short also gives kOverlong.
        if (borderNext) return length == kBorderBytes ? kComplete : kOverlong;
        if (length > room) return kOverlong;
        total += length;
        if (total == expected) borderNext = true;
        // The chunk that completes the frame is acknowledged too, before the border is awaited.
        if (!SendText(channel, ack)) return kNotSent;
        wait = waits.nextUs;
    }
}

uint64_t DlfAllowanceUs(const DlfWaits& waits, uint32_t expected) {
    // Rounds up: 73728 bytes give 3 chunks, so the default waits allow 5000000 + 3 * 100000 =
    // 5300000 us.
    const uint64_t chunks = (uint64_t{expected} + CDlfTransfer::kChunkBytes - 1) / CDlfTransfer::kChunkBytes;
    return waits.firstUs + waits.nextUs * chunks;  // the chunks after the first, and the border
}

void RebuildRowPairs(const uint8_t* wire, uint8_t* rows, uint32_t rowCount) {
    constexpr size_t kPairBytes = 2 * CDlfTransfer::kRowBytes;
    constexpr size_t kGroups = CDlfTransfer::kRowBytes / 2;
    // An odd last row would be left unwritten. The two buffers must not overlap, since second is
    // written before the wire bytes at that offset are read.
    for (uint32_t pair = 0; pair < rowCount / 2; ++pair) {
        const uint8_t* from = wire + pair * kPairBytes;
        uint8_t* first = rows + pair * kPairBytes;
        uint8_t* second = first + CDlfTransfer::kRowBytes;
        for (size_t k = 0; k < kGroups; ++k) {
            // For k = 1, wire bytes 4 and 5 go to first[2] and first[3], bytes 6 and 7 to
            // second[2] and second[3].
            first[2 * k] = from[4 * k];
            first[2 * k + 1] = from[4 * k + 1];
            second[2 * k] = from[4 * k + 2];
            second[2 * k + 1] = from[4 * k + 3];
        }
    }
}
