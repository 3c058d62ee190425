// Checks of a value against what it must be, setting it right when it is not.
#pragma once

#include <cstdint>

// 1 when min <= value <= max; else value becomes min (below) or max (above) and 0 is returned.
constexpr int ValidateRange(uint32_t& value, uint32_t min, uint32_t max) {
    if (value < min) {
        value = min;
        return 0;
    }
    if (value > max) {
        value = max;
        return 0;
    }
    return 1;
}

// 1 when value is expected; else value becomes expected and 0 is returned.
constexpr int ValidateValue(uint32_t& value, uint32_t expected) {
    if (value == expected) return 1;
    value = expected;
    return 0;
}
