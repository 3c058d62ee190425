#include "ports/common/udp_image_source.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>

#include <algorithm>
#include <new>

#include "QvPort.h"

namespace qvport {

std::unique_ptr<CUdpImageSource> CUdpImageSource::Open(uint32_t adapterIp, uint16_t port, int receiveBufferBytes,
                                                       uint32_t* failure) {
    uint32_t reason = PO_ERR_NONE;
    CUdpSocket socket = CUdpSocket::Open();
    if (!socket.Valid())
        reason = PO_ERR_GE_SOCKET_OPEN;
    else if (!socket.SetReceiveBuffer(receiveBufferBytes) || !socket.AllowAddressReuse())
        reason = PO_ERR_GE_SOCKET_OPTIONS;
    else if (!socket.Bind(adapterIp, port))
        reason = PO_ERR_GE_BIND;
    std::unique_ptr<CUdpImageSource> source;
    if (reason == PO_ERR_NONE) {
        source.reset(new (std::nothrow) CUdpImageSource(std::move(socket)));
        if (!source) reason = PO_ERR_GE_SOCKET_OPEN;
    }
    if (failure) *failure = reason;
    return source;
}

int CUdpImageSource::ReceiveBatch(std::span<ImageDatagram> batch, uint64_t waitUs) {
    const int count = static_cast<int>(std::min<size_t>(batch.size(), kMostBatch));
    if (count == 0) return 0;
    // The headers carry no control data and stay zero besides what is set
    // here; the kernel writes back only lengths and flags.
    for (int k = 0; k < count; ++k) {
        msghdr& header = m_headers[k].msg_hdr;
        header.msg_name = &m_senders[k];
        header.msg_namelen = sizeof m_senders[k];
        header.msg_iov = batch[k].parts;
        header.msg_iovlen = static_cast<size_t>(batch[k].partCount);
    }
    // One call per batch: it waits (at most the time set on the socket) for the
    // first datagram, then takes what else waits without waiting again.
    if (waitUs != m_waitUs) {
        constexpr uint64_t kUsPerSecond = 1000000;
        const uint64_t us = waitUs != 0 ? waitUs : 1;  // a zero time would mean no limit
        const timeval wait{static_cast<time_t>(us / kUsPerSecond), static_cast<suseconds_t>(us % kUsPerSecond)};
        if (setsockopt(m_socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return kWaitFailed;
        m_waitUs = waitUs;
    }
    int taken;
    for (;;) {
        taken = recvmmsg(m_socket.Fd(), m_headers.data(), static_cast<unsigned>(count), MSG_WAITFORONE, nullptr);
        if (taken >= 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return kReceiveFailed;
    }
    for (int k = 0; k < taken; ++k) {
        batch[k].length = m_headers[k].msg_len;
        batch[k].sender = ntohl(m_senders[k].sin_addr.s_addr);
        batch[k].cut = (m_headers[k].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    }
    return taken;
}

}  // namespace qvport
