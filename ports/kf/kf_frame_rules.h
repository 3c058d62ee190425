// The fixed rules of a KF frame download: the local port a frame is streamed
// to, the steps of the camera's download rate limit (its "network
// performance"), the waits, and what the trailer word at the end of every
// datagram of the stream says.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qvport {

// Local ports: each camera address and each attempt gets its own, so that the
// datagrams of an aborted transfer never reach the next one; live requests
// also move on with every request made.
inline constexpr uint32_t kKfRecordedPortBase = 1315;
inline constexpr uint32_t kKfLivePortBase = 1314;
inline constexpr uint32_t kKfPortsPerAddress = 2;
inline constexpr uint32_t kKfPortsPerAttempt = 2;
inline constexpr uint32_t kKfPortsPerLiveRequest = 8;

// The port a frame of `address` is streamed to on attempt `attempt`, taken
// modulo 65536 after the sum (the live request counter runs up to 65535).
constexpr uint16_t KfFramePort(bool live, uint8_t address, uint16_t liveRequests, int attempt) {
    const uint32_t base = live ? kKfLivePortBase + kKfPortsPerLiveRequest * liveRequests : kKfRecordedPortBase;
    return static_cast<uint16_t>(base + kKfPortsPerAddress * address +
                                 kKfPortsPerAttempt * static_cast<uint32_t>(attempt));
}

// The download rate limit moves by one step: up after each failed attempt,
// down after each good frame until it is back at the configured value.
inline constexpr uint32_t kKfNetPerfStep = 1000;
inline constexpr uint32_t kKfNetPerfMax = 0xFFFE;

constexpr uint32_t RaisedNetPerf(uint32_t current) {
    return current + kKfNetPerfStep <= kKfNetPerfMax ? current + kKfNetPerfStep : kKfNetPerfMax;
}
constexpr uint32_t RelaxedNetPerf(uint32_t current, uint32_t base) {
    return current >= base + kKfNetPerfStep ? current - kKfNetPerfStep : base;
}

// Waits, in microseconds: for the first datagram of a live or a recorded frame,
// then for each next one.
inline constexpr uint32_t kKfFirstWaitLiveUs = 500000;
inline constexpr uint32_t kKfFirstWaitRecordedUs = 8000000;
inline constexpr uint32_t kKfNextWaitUs = 1000000;

inline constexpr int kKfAttempts = 6;                // frame requests per read
inline constexpr int kKfSocketBuffer = 6786048;      // so that a whole frame burst queues while the receiver copies
inline constexpr int32_t kKfNoFirstFrame = 9999999;  // the first recorded frame is not known yet

// The stream's datagrams. Each ends with a big-endian trailer word T: 0 on the
// header (which carries the frame's border block), bits 31-30 equal to 01 on
// the length datagram; every other datagram carries frame data, numbered from
// 1 in bits 25-0, bits 31-30 equal to 10 on the last one.
inline constexpr uint32_t kKfTrailerBytes = 4;
inline constexpr uint32_t kKfDataOverhead = 8;  // four bytes not read, then T
inline constexpr uint32_t kKfBorderAt = 8;      // in the header datagram
inline constexpr uint32_t kKfBorderBytes = 1024;
inline constexpr uint32_t kKfHeaderBytes = kKfBorderAt + kKfBorderBytes + kKfTrailerBytes;  // the least a header holds
inline constexpr uint32_t kKfMinReceive = 32768;        // the datagram size assumed until a header names one
inline constexpr uint32_t kKfReceiveSizeMask = 0xFFFF;  // of the header's first word

// The datagrams of a frame are waited for no longer in all than a frame
// filling the caller's buffer takes in datagrams of the size the port asks the
// camera for at open (a header, the data, the length): the first wait, then
// the next wait for each further datagram. A camera that trickles datagrams,
// or sends what never makes a frame, is given no more than that.
inline constexpr uint32_t kKfDatagramBytes = 32768;  // "53" 8000 at open
inline constexpr uint32_t kKfDataPerDatagram = kKfDatagramBytes - kKfDataOverhead;

constexpr uint64_t KfFrameAllowanceUs(uint64_t firstWaitUs, uint64_t nextWaitUs, uint64_t roomBytes) {
    const uint64_t dataDatagrams = std::max<uint64_t>((roomBytes + kKfDataPerDatagram - 1) / kKfDataPerDatagram, 1);
    return firstWaitUs + nextWaitUs * (dataDatagrams + 1);  // the data and the length after the header
}

enum class KfDatagramKind : uint8_t { Header, Length, Data };

struct FrameTrailer {
    static constexpr uint32_t kSegmentMask = 0x03FFFFFF;
    static constexpr int kMarkShift = 30;
    static constexpr uint32_t kLengthMark = 1;
    static constexpr uint32_t kLastMark = 2;

    KfDatagramKind kind;
    uint32_t segment;  // data datagrams only
    bool last;         // the last data datagram

    static constexpr FrameTrailer Of(uint32_t word) {
        if (word == 0) return {KfDatagramKind::Header, 0, false};
        const uint32_t mark = word >> kMarkShift;
        if (mark == kLengthMark) return {KfDatagramKind::Length, 0, false};
        return {KfDatagramKind::Data, word & kSegmentMask, mark == kLastMark};
    }
};

}  // namespace qvport
