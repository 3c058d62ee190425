// An IPv4 UDP socket of the network plug-ins, closed by its owner's destructor
// on every way out. Addresses are numbers with the first octet in the top byte,
// ports are host-order numbers; the byte order of the wire stays in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qvport {

class CUdpSocket {
public:
    CUdpSocket() = default;
    ~CUdpSocket() { Close(); }
    CUdpSocket(CUdpSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CUdpSocket& operator=(CUdpSocket&& other) noexcept;
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // A new socket; one that cannot be made is not Valid().
    static CUdpSocket Open();

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Close();

    bool Bind(uint32_t ip, uint16_t port);
    // The port the system gave the socket; 0 when it cannot be read.
    uint16_t LocalPort() const;
    bool AllowBroadcast();
    bool AllowAddressReuse();
    // Asks the system for a receive buffer of `bytes` (it may grant more or less).
    bool SetReceiveBuffer(int bytes);
    // Joins the multicast group on the interface with that address (any when 0).
    bool JoinGroup(uint32_t group, uint32_t interfaceIp);

    // True when the whole datagram went out.
    bool SendTo(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
    // 1 when a datagram waits, 0 when none came within the wait, -1 when the wait failed.
    int WaitReadable(uint64_t waitUs) const;
    // One datagram, cut to `capacity`: its length (0 for an empty one), or -1 when
    // the receive failed. The sender's address and port go to the outputs given.
    int ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* senderIp, uint16_t* senderPort = nullptr);

private:
    explicit CUdpSocket(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Waits at most `waitUs` for any of the sockets to hold a datagram: the indexes
// of those that do go to `readable` (in socket order). The number found, 0 when
// none, -1 when the wait failed.
int WaitAnyReadable(std::span<const CUdpSocket* const> sockets, uint64_t waitUs, std::span<bool> readable);

// The dotted text of an address ("a.b.c.d") into `out` (at least 16 bytes).
void DottedAddress(uint32_t ip, char* out, size_t size);
// The number of a dotted address text of exactly four decimal octets; false for
// anything else (an empty or partial text names no camera).
bool ParseDottedAddress(const char* text, uint32_t* ip);

}  // namespace qvport
