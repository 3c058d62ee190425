// The image socket of one transfer: a UDP socket of its own, bound to the port
// the image request names, with a receive buffer large enough to hold a burst
// of datagrams while the receiver is busy (each transport names its size). Datagrams are taken in batches
// (recvmmsg), each straight into the places the receiver gives.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <memory>

#include "ports/common/image_datagram_source.h"
#include "ports/common/udp_socket.h"

namespace qvport {

class CUdpImageSource : public CImageDatagramSource {
public:
    static constexpr int kMostBatch = 64;

    // The socket bound to `port` at the adapter `adapterIp` (any local address
    // when 0), asking for a receive buffer of `receiveBufferBytes` (the system
    // may grant less, which is no failure); null with the reason in `failure`:
    // PO_ERR_GE_SOCKET_OPEN when no socket can be made, PO_ERR_GE_SOCKET_OPTIONS
    // when its receive buffer or address reuse cannot be set, PO_ERR_GE_BIND
    // when it cannot be bound.
    static std::unique_ptr<CUdpImageSource> Open(uint32_t adapterIp, uint16_t port, int receiveBufferBytes,
                                                 uint32_t* failure);

    int ReceiveBatch(std::span<ImageDatagram> batch, uint64_t waitUs) override;

private:
    explicit CUdpImageSource(CUdpSocket socket) : m_socket(std::move(socket)) {}

    CUdpSocket m_socket;
    std::array<mmsghdr, kMostBatch> m_headers{};
    std::array<sockaddr_in, kMostBatch> m_senders{};
    uint64_t m_waitUs = 0;  // the receive time-out set on the socket (0: none yet)
};

}  // namespace qvport
