/*
 * Carries binary commands to the camera and decides whether what comes back answers them.
 * SendCmdAndGetRsp repeats SingleSendCmdAndGetRsp while it times out; each try takes the command
 * semaphore, picks the kept channel or a temporary one, stamps a fresh sequence id, sends, waits
 * and compares code, id and status. An answer with a foreign id makes the exchange drain the link
 * before it returns. The sequence counter and the kept channel are shared between exchanges, so
 * they are used there under the semaphore.
 */
#include "ports/common/binary_link_port.h"

#include <cstring>

#include "ports/common/exchange_wait.h"

using namespace qvport;

namespace {

constexpr int kSystemFailure = -1;  // what a failed socket call returns, for the trace lines
constexpr uint32_t kDrainDatagramBytes = 1032;
constexpr uint32_t kDrainFirstWaitMs = 150;
constexpr uint32_t kDrainNextWaitMs = 100;

// Tries of one command: Debug once, more on the 10/100 link, which loses more.
constexpr int kDebugTries = 1;
constexpr int kSlowLinkTries = 5;
constexpr int kTries = 2;

// Holds the command semaphore for one exchange.
class CExchangeLock {
public:
    // Waits without limit, so a caller queues behind a running exchange, including its answer wait
    // and any drain.
    explicit CExchangeLock(CBinaryLinkPort& port) : m_port(port) { m_port.KALock(OS_INFINITE); }
    ~CExchangeLock() { m_port.KAUnLock(); }
    CExchangeLock(const CExchangeLock&) = delete;
    CExchangeLock& operator=(const CExchangeLock&) = delete;

private:
    CBinaryLinkPort& m_port;
};

}  // namespace

CBinaryLinkPort::CBinaryLinkPort() = default;

CBinaryLinkPort::~CBinaryLinkPort() = default;

// Replacing the channel destroys the former one; passing null returns the port to one link per
// exchange.
void CBinaryLinkPort::SetCommandChannel(std::unique_ptr<CCommandChannel> channel) { m_pChannel = std::move(channel); }

int CBinaryLinkPort::KALock(uint32_t milliseconds) { return m_CmdLock.Wait(milliseconds); }

void CBinaryLinkPort::KAUnLock() { m_CmdLock.Release(); }

bool CBinaryLinkPort::CreateCommandLock() { return m_CmdLock.Create(); }

void CBinaryLinkPort::DestroyCommandLock() { m_CmdLock.Destroy(); }

std::unique_ptr<CCommandChannel> CBinaryLinkPort::OpenCommandChannel() { return nullptr; }

// The length field counts the header too, so a value below kHeaderBytes is refused like one above
// kMaxCommandBytes. The response buffer must hold at least a header, since the echoed code and id
// are read from it.
uint16_t CBinaryLinkPort::SendableLength(const uint8_t* command, const uint8_t* response, int responseSize) {
    if (command == nullptr || response == nullptr || responseSize < static_cast<int>(kHeaderBytes)) return 0;
    const uint16_t length = LoadLE16(command + kHdrLength);
    return (length < kHeaderBytes || length > kMaxCommandBytes) ? 0 : length;
}

// Writes into the caller's buffer. The base flag is OR-ed in, so the caller's own flags survive
// and stamping the same buffer again for a retry changes only the id.
uint16_t CBinaryLinkPort::StampCommand(uint8_t* command) {
    const uint16_t id = m_Link.m_nSeqId++;
    command[kHdrMarker] = kCommandMarker;
    command[kHdrFlags] |= CMDF_BASE;
    StoreLE16(command + kHdrSeqId, id);
    return id;
}

void CBinaryLinkPort::TraceCommand(const uint8_t* command, int length) {
    CXTrace& trace = m_Log.m_Trace;
    if (trace.IsLogEnabled() == QV_TRACE_OFF) return;
    char descr[CXTrace::kDescrBytes];
    CXTrace::GetORVCommandDescr(command[kHdrCode], descr);
    char dump[CXTrace::kCommandTextBytes];
    CXTrace::GetORVCommandString(command, length, dump);
    trace.Trace(m_Log.m_nTraceId, 1, "CMD: %s (%s)", dump, descr);
}

