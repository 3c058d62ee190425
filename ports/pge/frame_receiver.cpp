// Legend as in frame_receiver.h; k a datagram of the batch and d its record.
#include "ports/pge/frame_receiver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ports/pge/column_checksum.h"

namespace qvport {

namespace {

constexpr size_t kSegmentWordFromEnd = 4;  // the segment word: the datagram's last 4 bytes

// The trace lines give zero where a system error number would go.
constexpr int kNoErrorNumber = 0;

uint32_t SegmentWordOf(const ImageDatagram& datagram) {
    const size_t at = datagram.length - kSegmentWordFromEnd;
    return (uint32_t{DatagramByte(datagram, at)} << 24) | (uint32_t{DatagramByte(datagram, at + 1)} << 16) |
           (uint32_t{DatagramByte(datagram, at + 2)} << 8) | DatagramByte(datagram, at + 3);
}

}  // namespace

bool CFrameReceiver::BeginFrame(const FrameLayout& frame) {
    if (frame.datagramBytes <= kDatagramTrailerBytes) return false;
    const uint32_t payload = frame.datagramBytes - kDatagramTrailerBytes;
    const uint32_t delivered = frame.buffer != nullptr ? std::min(frame.imageBytes, frame.bufferBytes) : 0;
    const uint64_t needed = std::min<uint64_t>(frame.segments, SegmentsOf(delivered, payload));
    if (needed > kListEntries) return false;
    // The scratch areas grow with the largest datagram seen; without the memory
    // nothing is started.
    const size_t scratch = static_cast<size_t>(kBatch) * frame.datagramBytes;
    if (m_scratch.size() < scratch) {
        try {
            m_scratch.resize(scratch);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    m_frame = frame;
    // Fewer segments than the image would need deliver what they hold.
    m_deliveredBytes = static_cast<uint32_t>(std::min<uint64_t>(delivered, needed * payload));
    m_needed = static_cast<uint32_t>(needed);
    for (uint32_t i = 0; i < m_needed; ++i) m_expected[i] = static_cast<uint16_t>(i);
    std::fill_n(m_received.begin(), m_needed, uint8_t{0});
    m_expectedCount = m_pending = m_needed;
    m_storedInPass = 0;
    return true;
}

uint32_t CFrameReceiver::PlaceBytes(uint32_t segment) const {
    const uint64_t from = uint64_t{segment} * Payload();
    return static_cast<uint32_t>(std::min<uint64_t>(Payload(), m_frame.bufferBytes - from));
}

uint32_t CFrameReceiver::NeedBytes(uint32_t segment) const {
    const uint64_t from = uint64_t{segment} * Payload();
    return static_cast<uint32_t>(std::min<uint64_t>(Payload(), m_deliveredBytes - from));
}

void CFrameReceiver::Store(uint32_t segment) {
    m_received[segment] = 1;
    --m_pending;
    ++m_storedInPass;
    ++m_stats.stored;
}

int CFrameReceiver::PlanBatch(uint32_t& cursor) {
    while (cursor < m_expectedCount && m_received[m_expected[cursor]]) ++cursor;
    // A few entries already received may lie between those not yet; a bounded
    // look keeps a batch cheap whatever the order of arrival.
    constexpr uint32_t kLookAhead = 4 * kBatch;
    const uint32_t payload = Payload();
    int k = 0;
    for (uint32_t at = cursor, seen = 0; k < kBatch && at < m_expectedCount && seen < kLookAhead; ++at, ++seen) {
        const uint32_t segment = m_expected[at];
        if (m_received[segment]) continue;
        const uint32_t placed = PlaceBytes(segment);
        ImageDatagram& d = m_batch[k];
        d.parts[0] = {m_frame.buffer + static_cast<size_t>(segment) * payload, placed};
        d.parts[1] = {Scratch(k) + placed, m_frame.datagramBytes - placed};
        d.partCount = 2;
        m_plan[k++] = {segment, placed};
    }
    for (; k < kBatch; ++k) {
        ImageDatagram& d = m_batch[k];
        d.parts[0] = {Scratch(k), m_frame.datagramBytes};
        d.partCount = 1;
        m_plan[k] = {kNone, 0};
    }
    return kBatch;
}

int CFrameReceiver::ReceivePass(CImageDatagramSource& source, const PassWaits& waits, PortTrace& log,
                                const char* cameraIpText) {
    CXTrace& trace = log.m_Trace;
    const uint32_t traceId = log.m_nTraceId;
    const uint32_t payload = Payload();
    ++m_stats.passes;
    m_storedInPass = 0;
    bool any = false;
    uint32_t lastWord = 0;
    uint32_t cursor = 0;
    // The datagrams of a batch usually land where they were planned: the places
    // not yet used stay planned for the next receive, which takes from the
    // first of them. Planning again is for a batch where something landed
    // elsewhere (a loss, disorder, a stray) and for a plan that runs short.
    int from = kBatch;
    uint32_t follow = kNone;  // the segment the next datagrams follow
    for (;;) {
        if (kBatch - from < kBatch / 2) {
            if (follow != kNone) {
                // The camera sends in the order of the list: the next datagrams follow
                // the last one that came, whatever was lost before it.
                const uint16_t* list = m_expected.data();
                const uint16_t* at = std::lower_bound(list, list + m_expectedCount, static_cast<uint16_t>(follow));
                cursor = static_cast<uint32_t>(at - list) + 1;
            }
            PlanBatch(cursor);
            from = 0;
        }
        const std::span<ImageDatagram> window(m_batch.data() + from, static_cast<size_t>(kBatch - from));
        const int taken = source.ReceiveBatch(window, any ? waits.nextWaitUs : waits.firstWaitUs);
        if (taken == CImageDatagramSource::kWaitFailed) {
            trace.Trace(traceId, 1, "ERR: ImageFunction (%s) select = %d", cameraIpText, kNoErrorNumber);
            return kWaitFailed;
        }
        if (taken < 0) {
            trace.Trace(traceId, 1, "ERR: ImageFunction (%s) recvfrom = %d", cameraIpText, kNoErrorNumber);
            return kReceiveFailed;
        }
        if (taken == 0) {
            if (m_storedInPass == 0) {
                trace.Trace(traceId, 1, "ERR: ImageFunction (%s) select Timeout %d %d = %d", cameraIpText,
                            static_cast<int>(any ? waits.nextUs : waits.firstUs), static_cast<int>(lastWord),
                            kNoErrorNumber);
                return kTimedOut;
            }
            trace.Trace(traceId, 1, "ERR: ImageFunction (%s) select Timeout, but missed packets from %d to %d",
                        cameraIpText, static_cast<int>(m_storedInPass), static_cast<int>(m_expectedCount));
            break;
        }
        any = true;

        // First what each datagram is; a datagram that belongs elsewhere than the
        // place it was given is moved after all of them have been looked at,
        // since it may sit in the place of another one of the batch.
        bool last = false;
        int lastArrived = -1;  // the datagram of the batch that came last and was stored
        uint32_t lastStored = kNone;
        int late[kBatch];
        uint32_t lateSegment[kBatch];
        int lateCount = 0;
        int storedAsPlanned = 0;
        const int end = from + std::min(taken, kBatch - from);
        for (int k = from; k < end; ++k) {
            const ImageDatagram& d = m_batch[k];
            ++m_stats.datagrams;
            if (d.cut || d.length < kDatagramTrailerBytes) {
                ++m_stats.incomplete;
                continue;
            }
            if (d.sender != m_frame.cameraIp) {
                ++m_stats.strangers;
                continue;
            }
            const uint32_t word = SegmentWordOf(d);
            lastWord = word;
            if ((word >> kSegmentMarkShift) == kSegmentLastMark) last = true;
            const uint32_t segment = word & kSegmentIndexMask;
            if (segment >= m_frame.segments) {
                trace.Trace(traceId, 1, "ERR: ImageFunction wrong seg idx: %d - max: %d", static_cast<int>(segment),
                            static_cast<int>(m_frame.segments));
                ++m_stats.wrongIndex;
                continue;
            }
            if (segment >= m_needed) continue;  // beyond the caller's buffer or the image
            if (m_received[segment]) {
                ++m_stats.duplicates;
                continue;
            }
            if (d.length - kDatagramTrailerBytes < NeedBytes(segment)) {
                ++m_stats.incomplete;
                continue;
            }
            if (m_plan[k].segment == segment) {
                Store(segment);
                ++storedAsPlanned;
                lastArrived = k;
                lastStored = segment;
                continue;
            }
            late[lateCount] = k;
            lateSegment[lateCount++] = segment;
        }
        for (int n = 0; n < lateCount; ++n) {
            const Planned& plan = m_plan[late[n]];
            if (plan.segment != kNone)
                memcpy(Scratch(late[n]), m_frame.buffer + static_cast<size_t>(plan.segment) * payload, plan.placed);
        }
        for (int n = 0; n < lateCount; ++n) {
            const uint32_t segment = lateSegment[n];
            if (m_received[segment]) {
                ++m_stats.duplicates;
                continue;
            }
            const uint32_t bytes =
                std::min(PlaceBytes(segment), m_batch[late[n]].length - static_cast<uint32_t>(kDatagramTrailerBytes));
            memcpy(m_frame.buffer + static_cast<size_t>(segment) * payload, Scratch(late[n]), bytes);
            Store(segment);
            ++m_stats.placedLate;
            if (late[n] > lastArrived) {
                lastArrived = late[n];
                lastStored = segment;
            }
        }
        if (last || m_pending == 0) break;
        if (lastStored != kNone) follow = lastStored;
        from = storedAsPlanned == end - from ? end : kBatch;
    }
    if (m_pending == 0) return kComplete;

    // The segments still missing become the expected list, in their order.
    uint32_t kept = 0;
    for (uint32_t at = 0; at < m_expectedCount; ++at)
        if (!m_received[m_expected[at]]) m_expected[kept++] = m_expected[at];
    m_expectedCount = kept;
    trace.Trace(traceId, 1, "ERR: ImageFunction (%s) %d Segs Out Of Order", cameraIpText, static_cast<int>(kept));
    return kMissing;
}

void CFrameReceiver::ExpectAgain(std::span<const uint16_t> segments) {
    for (const uint16_t segment : segments)
        if (segment < m_needed) m_received[segment] = 0;
    // Whatever a failed pass left missing stays expected too.
    uint32_t count = 0;
    for (uint32_t segment = 0; segment < m_needed; ++segment)
        if (!m_received[segment]) m_expected[count++] = static_cast<uint16_t>(segment);
    m_expectedCount = m_pending = count;
}

std::span<const uint16_t> CFrameReceiver::CheckColumnSums() {
    const size_t found =
        BadBlockSegments(m_frame.buffer, m_deliveredBytes, Payload(), m_needed, std::span(m_badBlockSegments));
    return {m_badBlockSegments.data(), found};
}

uint32_t CFrameReceiver::DiscardWaiting(CImageDatagramSource& source, uint64_t waitUs) {
    if (m_scratch.empty() || m_frame.datagramBytes == 0) return 0;
    for (int k = 0; k < kBatch; ++k) {
        m_batch[k].parts[0] = {Scratch(k), m_frame.datagramBytes};
        m_batch[k].partCount = 1;
    }
    const int taken = source.ReceiveBatch(m_batch, waitUs);
    uint32_t dropped = 0;
    for (int k = 0; k < taken && k < kBatch; ++k) dropped += m_batch[k].length;
    return dropped;
}

}  // namespace qvport
