#include "imaging/readout/readout_contract.h"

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
