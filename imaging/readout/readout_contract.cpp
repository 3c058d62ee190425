#include "imaging/readout/readout_contract.h"

#include <algorithm>
#include <cstring>

#include "driver/xport.h"
#include "platform/os_clock.h"

ReadOutPortLock::ReadOutPortLock(CXPort* port) : m_lock(port, kPortLockWaitMs) {}

QV_ERROR ReadOutPortLock::Result() const {
    switch (m_lock.Result()) {
    case PortLock::Outcome::Held: return QV_ERR_NONE;
    case PortLock::Outcome::TimedOut: return QV_ERR_TIMEOUT;
    case PortLock::Outcome::Failed: break;
    }
    return QV_ERR_PORT;
}

QV_ERROR PortReadFailure(int32_t portResult) { return portResult == kPortTimeoutResult ? QV_ERR_TIMEOUT : QV_ERR_PORT; }

void AddUndecodedRead(TRANSFER_STATS& stats, uint32_t startTick, uint64_t bytes) {
    stats.nReadMs += OS_GetTickCount() - startTick;
    stats.nBytes += bytes;
}

QV_ERROR ReadTransfer(CXPort* port, int64_t address, uint8_t* into, uint32_t bytes, int32_t portFlags,
                      int32_t timeoutMs, uint32_t& delivered) {
    const auto at = static_cast<uint64_t>(address);
    uint32_t bytesRead = 0;
    const int32_t rc = port->ReadImage(static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32), 0, into, bytes,
                                       portFlags, static_cast<uint32_t>(timeoutMs), &bytesRead);
    if (rc != 0) return PortReadFailure(rc);
    delivered = std::min(bytesRead, bytes);
    if (delivered != 0) std::memset(into + delivered, 0, bytes - delivered);
    return QV_ERR_NONE;
}
