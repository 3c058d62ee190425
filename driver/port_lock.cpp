/*
 * Turns the result of a port's lock call into one outcome, which the guard stores at construction
 * and reads at destruction to decide on unlocking.
 */
#include "driver/port_lock.h"

#include "driver/xport.h"
#include "platform/os_types.h"

PortLock::Outcome PortLock::Acquire(CXPort* port, uint32_t waitMs) {
    if (port == nullptr) return Outcome::Failed;
    // A plug-in that does not report the wait's outcome has taken the lock.
    uint32_t state = OS_RESULT_OK;
    if (port->Lock(waitMs, &state) != 0) return Outcome::Failed;
    if (state == OS_RESULT_TIMEOUT) return Outcome::TimedOut;
    // A state that is neither OK nor time-out counts as Failed.
    return state == OS_RESULT_OK ? Outcome::Held : Outcome::Failed;
}

PortLock::PortLock(CXPort* port, uint32_t waitMs) : m_port(port), m_outcome(Acquire(port, waitMs)) {}

PortLock::~PortLock() {
    // Held implies a non-null port, because Acquire answers Failed for null.
    if (Held()) m_port->Unlock();
}

bool PortLock::Take(CXPort* port, uint32_t waitMs) { return Acquire(port, waitMs) == Outcome::Held; }
