// What every exported calibration file function does around its body.
#pragma once

#include <algorithm>
#include <cstdint>

// The functions are exported with C linkage: nothing may be thrown across
// them. A body that runs out of memory fails like any other.
template <class Result, class Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// A caller's array of count buffers is there and names no null buffer.
inline bool AllPresent(const void* const* buffers, uint32_t count) {
    if (count == 0) return true;
    if (buffers == nullptr) return false;
    return std::all_of(buffers, buffers + count, [](const void* b) { return b != nullptr; });
}
