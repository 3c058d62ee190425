// The receiving side of one image transfer: which segments of the frame are
// still expected, which have arrived, and where each datagram's data goes.
//
// A frame of S bytes comes as M datagrams of D bytes; datagram i carries the
// D - 8 bytes of the frame from i x (D - 8), then 4 bytes the host does not read,
// then a big-endian segment word (index in bits 0-25, bits 30-31 equal to 2 on
// the last datagram of a stream). A receive pass takes datagrams until every
// expected segment has arrived, a datagram carries the last mark, or the camera
// falls silent; the segments still missing then form the expected list of the
// next pass, which the transfer asks the camera to send again.
//
// A segment counts as received only when a datagram of the camera carried all
// of its bytes that the frame holds; the frame is complete when every needed
// segment has, whatever order, duplicates or strays came in between. Nothing is
// written outside the caller's buffer: the part of a segment beyond it is
// dropped, and segments wholly beyond it are not needed.
//
// The receiver belongs to one port and serves one transfer at a time, on the
// caller's thread; its lists and scratch areas are made once, so a transfer
// allocates nothing per datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ports/common/cam_port_parts.h"
#include "ports/common/image_datagram_source.h"

namespace qvport {

// The segment word at the end of every image datagram.
inline constexpr uint32_t kSegmentIndexMask = 0x03FFFFFF;
inline constexpr int kSegmentMarkShift = 30;
inline constexpr uint32_t kSegmentLastMark = 2;       // bits 30-31
inline constexpr uint32_t kDatagramTrailerBytes = 8;  // 4 bytes not read, then the segment word

// The number of segments of `bytes` bytes at `payload` bytes each (payload > 0).
constexpr uint64_t SegmentsOf(uint64_t bytes, uint32_t payload) { return (bytes + payload - 1) / payload; }

// The frame of one transfer.
struct FrameLayout {
    uint8_t* buffer = nullptr;   // the caller's
    uint32_t bufferBytes = 0;    // what it holds; nothing is written beyond
    uint32_t imageBytes = 0;     // S, as the camera will send it
    uint32_t datagramBytes = 0;  // D, more than 8
    uint32_t segments = 0;       // M: segment indexes from M on are wrong
    uint32_t cameraIp = 0;       // datagrams from anywhere else are dropped
};

// How long a pass waits for a datagram: for the first of the pass and between
// two; the product's values in microseconds for the trace lines, and as waited.
struct PassWaits {
    uint32_t firstUs = 0, nextUs = 0;
    uint64_t firstWaitUs = 0, nextWaitUs = 0;
};

// What the receiver has seen since its port opened.
struct ReceiverStatistics {
    uint64_t datagrams = 0;   // taken from the source
    uint64_t stored = 0;      // segments stored
    uint64_t placedLate = 0;  // of those, copied to their place after arriving elsewhere
    uint64_t duplicates = 0;  // segments that had arrived already
    uint64_t strangers = 0;   // datagrams from another address than the camera's
    uint64_t wrongIndex = 0;  // segment indexes of M or more
    uint64_t incomplete = 0;  // datagrams too short for their segment, or too long for a datagram
    uint64_t passes = 0;
};

class CFrameReceiver {
public:
    static constexpr uint32_t kListEntries = 29000;  // segments a transfer can keep track of
    static constexpr int kBatch = 32;                // datagrams taken at once

    // Results of a pass (the transfer's codes).
    static constexpr int kComplete = 0;
    static constexpr int kTimedOut = 3;    // the camera sent nothing new
    static constexpr int kMissing = 2001;  // Expected() lists the segments still missing
    static constexpr int kReceiveFailed = 2002;
    static constexpr int kWaitFailed = 2003;

    // Starts a frame: nothing received, every needed segment expected. False,
    // with nothing started, when the frame needs more segments than the lists
    // hold, or its datagrams more scratch room than there is memory for.
    bool BeginFrame(const FrameLayout& frame);

    // One receive pass over the expected segments: kComplete, kMissing,
    // kTimedOut, kReceiveFailed or kWaitFailed; the trace lines go to `log`.
    int ReceivePass(CImageDatagramSource& source, const PassWaits& waits, PortTrace& log, const char* cameraIpText);

    // The segments the next pass expects: after kMissing, those still missing,
    // in the order they were expected.
    std::span<const uint16_t> Expected() const { return {m_expected.data(), m_expectedCount}; }
    // Segments stored in the last pass.
    uint32_t StoredInPass() const { return m_storedInPass; }
    // The segments the frame needs: those that start inside both the image and
    // the caller's buffer, and exist.
    uint32_t NeededSegments() const { return m_needed; }
    // The bytes of the frame that reach the caller's buffer.
    uint32_t DeliveredBytes() const { return m_deliveredBytes; }

    // The next pass expects these segments again (whose data turned out bad):
    // they count as not received, and join whatever is still missing. Segments
    // the frame does not need are left out.
    void ExpectAgain(std::span<const uint16_t> segments);

    // The segments to ask for again for the blocks of the delivered image whose
    // column sums do not match (column_checksum.h), in ascending order.
    std::span<const uint16_t> CheckColumnSums();

    // Takes what comes from the source within the wait and drops it; the bytes
    // dropped (0: nothing came).
    uint32_t DiscardWaiting(CImageDatagramSource& source, uint64_t waitUs);

    const ReceiverStatistics& Statistics() const { return m_stats; }

private:
    struct Planned {
        uint32_t segment;  // the expected segment whose place the datagram was given; kNone: scratch
        uint32_t placed;   // bytes of its place in the caller's buffer
    };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t Payload() const { return m_frame.datagramBytes - kDatagramTrailerBytes; }
    // Bytes of segment i that the caller's buffer takes, and that the image has.
    uint32_t PlaceBytes(uint32_t segment) const;
    uint32_t NeedBytes(uint32_t segment) const;
    uint8_t* Scratch(int k) { return m_scratch.data() + static_cast<size_t>(k) * m_frame.datagramBytes; }
    // Gives each datagram of the next batch its place: the expected segments
    // not yet received, in order, from the list position `cursor`.
    int PlanBatch(uint32_t& cursor);
    void Store(uint32_t segment);

    FrameLayout m_frame;
    uint32_t m_needed = 0;
    uint32_t m_deliveredBytes = 0;  // min(S, buffer)
    uint32_t m_expectedCount = 0;
    uint32_t m_pending = 0;  // expected segments not yet received
    uint32_t m_storedInPass = 0;
    std::array<uint16_t, kListEntries> m_expected{};
    std::array<uint16_t, kListEntries> m_badBlockSegments{};
    std::array<uint8_t, kListEntries> m_received{};
    std::array<ImageDatagram, kBatch> m_batch{};
    std::array<Planned, kBatch> m_plan{};
    std::vector<uint8_t> m_scratch;  // kBatch datagrams; grows with the datagram size, never shrinks
    ReceiverStatistics m_stats;
};

}  // namespace qvport