void CBinaryLinkPort::TraceAnswer(const uint8_t* answer, int length, bool withStatus) {
    CXTrace& trace = m_Log.m_Trace;
    if (trace.IsLogEnabled() == QV_TRACE_OFF) return;
    char dump[CXTrace::kCommandTextBytes];
    CXTrace::GetORVCommandString(answer, length, dump);
    if (withStatus && answer[kRspStatus] != RSP_OK) {
        char status[CXTrace::kDescrBytes];
        CXTrace::GetORVCommandErrorDescr(answer[kRspStatus], status);
        trace.Trace(m_Log.m_nTraceId, 1, "RSP: %s (%s)", dump, status);
    } else {
        trace.Trace(m_Log.m_nTraceId, 1, "RSP: %s", dump);
    }
}

int CBinaryLinkPort::SingleSendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout,
                                            int noReply, int bypass, int* received) {
    if (received) *received = 0;
    // Tested before the semaphore is taken, so a command to a lost camera fails without queuing.
    // With bypass set, the exchange is tried even then.
    if (!bypass && IsDisconnected()) {
        SetErrorCode(PO_ERR_GE_DISCONNECTED);
        return GE_RC_DISCONNECTED;
    }
    const uint16_t length = SendableLength(command, response, responseSize);
    if (length == 0) return GE_RC_SENDTO;

    // Declared before the temporary channel and therefore destroyed after it: a link opened for
    // this exchange is closed while the semaphore is still held.
    CExchangeLock lock(*this);
    CXTrace& trace = m_Log.m_Trace;
    const uint32_t traceId = m_Log.m_nTraceId;
    std::unique_ptr<CCommandChannel> temporary;
    CCommandChannel* channel = m_pChannel.get();
    if (channel == nullptr) {
        temporary = OpenCommandChannel();
        if (!temporary) {
            trace.Trace(traceId, 1, "ERR: Socket = %d", kSystemFailure);
            return GE_RC_SOCKET;
        }
        channel = temporary.get();
    }
    // A link that failed is closed; the kept one is forgotten, so the next
    // exchange opens a fresh one.
    auto failed = [&](int result) {
        // Only the kept channel needs resetting; a temporary one goes with its owner on return.
        // The channel pointer must not be used after this call.
        if (temporary == nullptr) m_pChannel.reset();
        return result;
    };

    const uint8_t code = command[kHdrCode];
    const uint16_t id = StampCommand(command);
    char descr[CXTrace::kDescrBytes];
    CXTrace::GetORVCommandDescr(code, descr);
    TraceCommand(command, length);

    if (channel->Send(command, length) != 0) {
        trace.Trace(traceId, 1, "ERR: sendto = %d", kSystemFailure);
        return failed(GE_RC_SENDTO);
    }

    // Besides clearing old content, this leaves the status at 0, which is RSP_OK, so the answer
    // made up for noReply passes the acceptance test below.
    memset(response, 0, static_cast<size_t>(responseSize));
    int got = 0;
    if (noReply) {
        // Nothing will come back: the command counts as answered.
        response[kHdrCode] = code;
        StoreLE16(response + kHdrSeqId, id);
        got = static_cast<int>(kHeaderBytes);
    } else {
        got = channel->Receive(response, static_cast<size_t>(responseSize), ExchangeWaitUs(timeout));
        // Receive reports a failed wait with this value and other failures as negative numbers, so
        // it is told apart first. Zero means that nothing came in time, and the link is kept.
        if (got == GE_RC_SELECT) {
            trace.Trace(traceId, 1, "ERR: select = %d", kSystemFailure);
            return failed(GE_RC_SELECT);
        }
        if (got < 0) {
            trace.Trace(traceId, 1, "ERR: recvfrom = %d", kSystemFailure);
            return failed(GE_RC_RECVFROM);
        }
        // The channel may report more bytes than the buffer holds; the trace and the caller must
        // not go past its end.
        if (got > responseSize) got = responseSize;
        if (got == 0)
            trace.Trace(traceId, 1, "ERR: Cmd Time-Out (%s)", descr);
        else
            TraceAnswer(response, got, true);
    }
    if (received) *received = got;

    // An answer shorter than its header carries no echo to match: never accepted.
    if (got >= static_cast<int>(kHeaderBytes)) {
        const uint16_t answerId = LoadLE16(response + kHdrSeqId);
        if (response[kHdrCode] == code && answerId == id && response[kRspStatus] == RSP_OK) return GE_RC_OK;
        // Example: try one sends id 7 and times out, try two sends id 8 and receives the answer to
        // 7. The ids differ, so the link is drained and the result is GE_RC_NO_SYNC. An id of 0 on
        // either side skips this and ends as GE_RC_STATUS. With bypass the result is GE_RC_OK,
        // although the response holds the other answer.
        if (answerId != 0 && id != 0 && answerId != id) {
            // A late answer to an earlier command: drop whatever else is queued so
            // that later exchanges are not shifted too.
            trace.Trace(traceId, 1, "ERR: Cmd out of Sync (Cmd: %02X %02X - ID: %04X %04X)", response[kHdrCode], code,
                        answerId, id);
            EmptyRcvBuffer(*channel, kDrainDatagramBytes);
            return bypass ? GE_RC_OK : GE_RC_NO_SYNC;
        }
    }
    // Bytes that were not accepted, even fewer than a header, count as a status error, which the
    // caller does not repeat; only silence gives the time-out that it does.
    return got > 0 ? GE_RC_STATUS : GE_RC_TIMEOUT;
}

