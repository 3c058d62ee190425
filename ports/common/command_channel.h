// The datagram link under the binary command exchange: one request out, answers
// back. The network transports give a UDP socket to the camera's command port;
// the test fixture gives an in-process camera model.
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
