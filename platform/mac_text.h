// MAC address texts such as "00-11-22-AA-BB-CC", read into a 48-bit number. The
// driver reads the text a caller names a camera by; the port plug-ins read the
// texts of cameras and adapters.
#pragma once

#include <cstdint>

// Reads six pairs of hexadecimal digits at the character positions 0, 3, 6, 9,
// 12 and 15, the first pair the most significant. The characters between the
// pairs are not read, so any separator does. A character '0'-'9' counts its
// digit; any other its upper-case code minus 55 ('A'-'F' and 'a'-'f' give
// 10-15); nothing else is checked. The text must hold 17 readable bytes.
constexpr uint64_t MacTextToAddress(const char* text) {
    constexpr int kPairs = 6;
    constexpr int kPairStride = 3;  // two digits and a separator
    const auto digit = [](char c) -> uint32_t {
        const auto code = static_cast<uint8_t>(c);
        if (c >= '0' && c <= '9') return code - '0';
        return (c >= 'a' && c <= 'z' ? code - 32u : code) - 55u;
    };
    uint64_t mac = 0;
    for (int i = 0; i < kPairs; ++i) {
        const char* pair = text + i * kPairStride;
        mac = (mac << 8) | ((digit(pair[0]) * 16 + digit(pair[1])) & 0xFF);
    }
    return mac;
}

static_assert(MacTextToAddress("01-23-45-67-89-AB") == 0x0123456789ABull);
static_assert(MacTextToAddress("aa:bb:cc:dd:ee:ff") == 0xAABBCCDDEEFFull);
