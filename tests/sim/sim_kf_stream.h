// The frames of the simulated KF camera and how it streams one: on a download
// or live frame request the camera sends the frame to the host port the request
// names, as a run of datagrams that each end in a big-endian trailer word T:
//
//   header  word at 0 big-endian, its low 16 bits the size of the datagrams
//           that follow; bytes 4-7 not read; the border (1024 bytes,
//           big-endian) at 8; T = 0 in the last four bytes
//   data    `payload` frame bytes, four bytes not read, T = segment number
//           (1 for the first, one more for each next) with bits 31-30 = 10 on
//           the last data datagram
//   length  the frame length big-endian at 0, T = 0x40000000
//
// in that order: header, data 1..n, length. The camera sends the JPEG scan
// (download format 04, and every live frame) or the frame's 8-bit bytes
// (download format 00). A script changes what one request streams: loss,
// disorder, a missing or lying length, a skipped segment number, an oversize
// or a short datagram, a stranger's datagram, a trickle that never makes a
// frame, or nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "tests/sim/sim_border.h"

namespace qvsim {

// One frame as the camera holds it.
struct KFFrame {
    std::vector<uint8_t> jpegScan;  // sent for download format 04 and for live frames
    std::vector<uint8_t> raw8;      // sent for download format 00
    BorderBlock borderHost{};       // the border in host order; sent big-endian
    std::vector<uint8_t> jpegFile;  // the whole file the scan was cut from: the tests' reference decode
    std::vector<uint8_t> picture;   // the picture before encoding (rows of width x components bytes)
};

// A frame of width x height with 1 or 3 components: a pattern picture of that
// seed encoded at `qualityScale` with `restartInterval`, its grey bytes
// (width x height, the first component of each pixel) as the 8-bit form, and a
// border that describes it (sensor type, both size pairs, restart interval,
// quality scale, frame number, default lookup table).
KFFrame MakeKFFrame(uint16_t width, uint16_t height, int components, uint32_t seed, uint16_t restartInterval = 0,
                    uint16_t qualityScale = 100, uint16_t frameNumber = 0);

// What the camera makes of one request; fields left at their defaults change
// nothing. Indexes count the datagrams as built: the header 0, data datagram k
// (1 to n) at k, the length datagram n + 1.
struct KFStreamScript {
    static constexpr int kAlways = -1;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    int times = 1;                                   // requests it applies to; kAlways
    bool silent = false;                             // nothing is streamed
    std::vector<size_t> drop{};                      // datagrams not sent
    std::vector<std::pair<size_t, size_t>> swaps{};  // datagrams that change places, in this order
    bool omitLength = false;                         // no length datagram
    bool lengthFirst = false;                        // the length datagram comes right after the header
    size_t headerAt = 0;                             // the header is sent at this place of the run
    uint32_t skipSegment = 0;                        // segment numbers jump over this one (1, 2, 4, ...)
    std::optional<uint32_t> lyingLength{};           // the length datagram announces this
    size_t oversizeAt = kNone, oversizeBytes = 0;    // this data datagram carries that many frame bytes
                                                     // (its own, then padding; at most what UDP carries)
    size_t shortAt = kNone, shortBytes = 0;          // this datagram is cut to that many bytes, its
                                                     // trailer kept at the end
    size_t strangerAt = kNone;                       // before this place, a copy of the last data
                                                     // datagram comes from the camera's other address
    size_t trickle = 0;                              // when not 0, the stream is the header, then this
                                                     // many data datagrams of one frame byte each, none
                                                     // the last, and no length: it never makes a frame
};

// One datagram of a stream.
struct KFStreamDatagram {
    std::vector<uint8_t> bytes;
    bool fromStranger = false;  // sent from the camera's other address
};

// Trailer words and sizes of the stream.
namespace kfstream {
constexpr size_t kTrailerBytes = 4;
constexpr size_t kDataOverhead = 8;  // four bytes not read, then the trailer
constexpr size_t kBorderAt = 8;
constexpr size_t kHeaderBytes = kBorderAt + kBorderBytes + kTrailerBytes;  // 1036
constexpr size_t kLengthBytes = 8;                                         // length, trailer
constexpr uint32_t kLengthMark = 0x40000000;
constexpr uint32_t kLastMark = 0x80000000;
constexpr uint32_t kSegmentMask = 0x03FFFFFF;
constexpr size_t kDefaultPayload = 32760;   // data datagrams of 32,768 bytes
constexpr size_t kLargestDatagram = 65507;  // of UDP over IPv4
}  // namespace kfstream

// Builds the datagrams of one stream of `payload` bytes (the scan or the
// 8-bit bytes) with `border` (host order), `payloadPerDatagram` frame bytes in
// each data datagram, changed by `script`.
std::vector<KFStreamDatagram> BuildKFStream(const std::vector<uint8_t>& payload, const BorderBlock& borderHost,
                                            size_t payloadPerDatagram, const KFStreamScript& script = {});

// A request the camera received: live or recorded, the absolute frame number
// (recorded frames), and where the frame goes.
struct KFStreamRequest {
    bool live = false;
    uint32_t frame = 0;
    uint32_t host = 0;  // the requester's IPv4 address, first octet in the top byte
    uint16_t port = 0;  // the port the request names
};

// The frames the camera holds (recorded ones by absolute frame number, and the
// live picture), the size of its data datagrams and its stream scripts. Safe
// to use from the test and the camera's threads at once.
class CKFFrameStore {
public:
    void SetRecorded(uint32_t absoluteFrame, KFFrame frame);
    void SetLive(KFFrame frame);
    // Frames first..first + count - 1, each MakeKFFrame(width, height,
    // components, seed = its number, restartInterval, 100, its number).
    void FillRecorded(uint32_t first, uint32_t count, uint16_t width, uint16_t height, int components,
                      uint16_t restartInterval = 0);
    std::optional<KFFrame> Recorded(uint32_t absoluteFrame) const;
    std::optional<KFFrame> Live() const;

    void SetPayloadPerDatagram(size_t bytes);
    void Script(const KFStreamScript& script);
    void ClearScript();

    // The datagrams for one request with the download format (`raw8`: format 00):
    // empty when the camera holds no such frame or a script silences it. Logs
    // every request; the first script with times left counts one of them when
    // there is a frame to stream.
    std::vector<KFStreamDatagram> Stream(const KFStreamRequest& request, bool raw8);
    std::vector<KFStreamRequest> Requests() const;

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, KFFrame> m_recorded;
    std::optional<KFFrame> m_live;
    size_t m_payload = kfstream::kDefaultPayload;
    std::vector<KFStreamScript> m_scripts;
    std::vector<KFStreamRequest> m_requests;
};

}  // namespace qvsim
