// Where the image datagrams of one transfer come from: the image socket of the
// transfer, or in the tests a feed of scripted datagrams, so that loss,
// duplication and disorder run through the same receiver as on the network.
//
// The receiver takes datagrams in batches and says, for each datagram of a
// batch, where its bytes go (up to two places, in order): usually straight to
// the place in the caller's buffer where the segment it expects belongs, the
// rest to a scratch area. The source fills those places as recvmmsg does.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace qvport {

// One datagram of a batch: where its bytes go, and what arrived.
struct ImageDatagram {
    static constexpr int kMostParts = 2;

    iovec parts[kMostParts] = {};  // filled by the receiver before the batch
    int partCount = 0;
    uint32_t length = 0;  // bytes that arrived, at most the parts' total
    uint32_t sender = 0;  // the sender's IPv4 address, first octet in the top byte
    bool cut = false;     // the datagram was longer than its parts hold
};

class CImageDatagramSource {
public:
    virtual ~CImageDatagramSource() = default;

    // Waits at most `waitUs` microseconds for a datagram, then takes what is
    // waiting, up to one datagram per entry of `batch`, without waiting further.
    // The number taken (more than 0), 0 when nothing came in time, or kWaitFailed
    // / kReceiveFailed.
    virtual int ReceiveBatch(std::span<ImageDatagram> batch, uint64_t waitUs) = 0;

    static constexpr int kWaitFailed = -1;
    static constexpr int kReceiveFailed = -2;
};

// The byte at `position` of a datagram received into its parts.
inline uint8_t DatagramByte(const ImageDatagram& datagram, size_t position) {
    for (int p = 0; p < datagram.partCount; ++p) {
        if (position < datagram.parts[p].iov_len)
            return static_cast<const uint8_t*>(datagram.parts[p].iov_base)[position];
        position -= datagram.parts[p].iov_len;
    }
    return 0;
}

}  // namespace qvport
