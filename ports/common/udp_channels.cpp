/*
 * Opens the UDP sockets of the command links and the announcement listener, and turns socket
 * results into the codes their callers expect. The factories return null if a required setup step
 * fails. A command link filters datagrams by its SenderRule, while the listener passes on each one
 * with its sender.
 */
#include "ports/common/udp_channels.h"

#include <chrono>
#include <cstring>

#include "ports/common/cmd_protocol.h"

namespace qvport {

std::unique_ptr<CUdpCommandChannel> CUdpCommandChannel::ToCamera(const char* cameraIp, uint16_t port) {
    uint32_t ip = 0;
    if (!ParseDottedAddress(cameraIp, &ip)) return nullptr;
    CUdpSocket socket = CUdpSocket::Open();
    if (!socket.Valid()) return nullptr;
    return std::make_unique<CUdpCommandChannel>(std::move(socket), ip, port, SenderRule{ip});
}

std::unique_ptr<CUdpCommandChannel> CUdpCommandChannel::ToSubnet(uint32_t adapterIp, uint32_t mask, uint16_t port,
                                                                 int* failure) {
    // The first step that fails sets the reason and the later ones are skipped; on success
    // `failure` receives GE_RC_OK.
    int reason = GE_RC_OK;
    CUdpSocket socket = CUdpSocket::Open();
    if (!socket.Valid())
        reason = GE_RC_SOCKET;
    else if (!socket.Bind(adapterIp, 0))
        reason = GE_RC_BIND;
    else if (!socket.AllowBroadcast())
        reason = GE_RC_SETSOCKOPT;
    if (failure) *failure = reason;
    if (reason != GE_RC_OK) return nullptr;
    // Keeps the subnet bits and sets all host bits: a mask of 0xFFFFFF00 turns the low eight bits
    // into ones.
    const uint32_t broadcast = (adapterIp & mask) | ~mask;
    return std::make_unique<CUdpCommandChannel>(std::move(socket), broadcast, port, SenderRule{adapterIp, mask});
}

int CUdpCommandChannel::Send(const uint8_t* datagram, size_t length) {
    return m_socket.SendTo(datagram, length, m_ip, m_port) ? GE_RC_OK : GE_RC_SENDTO;
}

int CUdpCommandChannel::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call, so datagrams dropped from other senders do not restart
    // the wait.
    const auto deadline = Clock::now() + std::chrono::microseconds(waitUs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // Once time is up the wait is 0, which still takes datagrams already queued; a waitUs of 0
        // therefore polls, as draining a link needs.
        const int ready = m_socket.WaitReadable(left > 0 ? static_cast<uint64_t>(left) : 0);
        if (ready < 0) return GE_RC_SELECT;
        if (ready == 0) return 0;
        uint32_t sender = 0;
        const int got = m_socket.ReceiveFrom(buffer, capacity, &sender);
        if (got < 0) return GE_RC_RECVFROM;
        if (!m_senders.Accepts(sender)) {
            // Not from the camera asked: as if it never came.
            if (got > 0) memset(buffer, 0, static_cast<size_t>(got));
            continue;
        }
        // An empty datagram from an accepted sender is reported as a receive error, because 0
        // already means that nothing came.
        return got > 0 ? got : GE_RC_RECVFROM;
    }
}

std::unique_ptr<CUdpDatagramSource> CUdpDatagramSource::Multicast(uint16_t port, uint32_t group, uint32_t interfaceIp) {
    CUdpSocket socket = CUdpSocket::Open();
    // Address reuse has to be allowed before the bind, or the port could not be shared.
    if (!socket.AllowAddressReuse() || !socket.Bind(0, port)) return nullptr;
    socket.JoinGroup(group, interfaceIp);  // without the group, datagrams to the host still arrive
    return std::make_unique<CUdpDatagramSource>(std::move(socket));
}

// Waits once and applies no sender filter.
int CUdpDatagramSource::Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs, uint32_t* sender) {
    const int ready = m_socket.WaitReadable(waitUs);
    if (ready < 0) return kFailed;
    if (ready == 0) return kNothing;
    const int got = m_socket.ReceiveFrom(buffer, capacity, sender);
    return got < 0 ? kFailed : got;
}

}  // namespace qvport
