/*
 * Performs a read-out's port transfer, translates the port's result codes into driver errors and
 * keeps the undecoded-read statistics. The functions hold no state of their own.
 */
#include "imaging/readout/readout_contract.h"

#include <algorithm>
#include <cstring>

#include "platform/os_clock.h"

QV_ERROR PortReadFailure(int32_t portResult) { return portResult == kPortTimeoutResult ? QV_ERR_TIMEOUT : QV_ERR_PORT; }

void AddUndecodedRead(TRANSFER_STATS& stats, uint32_t startTick, uint64_t bytes) {
    stats.nReadMs += OS_GetTickCount() - startTick;
    stats.nBytes += bytes;
}

QV_ERROR ReadTransfer(ReadOutPort* port, int64_t address, uint8_t* into, uint32_t bytes, int32_t portFlags,
                      int32_t timeoutMs, uint32_t& delivered, uint32_t third) {
    uint32_t bytesRead = 0;
    const int32_t rc = port->ReadImage(static_cast<uint64_t>(address), third, into, bytes, portFlags,
                                       static_cast<uint32_t>(timeoutMs), &bytesRead);
    if (rc != 0) return PortReadFailure(rc);
    // Capping the count keeps the subtraction below from wrapping. A count of 0 means not
    // reported, so the buffer is kept whole instead of being cleared.
    delivered = std::min(bytesRead, bytes);
    if (delivered != 0) std::memset(into + delivered, 0, bytes - delivered);
    return QV_ERR_NONE;
}
