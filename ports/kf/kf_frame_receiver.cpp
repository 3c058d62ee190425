// Legend: p the write position in the caller's buffer (the data bytes placed so
// far); k a datagram of the batch; its planned place starts one stride after
// the previous one's.
#include "ports/kf/kf_frame_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/byte_order.h"

namespace qvport {

namespace {

// The trace lines give zero where a system error number would go.
constexpr int kNoErrorNumber = 0;

// Big-endian, like the trailer word; its value ends up in announcedLength.
constexpr uint32_t kLengthWordBytes = 4;  // the length datagram's big-endian length, at 0
constexpr uint32_t kSizeWordBytes = 4;    // the header's receive size word, at 0
constexpr uint64_t kUsPerMs = 1000;

}  // namespace

// Lays the batch out as if each datagram carried exactly one stride of data, the first at `from`.
// With from 0 and stride 32760, datagram 2 is planned at 65520. It must run before each receive,
// as it also clears the lengths, cut marks and set-aside marks of the previous batch.
void CKFFrameReceiver::PlanBatch(std::span<uint8_t> buffer, size_t from, size_t stride) {
    for (int k = 0; k < kBatch; ++k) {
        const size_t at = from + static_cast<size_t>(k) * stride;
        // Room shrinks to nothing at the buffer's end: in a buffer of 40000 bytes with stride
        // 32760, datagram 1 gets 7240 bytes and datagram 2 gets none, so it lands wholly in
        // scratch.
        const size_t room = at < buffer.size() ? std::min(stride, buffer.size() - at) : 0;
        ImageDatagram& d = m_batch[k];
        // The start is clamped as well, so that no pointer beyond the buffer's end is ever formed.
        d.parts[0] = {buffer.data() + std::min(at, buffer.size()), room};
        d.parts[1] = {Scratch(k), kScratchBytes};
        d.partCount = 2;
        d.length = 0;
        d.cut = false;
        m_setAside[k] = false;
    }
}

void CKFFrameReceiver::SetAside(int k) {
    ImageDatagram& d = m_batch[k];
    // A second pass would shift a copy that is already whole and refill its front from a place
    // that may have been overwritten since.
    if (m_setAside[k]) return;
    m_setAside[k] = true;
    if (d.length > kScratchBytes) {
        // No UDP datagram is this long; it cannot be kept, and fails the frame
        // when its turn comes.
        d.cut = true;
        return;
    }
    // The scratch area holds only the tail so far, at its start. The tail has to move up before
    // the front is copied in, or the front would overwrite it: of 1000 bytes with 600 in place,
    // the 400 in scratch move to offset 600, then the 600 go to offset 0.
    const size_t inPlace = std::min<size_t>(d.length, d.parts[0].iov_len);
    memmove(Scratch(k) + inPlace, Scratch(k), d.length - inPlace);
    memcpy(Scratch(k), d.parts[0].iov_base, inPlace);
}

void CKFFrameReceiver::CopyOut(int k, size_t at, size_t count, uint8_t* out) const {
    const ImageDatagram& d = m_batch[k];
    if (m_setAside[k]) {
        memcpy(out, m_scratch.data() + static_cast<size_t>(k) * kScratchBytes + at, count);
        return;
    }
    // Walks the parts until `count` bytes are out, so a field split between the buffer and scratch
    // is still read whole. For a 32768-byte datagram with 32760 bytes of room, the trailer at
    // 32764 skips the first part and is read from scratch offset 4.
    for (int part = 0; part < d.partCount && count > 0; ++part) {
        const size_t length = d.parts[part].iov_len;
        if (at >= length) {
            at -= length;
            continue;
        }
        const size_t n = std::min(count, length - at);
        memcpy(out, static_cast<const uint8_t*>(d.parts[part].iov_base) + at, n);
        out += n;
        count -= n;
        at = 0;
    }
}

int CKFFrameReceiver::Receive(CImageDatagramSource& source, std::span<uint8_t> buffer, uint32_t cameraIp,
                              const KfWaits& waits, KfFrameResult& result, PortTrace& log) {
    CXTrace& trace = log.m_Trace;
    const uint32_t traceId = log.m_nTraceId;
    result = KfFrameResult{};
    if (m_scratch.empty()) {
        try {
            m_scratch.resize(static_cast<size_t>(kBatch) * kScratchBytes);
        } catch (const std::bad_alloc&) {
            trace.Trace(traceId, 1, "ERR: ImageFunction recvfrom = %d", kNoErrorNumber);
            return kSocket;
        }
    }

    size_t p = 0;
    // 32768 less 8 gives 32760. A full datagram then leaves only its 8 overhead bytes in scratch,
    // and data arriving in sequence needs no move.
    size_t stride = kKfMinReceive - kKfDataOverhead;
    uint32_t lastSegment = 0;
    bool lengthSeen = false, lastSeen = false, outOfOrder = false, complete = false;
    bool any = false;
    // The time left to wait for the frame's datagrams, in all; the copying of
    // what came is not counted.
    uint64_t leftUs = KfFrameAllowanceUs(waits.firstWaitUs, waits.nextWaitUs, buffer.size());
    // The trace names the allowance from the nominal waits, not the ones waited: for a live frame
    // into 1000000 bytes, 31 data datagrams give 0.5 s + 32 × 1 s, or 32500 ms.
    auto frameTimedOut = [&] {
        const uint64_t allowanceMs = KfFrameAllowanceUs(waits.firstUs, waits.nextUs, buffer.size()) / kUsPerMs;
        trace.Trace(traceId, 1, "ERR: ImageFunction Frame Timeout (%d ms) after %d segments",
                    static_cast<int>(std::min<uint64_t>(allowanceMs, INT32_MAX)), static_cast<int>(result.datagrams));
        result.bytesPlaced = static_cast<uint32_t>(p);
        return kTimedOut;
    };
    auto malformed = [&](const ImageDatagram& d) {
        trace.Trace(traceId, 1, "ERR: ImageFunction bad datagram (%d bytes) after %d segments",
                    static_cast<int>(d.length), static_cast<int>(result.datagrams));
        result.bytesPlaced = static_cast<uint32_t>(p);
        return kMalformed;
    };

    while (!complete) {
        if (leftUs == 0) return frameTimedOut();
        PlanBatch(buffer, p, stride);
        const uint64_t waitUs = any ? waits.nextWaitUs : waits.firstWaitUs;
        const auto before = std::chrono::steady_clock::now();
        const int taken = source.ReceiveBatch(m_batch, std::min(waitUs, leftUs));
        const auto waited =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before);
        // Taken before the waited time is deducted: it tells whether the allowance, rather than
        // the ordinary wait, bounded this receive, and so which timeout is traced.
        const bool cutShort = leftUs < waitUs;
        leftUs -= std::min(leftUs, static_cast<uint64_t>(std::max<int64_t>(waited.count(), 0)));
        if (taken == CImageDatagramSource::kWaitFailed) {
            trace.Trace(traceId, 1, "ERR: ImageFunction socket = %d", kNoErrorNumber);
            return kSocket;
        }
        if (taken < 0) {
            trace.Trace(traceId, 1, "ERR: ImageFunction recvfrom = %d", kNoErrorNumber);
            return kSocket;
        }
        if (taken == 0) {
            if (cutShort) return frameTimedOut();
            trace.Trace(traceId, 1, "ERR: ImageFunction Select Timeout (%d) = %d after %d segments",
                        static_cast<int>(any ? waits.nextUs : waits.firstUs), kNoErrorNumber,
                        static_cast<int>(result.datagrams));
            result.bytesPlaced = static_cast<uint32_t>(p);
            return kTimedOut;
        }
        any = true;

        const int count = std::min(taken, kBatch);
        for (int k = 0; k < count && !complete; ++k) {
            const ImageDatagram& d = m_batch[k];
            if (d.sender != cameraIp) continue;
            ++result.datagrams;
            result.bytesReceived += d.length;
            // The length check comes before the trailer is read, since the unsigned subtraction
            // below would wrap for fewer than 4 bytes.
            if (d.cut || d.length < kKfTrailerBytes) return malformed(d);
            uint8_t word[kKfTrailerBytes];
            CopyOut(k, d.length - kKfTrailerBytes, kKfTrailerBytes, word);
            const FrameTrailer trailer = FrameTrailer::Of(LoadBE32(word));

            if (trailer.kind == KfDatagramKind::Header) {
                if (d.length < kKfHeaderBytes) return malformed(d);
                // A later header replaces the border of an earlier one.
                CopyOut(k, kKfBorderAt, kKfBorderBytes, result.borderWire.data());
                result.borderSeen = true;
                uint8_t size[kSizeWordBytes];
                CopyOut(k, 0, kSizeWordBytes, size);
                // A new stride takes effect at the next PlanBatch; the rest of this batch keeps
                // the places it was received into.
                const uint32_t receiveSize = LoadBE32(size) & kKfReceiveSizeMask;
                // The size only plans where the next datagrams land.
                if (receiveSize > kKfDataOverhead) stride = receiveSize - kKfDataOverhead;
                continue;
            }
            if (d.length < kKfDataOverhead) return malformed(d);
            if (trailer.kind == KfDatagramKind::Length) {
                uint8_t length[kLengthWordBytes];
                CopyOut(k, 0, kLengthWordBytes, length);
                result.announcedLength = LoadBE32(length);
                if (lastSeen)
                    complete = true;
                else
                    lengthSeen = true;
                continue;
            }

            const size_t payload = d.length - kKfDataOverhead;
            // p never exceeds the buffer's size, because this test precedes each advance, so the
            // subtraction cannot wrap.
            if (payload > buffer.size() - p) return malformed(d);
            // A gap or a repeat only marks the frame: segments 1, 2, 4 set the mark at 4, and the
            // stream is still read to its end before the frame fails.
            if (trailer.segment != lastSegment + 1) outOfOrder = true;
            lastSegment = trailer.segment;
            // The bytes go to p, which is never after the datagram's own place
            // unless it was set aside; what lies behind that place and would be
            // overwritten is set aside first.
            if (k + 1 < count && !m_setAside[k + 1] &&
                buffer.data() + p + payload > static_cast<uint8_t*>(m_batch[k + 1].parts[0].iov_base)) {
                // All later datagrams go at once, since a long payload can reach past more than
                // one place. This is also why testing k + 1 alone is enough: once it is set aside,
                // so are those behind it.
                for (int later = k + 1; later < count; ++later) SetAside(later);
            }
            if (m_setAside[k]) {
                memcpy(buffer.data() + p, Scratch(k), payload);
            } else {
                uint8_t* const place = static_cast<uint8_t*>(d.parts[0].iov_base);
                // A header at the front of a batch uses up a place, so the data behind it lands
                // one stride too far on and moves down. Source and target may overlap, hence
                // memmove; whatever exceeded the place follows from scratch.
                const size_t inPlace = std::min(payload, d.parts[0].iov_len);
                if (place != buffer.data() + p) memmove(buffer.data() + p, place, inPlace);
                if (payload > inPlace) memcpy(buffer.data() + p + inPlace, Scratch(k), payload - inPlace);
            }
            p += payload;
            if (trailer.last) {
                if (lengthSeen)
                    complete = true;
                else
                    lastSeen = true;
            }
        }
    }

    result.bytesPlaced = static_cast<uint32_t>(p);
    if (outOfOrder) {
        trace.Trace(traceId, 1, "ERR: ImageFunction Out Of Order %d %d %d", static_cast<int>(result.datagrams),
                    static_cast<int>(result.datagrams), static_cast<int>(result.bytesReceived));
        return kOutOfOrder;
    }
    // A length below p is accepted. The caller takes the announced length as its byte count, so
    // this test keeps that count within the data actually placed.
    if (result.announcedLength > p) {
        trace.Trace(traceId, 1, "ERR: ImageFunction length %d beyond %d bytes received",
                    static_cast<int>(result.announcedLength), static_cast<int>(p));
        return kMalformed;
    }
    return kComplete;
}

}  // namespace qvport
