// What every frame read-out shares: the port's transaction lock held for the
// whole read, the result a failed port read becomes, the words of a frame's
// header and the transfer statistics of undecoded reads.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/frame_records.h"
#include "imaging/readout/readout_port.h"

constexpr int32_t kPortTimeoutResult = 3;  // the port's own time-out code

// The port's transaction lock for one read, taken when the object is made and
// released when it goes, on every path. A lock that was not had (the wait ran
// out, or the plug-in could not be asked) is never released, and the read must
// not touch the port: Result() says why.
class ReadOutPortLock {
public:
    explicit ReadOutPortLock(ReadOutPort* port) : m_port(port) {
        if (port != nullptr) m_result = port->Lock();
    }
    ~ReadOutPortLock() {
        if (Held()) m_port->Unlock();
    }
    ReadOutPortLock(const ReadOutPortLock&) = delete;
    ReadOutPortLock& operator=(const ReadOutPortLock&) = delete;

    bool Held() const { return m_result == QV_ERR_NONE; }
    // QV_ERR_NONE while held; QV_ERR_TIMEOUT when the wait ran out; QV_ERR_PORT
    // when there is no port or its plug-in could not take the lock.
    QV_ERROR Result() const { return m_result; }

private:
    ReadOutPort* m_port;
    QV_ERROR m_result = QV_ERR_PORT;
};

// The result of a read whose port read failed with portResult (non-zero):
// QV_ERR_TIMEOUT for the port's time-out, QV_ERR_PORT for any other failure.
QV_ERROR PortReadFailure(int32_t portResult);

// One port read of `bytes` at `address` into `into` (room for `bytes`) with the
// port's flags word and time-out, under the port lock the caller holds:
// QV_ERR_NONE, or what the failed port read becomes (PortReadFailure). What the
// port did not deliver is no part of the frame and is cleared, so that it shows
// no earlier frame's bytes. `delivered`: what the port reported, at most
// `bytes` (0: not reported). `third`: the image read's third word (the frame
// index some read-outs give the raw-file player), 0 for the others.
QV_ERROR ReadTransfer(ReadOutPort* port, int64_t address, uint8_t* into, uint32_t bytes, int32_t portFlags,
                      int32_t timeoutMs, uint32_t& delivered, uint32_t third = 0);

// Word 4 of a frame header (bytes 16-19, little-endian) holds the exposure the
// camera's auto-exposure chose (bits 0-25, clock steps), whether the header's
// time block is invalid (bit 30) and the frame's marker bit (bit 31).
constexpr uint32_t kFrameHeaderWord4Offset = 16;
constexpr uint32_t kHeaderAeStepsMask = (1u << 26) - 1;
constexpr uint32_t kHeaderTimeInvalidBit = 30;
constexpr uint32_t kHeaderMarkerBit = 31;

// Adds one undecoded read to the statistics: the milliseconds since startTick
// (an OS_GetTickCount reading) and the bytes transferred.
void AddUndecodedRead(TRANSFER_STATS& stats, uint32_t startTick, uint64_t bytes);
