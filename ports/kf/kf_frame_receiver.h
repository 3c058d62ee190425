// The receiving side of one KF frame: the camera streams the frame to a port
// of its own as a header datagram (the frame's border block), data datagrams
// numbered from 1 and a length datagram (kf_frame_rules.h). Data is appended
// to the caller's buffer in the order it arrives; the frame is complete when
// both the last data datagram and the length have come, in either order. A
// header in the middle does not move the write position.
//
// Every receive is bounded by the room left in the caller's buffer: each
// datagram of a batch is given its planned place there (one stride after the
// previous one, the stride being the datagram size the header names) and then
// a scratch area of a whole UDP datagram, so nothing is ever cut and nothing
// is written past the buffer. A datagram that lands elsewhere than its data
// belongs is moved there, after the datagrams behind it that it would
// overwrite are set aside in their scratch areas. Data that does not fit the
// room left fails the frame.
//
// Each receive waits the first or the next wait, and all of them together at
// most the frame's allowance (KfFrameAllowanceUs: what a frame filling the
// buffer takes in whole datagrams): a camera that keeps trickling datagrams, or
// sends what never makes a frame, times the frame out as a silent one does.
// The time spent copying what came is not counted.
//
// The border block is kept here, in wire order, and handed over only with the
// result, so the port keeps the border of whole frames only. Datagrams from
// another address than the camera's are dropped uncounted.
//
// One receiver belongs to one port and serves one frame at a time on the
// caller's thread (the driver's port lock is held around a read); its scratch
// is made at the first frame and reused, so nothing is allocated per datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ports/common/cam_port_parts.h"
#include "ports/common/image_datagram_source.h"
#include "ports/kf/kf_frame_rules.h"

namespace qvport {

// The waits of one frame: the product's values in microseconds, for the trace
// lines, and as waited (a test may shorten the latter).
struct KfWaits {
    uint32_t firstUs = 0, nextUs = 0;
    uint64_t firstWaitUs = 0, nextWaitUs = 0;
};

// What a frame brought.
struct KfFrameResult {
    uint32_t announcedLength = 0;  // from the length datagram; 0 when none came
    uint32_t bytesPlaced = 0;      // data bytes written to the buffer, from its start
    uint32_t datagrams = 0;        // from the camera, of every kind
    uint64_t bytesReceived = 0;    // their bytes
    bool borderSeen = false;
    std::array<uint8_t, kKfBorderBytes> borderWire{};  // the last header's border, wire order
};

class CKFFrameReceiver {
public:
    static constexpr int kBatch = 32;                 // datagrams taken at once
    static constexpr uint32_t kScratchBytes = 65536;  // more than any UDP datagram

    // Results.
    static constexpr int kComplete = 1;
    static constexpr int kSocket = -1;      // the wait or the receive failed
    static constexpr int kTimedOut = -2;    // a wait, or the frame's allowance, ran out
    static constexpr int kOutOfOrder = -3;  // complete, but a segment number was skipped or repeated
    static constexpr int kMalformed = -4;   // a datagram too short for its kind, data beyond the buffer,
                                            // or a length beyond the data received

    // Collects one frame from `source` into `buffer`; its trace lines go to `log`.
    int Receive(CImageDatagramSource& source, std::span<uint8_t> buffer, uint32_t cameraIp, const KfWaits& waits,
                KfFrameResult& result, PortTrace& log);

private:
    uint8_t* Scratch(int k) { return m_scratch.data() + static_cast<size_t>(k) * kScratchBytes; }
    // Plans the places of the next batch from write position `from`.
    void PlanBatch(std::span<uint8_t> buffer, size_t from, size_t stride);
    // Copies datagram k whole into its scratch area, so that its planned place may be written.
    void SetAside(int k);
    // Copies `count` bytes of datagram k from byte `at` to `out`.
    void CopyOut(int k, size_t at, size_t count, uint8_t* out) const;

    std::vector<uint8_t> m_scratch;  // kBatch scratch areas, made at the first frame
    std::array<ImageDatagram, kBatch> m_batch{};
    std::array<bool, kBatch> m_setAside{};
};

}  // namespace qvport
