// Waiting in a test for what another thread does: the condition is looked at
// every millisecond until it holds or the limit has passed (a hang check, far
// beyond what the work takes).
#pragma once

#include <chrono>
#include <thread>

namespace qvtest {

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

}  // namespace qvtest
