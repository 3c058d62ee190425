// Results and handles shared by the operating-system layer.
#pragma once

#include <cstdint>

enum : int {
    OS_RESULT_OK = 0,          // success
    OS_RESULT_ERROR = 1,       // a system call failed; a message went to standard error
    OS_RESULT_BAD_HANDLE = 2,  // null handle, or a record whose tag is not "ORVT"
    OS_RESULT_TIMEOUT = 3,     // the wait ran out of time
};

// Wait without a limit.
constexpr uint32_t OS_INFINITE = 0xFFFFFFFFu;
