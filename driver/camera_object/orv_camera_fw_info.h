// The camera's firmware-information block as Open reads it: 128 bytes kept as
// the camera sent them (the geometry and timing computations read them through
// the camera's view), read here by name: word n is the little-endian word at
// byte 4n, the variant byte is byte 9.
//
// Lock: none. Open fills it before the camera's handle reaches the
// application; afterwards it is only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "camera/camera_view.h"
#include "ports/common/fw_info.h"

struct FirmwareInfo {
    static constexpr size_t kVariantByteOffset = 9;  // 9 there = the mini TR7M window

    // Word n of the block; 0 past its end.
    uint32_t Word(uint32_t n) const { return qvport::FwInfoView(m_abBlock.data()).Word(static_cast<int>(n)); }
    uint8_t VariantByte() const { return m_abBlock[kVariantByteOffset]; }

    std::array<uint8_t, kFwInfoBytes> m_abBlock{};
};
static_assert(kFwInfoBytes == qvport::kFwInfoBlockBytes);
