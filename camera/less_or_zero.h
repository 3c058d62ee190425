// A difference that stops at 0, for sizes, periods and margins held in unsigned
// words: a period minus a margin, or a produced size minus a wanted one, never
// wraps around to a huge value.
#pragma once

// a - b, or 0 when b is larger.
template <typename T>
constexpr T LessOrZero(T a, T b) {
    return a > b ? a - b : T{0};
}
