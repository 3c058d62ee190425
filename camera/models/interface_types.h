// The links an enumerated camera can be on (record word 40, QVI_INTERFACE).
#pragma once

#include <cstdint>

inline constexpr uint32_t kInterfaceUsb = 0;
inline constexpr uint32_t kInterfaceEthernet = 1;
inline constexpr uint32_t kInterfaceFlashPlayer = 3;
inline constexpr uint32_t kInterfaceRawPlayer = 4;
inline constexpr uint32_t kInterfaceSlowEthernet = 5;  // smaller packets, more tries, also Wi-Fi
inline constexpr uint32_t kInterfacePcix = 6;