// Returns the answer's byte count, or 0 on failure; a noReply command yields kHeaderBytes. The
// semaphore is taken per try, so another thread's command can run between two tries.
int CBinaryLinkPort::SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                                      int bypass) {
    const uint8_t code = command ? command[kHdrCode] : 0;
    const int tries = code == CMD_DEBUG ? kDebugTries : (m_Id.m_bSlowLink ? kSlowLinkTries : kTries);
    int made = 0;
    int result = GE_RC_TIMEOUT;
    while (made < tries) {
        ++made;
        int received = 0;
        result = SingleSendCmdAndGetRsp(command, response, responseSize, timeout, noReply, bypass, &received);
        if (result == GE_RC_OK) return received;
        // A camera that answered with an error, or is known lost, is not asked again.
        if (result == GE_RC_STATUS || result == GE_RC_DISCONNECTED) return 0;
        // Send, socket, receive and sync failures end the loop after this try and are traced below
        // with the number of tries made.
        if (result != GE_RC_TIMEOUT) break;
    }
    char text[CXTrace::kDescrBytes];
    CXTrace::BuildStringFromGEError(result, text);
    m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Cmd=0x%02X - Err=%s - Tried %d time(s)", code, text, made);
    return 0;
}

// A failed receive is turned into 0 bytes, which ends the drain just as an empty link does.
uint32_t CBinaryLinkPort::EmptyRcvBuffer(CCommandChannel& channel, uint32_t size) {
    uint8_t scratch[kMaxAnswerBytes];
    const size_t capacity = size < sizeof scratch ? size : sizeof scratch;
    return EmptyRcvBuffer([&](uint64_t waitUs) {
        const int got = channel.Receive(scratch, capacity, waitUs);
        return got > 0 ? static_cast<uint32_t>(got) : 0u;
    });
}

// Reads until one wait brings nothing. With datagrams of 40 and 8 bytes queued, the first wait
// takes 40, the second 8, the third none, and 48 is returned. An empty link costs the first wait
// of up to 150 ms, spent with the semaphore held when called from an exchange.
uint32_t CBinaryLinkPort::EmptyRcvBuffer(const std::function<uint32_t(uint64_t waitUs)>& takeWaiting) {
    uint32_t skipped = 0;
    for (uint32_t waitMs = kDrainFirstWaitMs;; waitMs = kDrainNextWaitMs) {
        const uint32_t got = takeWaiting(ExchangeWaitMsToUs(waitMs));
        if (got == 0) break;
        skipped += got;
    }
    if (skipped > 0)
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: EmptyRcvBuffer Skip %d bytes", static_cast<int>(skipped));
    return skipped;
}
