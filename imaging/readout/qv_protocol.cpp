/*
 * Runs a camera frame read as a fixed sequence of port calls, with the QvProtocol row supplying
 * the arguments and the number of counter passes. The order matters: held bytes and frame come
 * through the same ReadData call, so the held ones must be drained first or they would land in the
 * picture. After a successful read the caller still owes StopQvRead; the player path is a single
 * ReadImage call.
 */
#include "imaging/readout/qv_protocol.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLeadingUnit = 512;
constexpr int kCounterStart = 0;  // the counters are set without starting a recording
constexpr int64_t kNoLastAddress = -1;
constexpr int kNoPostTrigger = -1;

uint32_t LeadingBytes(const QvProtocol& protocol, uint16_t trash) {
    if (!protocol.roundLeading512) return trash;
    // Rounds up: 0 stays 0, 1 gives 512, 513 gives 1024. A count of 65535 gives 65536, which needs
    // the 32-bit result.
    return (uint32_t{trash} + kLeadingUnit - 1) / kLeadingUnit * kLeadingUnit;
}

}  // namespace

QV_ERROR ReadQvFrame(const ReadOutContext& ctx, const QvProtocol& protocol, uint64_t address, uint8_t* into,
                     uint32_t bytes, int32_t mode2, uint32_t& delivered) {
    delivered = 0;
    if (ctx.port == nullptr || ctx.host == nullptr) return QV_ERR_PORT;
    ReadOutPort& port = *ctx.port;
    uint16_t trash = 0;
    if (port.GetBufferTrashSize(&trash) != 0) return QV_ERR_PORT;
    const int passes = protocol.countersTwice ? 2 : 1;
    for (int i = 0; i < passes; ++i)
        if (ctx.host->SetMemoryCounters(kCounterStart, static_cast<int64_t>(address), kNoLastAddress, kNoPostTrigger) !=
            QV_ERR_NONE)
            return QV_ERR_PORT;
    // The prepare's answer is not awaited: a read it did not prepare fails itself.
    port.PrepareForRead(protocol.prepareA, 0);

    const uint32_t leading = LeadingBytes(protocol, trash);
    if (leading > ctx.work[0].size()) {
        // The prepare has already gone out, so this exit has to end the read itself.
        StopQvRead(port, protocol, mode2);
        return QV_ERR_FAILED;
    }
    if (leading != 0 && port.ReadData(ctx.work[0].data(), leading) != 0) return QV_ERR_PORT;
    std::memset(into, 0, bytes);
    if (port.ReadData(into, bytes) != 0) return QV_ERR_PORT;
    delivered = bytes;
    return QV_ERR_NONE;
}

void StopQvRead(ReadOutPort& port, const QvProtocol& protocol, int32_t mode2) {
    port.StopReading(protocol.stopA, protocol.stopMode2 ? mode2 : 0);
}

QV_ERROR ReadQvPlayerFrame(ReadOutPort& port, uint64_t address, uint8_t* into, uint32_t bytes, int32_t mode,
                           uint32_t& delivered) {
    std::memset(into, 0, bytes);
    uint32_t reported = 0;
    if (port.ReadImage(address, 0, into, bytes, mode, 0, &reported) != 0) return QV_ERR_PORT;
    // For 1024 bytes asked, a report of 0 gives 1024, 600 gives 600 and 2000 is capped at 1024.
    delivered = reported == 0 ? bytes : std::min(reported, bytes);
    return QV_ERR_NONE;
}
