// The product's exchange waits shortened for the calls of a test whose point is
// that such a wait runs out (a silent camera, a time-out, a retry after a lost
// answer): while the object lives, every wait of the command exchange and of
// the frame transfers is divided by `divisor`; then the product's own waits
// come back. Every other wait keeps its length, which a camera that answers,
// however late a busy machine lets it, still meets: an answer that comes at
// once costs nothing however long the wait.
//
// Scope it to the calls that must time out, not to a fixture: the exchanges
// around them that the camera answers are then not cut short too.
#pragma once

#include <cstdint>

#include "ports/common/exchange_wait.h"

namespace qvtest {

class ShortExchangeWaits {
public:
    // A thousandth by default: a silent camera's try of 600 ms ends in 0.6 ms.
    explicit ShortExchangeWaits(uint32_t divisor = 1000) { qvport::SetExchangeWaitDivisorForTests(divisor); }
    ~ShortExchangeWaits() { qvport::SetExchangeWaitDivisorForTests(1); }
    ShortExchangeWaits(const ShortExchangeWaits&) = delete;
    ShortExchangeWaits& operator=(const ShortExchangeWaits&) = delete;
};

}  // namespace qvtest
