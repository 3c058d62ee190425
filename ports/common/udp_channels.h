// The datagram links of the network transports over UDP sockets: the command
// link to one camera, the command link to every camera of an adapter's subnet
// (directed broadcast), and the listening socket of the camera announcements.
//
// A link takes datagrams only from the senders it was opened for: the camera it
// talks to, or the adapter's own subnet. Anything else on the socket is dropped
// as if it never came, so a stray or forged datagram cannot complete a command.
#pragma once

#include <cstdint>
#include <memory>

#include "ports/common/command_channel.h"
#include "ports/common/udp_socket.h"

namespace qvport {

// The senders a link accepts: those whose address matches `address` in the bits
// of `mask` (all ones: that one address).
struct SenderRule {
    uint32_t address = 0;
    uint32_t mask = 0xFFFFFFFFu;
    bool Accepts(uint32_t sender) const { return (sender & mask) == (address & mask); }
};

class CUdpCommandChannel : public CCommandChannel {
public:
    CUdpCommandChannel(CUdpSocket socket, uint32_t destinationIp, uint16_t destinationPort, SenderRule senders)
        : m_socket(std::move(socket)), m_ip(destinationIp), m_port(destinationPort), m_senders(senders) {}

    // A link to the camera at that address and port, answers from that address
    // only; the system binds the socket at its first send. Null when no socket
    // can be made or the text is not a dotted address.
    static std::unique_ptr<CUdpCommandChannel> ToCamera(const char* cameraIp, uint16_t port);
    // A link from the adapter (bound to its address) to the directed broadcast
    // address of its subnet, answers from that subnet only. Null with the
    // GE_RC_* reason in `failure` when the socket cannot be made, bound or allowed
    // to broadcast.
    static std::unique_ptr<CUdpCommandChannel> ToSubnet(uint32_t adapterIp, uint32_t mask, uint16_t port, int* failure);

    int Send(const uint8_t* datagram, size_t length) override;
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override;

    uint32_t DestinationIp() const { return m_ip; }
    uint16_t DestinationPort() const { return m_port; }

private:
    CUdpSocket m_socket;
    uint32_t m_ip;
    uint16_t m_port;
    SenderRule m_senders;
};

// A listening socket: every datagram with its sender, for the listener to judge.
class CUdpDatagramSource : public CDatagramSource {
public:
    explicit CUdpDatagramSource(CUdpSocket socket) : m_socket(std::move(socket)) {}

    // Bound to every local address at `port`, shared with other listeners of the
    // port, and a member of `group` on the adapter with address `interfaceIp`
    // (any adapter when 0). A failed join leaves a socket that still hears
    // datagrams sent to the host itself. Null when the socket cannot be made,
    // shared or bound.
    static std::unique_ptr<CUdpDatagramSource> Multicast(uint16_t port, uint32_t group, uint32_t interfaceIp);

    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs, uint32_t* sender) override;
    int Id() const override { return m_socket.Fd(); }

private:
    CUdpSocket m_socket;
};

}  // namespace qvport
