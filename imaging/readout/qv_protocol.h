// The old read protocol of the oldest cameras' plug-ins, one function over the
// row of each read-out: the bytes the camera still holds are read and dropped,
// the memory counters set, the read prepared, the frame read, the read stopped.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "imaging/readout/readout_context.h"

struct QvProtocol {
    bool countersTwice = false;     // the memory counters are written twice
    int32_t prepareA = 0;           // first argument of the prepare
    bool roundLeading512 = false;   // the dropped leading bytes are read in whole 512-byte units
    int32_t stopA = 0;              // first argument of the stop
    bool stopMode2 = false;         // the stop's second argument is the read's mode2 (else 0)
};

// Reads `bytes` of the frame at `address` into `into` under the port lock the
// caller holds; `delivered` receives the bytes the port delivered.
QV_ERROR ReadQvFrame(const ReadOutContext& ctx, const QvProtocol& protocol, uint64_t address, uint8_t* into,
                     uint32_t bytes, int32_t mode2, uint32_t& delivered);
void StopQvRead(ReadOutPort& port, const QvProtocol& protocol, int32_t mode2);
