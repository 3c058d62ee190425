// Members of packed records may sit at unaligned addresses; the test macros take
// their arguments by reference, so they are handed a copy.
#pragma once

template <typename T>
T ByValue(T value) {
    return value;
}
