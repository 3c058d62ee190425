#include "imaging/readout/readout_contract.h"

#include "driver/xport.h"
#include "platform/os_clock.h"
#include "platform/os_types.h"

ReadOutPortLock::ReadOutPortLock(CXPort* port) : m_port(port) {
    if (port == nullptr) return;
    // A plug-in that does not report the wait's outcome has taken the lock.
    uint32_t state = OS_RESULT_OK;
    if (port->Lock(kPortLockWaitMs, &state) != 0) return;
    if (state == OS_RESULT_TIMEOUT) {
        m_result = QV_ERR_TIMEOUT;
        return;
    }
    if (state != OS_RESULT_OK) return;
    m_held = true;
    m_result = QV_ERR_NONE;
}

ReadOutPortLock::~ReadOutPortLock() {
    if (m_held) m_port->Unlock();
}

QV_ERROR PortReadFailure(int32_t portResult) { return portResult == kPortTimeoutResult ? QV_ERR_TIMEOUT : QV_ERR_PORT; }

void AddUndecodedRead(TRANSFER_STATS& stats, uint32_t startTick, uint64_t bytes) {
    stats.nReadMs += OS_GetTickCount() - startTick;
    stats.nBytes += bytes;
}
