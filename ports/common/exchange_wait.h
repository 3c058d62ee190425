// How long the command exchange waits for an answer.
#pragma once

#include <cstdint>

namespace qvport {

// Microseconds of a time-out given in units of 0.2 microseconds, the unit every
// binary command's time-out is given in.
uint64_t ExchangeWaitUs(int timeoutUnits);
// Microseconds of a wait given in microseconds (the BN transport's unit).
uint64_t ExchangeWaitFromUs(uint64_t microseconds);
// Microseconds of a wait given in milliseconds (the drain after an answer out of
// sequence).
uint64_t ExchangeWaitMsToUs(uint32_t milliseconds);

// For tests only: every wait above is divided by `divisor` (1 = the real waits).
// The product never calls this, so its waits always keep their values.
void SetExchangeWaitDivisorForTests(uint32_t divisor);

}  // namespace qvport
