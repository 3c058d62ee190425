// The BN camera's state codes in the driver's numbering. Every state the BN
// transport keeps goes through this conversion.
#pragma once

#include <cstdint>
#include <iterator>

namespace bnstatus {

// Camera codes 0 to 9, in order.
inline constexpr uint8_t kConvertedStates[] = {1, 2, 2, 3, 4, 5, 0, 0, 0, 6};
inline constexpr uint8_t kUnknownState = 0;  // any code above them

}  // namespace bnstatus

constexpr uint8_t ConvertStatus(uint32_t cameraState) {
    return cameraState < std::size(bnstatus::kConvertedStates) ? bnstatus::kConvertedStates[cameraState]
                                                               : bnstatus::kUnknownState;
}
