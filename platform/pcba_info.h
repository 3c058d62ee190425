// The camera's 256-byte comment and board-list block.
#pragma once

#include <cstdint>

class CPcbaInfo {
public:
    CPcbaInfo();
    ~CPcbaInfo() = default;
    // (interface to be completed)

private:
    uint8_t m_abBlock[256];
};
static_assert(sizeof(CPcbaInfo) == 256);
