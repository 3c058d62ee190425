// A 128-bit unsigned integer for the few products of 64-bit sizes and rates
// that need one intermediate bit more than 64. GCC's extension, marked as one.
#pragma once

__extension__ typedef unsigned __int128 uint128_t;
