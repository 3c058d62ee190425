// The datagram links under the network transports: the command link (one request
// out, answers back) and a listening link (datagrams from anyone, with their
// sender). The network transports give UDP sockets; the tests give an in-process
// camera model or scripted datagrams, so the same logic runs in both.
#pragma once

#include <cstddef>
#include <cstdint>

class CCommandChannel {
public:
    virtual ~CCommandChannel() = default;

    // Sends one datagram of `length` bytes. 0, or a negative GE_RC_* failure
    // (the whole datagram could not be sent: GE_RC_SENDTO).
    virtual int Send(const uint8_t* datagram, size_t length) = 0;

    // Waits at most `waitUs` microseconds for one datagram and receives at most
    // `capacity` bytes of it into `buffer`. Its length (more than 0), 0 when
    // nothing came in time, or a negative GE_RC_* failure (GE_RC_SELECT: the wait
    // failed; GE_RC_RECVFROM: the receive failed or was empty).
    virtual int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) = 0;
};

class CDatagramSource {
public:
    virtual ~CDatagramSource() = default;

    // Waits at most `waitUs` microseconds for one datagram and receives at most
    // `capacity` bytes of it into `buffer`: its length (0 for an empty datagram),
    // kNothing when none came in time, kFailed when the wait or the receive
    // failed. The sender's IPv4 address (first octet in the top byte) goes to
    // `sender`.
    virtual int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs, uint32_t* sender) = 0;
    // The number trace lines give the link (the socket's descriptor).
    virtual int Id() const = 0;

    static constexpr int kNothing = -1;
    static constexpr int kFailed = -2;
};
