// KF frame datagrams made by hand, byte by byte as the camera lays them out
// (big-endian trailer word in the last four bytes: 0 on the header, bits 31-30
// equal to 01 on the length datagram, the segment number from 1 on data with
// bits 31-30 equal to 10 on the last), and a source that hands a list of them
// to the receiver a given number per receive, filling the places it is given
// as recvmmsg fills them, after a pause at its first receive when the test sets
// one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "platform/byte_order.h"
#include "ports/common/image_datagram_source.h"
#include "tests/sim/receive_pause.h"

namespace qvtest {

constexpr uint32_t kKfCameraAddress = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kKfStrangerAddress = 0xC6120009;

struct KfDatagram {
    std::vector<uint8_t> bytes;
    uint32_t sender = kKfCameraAddress;
};

inline void PutTrailer(std::vector<uint8_t>& bytes, uint32_t word) { StoreBE32(bytes.data() + bytes.size() - 4, word); }

// A header of `total` bytes: the receive size word at 0, the border at 8..1031, T = 0.
inline KfDatagram KfHeader(uint32_t sizeWord, const std::vector<uint8_t>& borderWire, size_t total = 1036) {
    KfDatagram d;
    d.bytes.assign(total, 0xEE);
    StoreBE32(d.bytes.data(), sizeWord);
    for (size_t i = 0; i < borderWire.size() && 8 + i + 4 < total; ++i) d.bytes[8 + i] = borderWire[i];
    PutTrailer(d.bytes, 0);
    return d;
}

// A data datagram: the payload, four bytes the host does not read, T.
inline KfDatagram KfData(uint32_t segment, const std::vector<uint8_t>& payload, bool last = false) {
    KfDatagram d;
    d.bytes = payload;
    d.bytes.insert(d.bytes.end(), {0xA5, 0xA5, 0xA5, 0xA5, 0, 0, 0, 0});
    PutTrailer(d.bytes, segment | (last ? 0x80000000u : 0u));
    return d;
}

// The length datagram: the big-endian length at 0, four bytes, T with bits 31-30 = 01.
inline KfDatagram KfLength(uint32_t length) {
    KfDatagram d;
    d.bytes.assign(8, 0);
    StoreBE32(d.bytes.data(), length);
    PutTrailer(d.bytes, 0x40000000u);
    return d;
}

// `count` payload bytes of a pattern that differs per `seed`.
inline std::vector<uint8_t> KfPayload(size_t count, uint32_t seed) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(seed * 59 + i * 13 + (i >> 7));
    return out;
}

// Hands out the datagrams in order, `perCall` per receive; nothing left is a time-out.
class CKfDatagramScript : public qvport::CImageDatagramSource {
public:
    explicit CKfDatagramScript(std::vector<KfDatagram> datagrams, int perCall = 1)
        : m_datagrams(datagrams.begin(), datagrams.end()), m_perCall(perCall) {}

    int ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t waitUs) override {
        waits.push_back(waitUs);
        if (failWith != 0) return failWith;
        // A frame that sends nothing has nothing to come late.
        if (waits.size() == 1 && !m_datagrams.empty() && !pause.Take(waitUs)) return 0;
        int taken = 0;
        for (; taken < m_perCall && taken < static_cast<int>(batch.size()) && !m_datagrams.empty(); ++taken) {
            const KfDatagram datagram = std::move(m_datagrams.front());
            m_datagrams.pop_front();
            qvport::ImageDatagram& d = batch[taken];
            size_t from = 0;
            for (int p = 0; p < d.partCount && from < datagram.bytes.size(); ++p) {
                const size_t n = std::min<size_t>(d.parts[p].iov_len, datagram.bytes.size() - from);
                memcpy(d.parts[p].iov_base, datagram.bytes.data() + from, n);
                from += n;
            }
            d.length = static_cast<uint32_t>(from);
            d.sender = datagram.sender;
            d.cut = from < datagram.bytes.size();
        }
        return taken;
    }

    size_t Left() const { return m_datagrams.size(); }

    int failWith = 0;             // a CImageDatagramSource failure for every receive
    std::vector<uint64_t> waits;  // the wait of each receive
    qvsim::ReceivePause pause;    // taken by the first receive: the frame comes that much late

private:
    std::deque<KfDatagram> m_datagrams;
    int m_perCall;
};

}  // namespace qvtest
