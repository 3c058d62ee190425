/*
 * Turns time-outs given in three units into microseconds and divides each by one process-wide
 * divisor, which stays 1 unless it is set.
 */
#include "ports/common/exchange_wait.h"

#include <atomic>

namespace qvport {
namespace {

std::atomic<uint32_t> g_waitDivisor{1};

uint64_t Scaled(uint64_t microseconds) { return microseconds / g_waitDivisor.load(std::memory_order_relaxed); }

}  // namespace

uint64_t ExchangeWaitUs(int timeoutUnits) {
    // The division drops the remainder: 12 units give 2 microseconds, 4 give 0.
    return timeoutUnits > 0 ? Scaled(static_cast<uint64_t>(timeoutUnits) / 5) : 0;
}

uint64_t ExchangeWaitFromUs(uint64_t microseconds) { return Scaled(microseconds); }

uint64_t ExchangeWaitMsToUs(uint32_t milliseconds) { return Scaled(uint64_t{milliseconds} * 1000); }

void SetExchangeWaitDivisorForTests(uint32_t divisor) { g_waitDivisor.store(divisor == 0 ? 1 : divisor); }

}  // namespace qvport
