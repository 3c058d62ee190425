// How the older families' memory card is opened: in the card's SD bus mode or
// its SPI mode, chosen by the camera's firmware, with an option word that the
// QV6 body wants clear; and how often an open is tried. The driver's flash
// directory and the port's name read open the card by this one rule.
#pragma once

#include <cstdint>

#include "camera/models/model_selectors.h"

// Card access modes of OpenFlashMemory: 1 is the SD bus with its 4-bit data
// bus; every other value is SPI.
enum : uint32_t {
    FLASH_MODE_SPI = 0,
    FLASH_MODE_SD = 1,
};

namespace card_open {

inline constexpr uint32_t kSdModeFirmware = 41;  // firmware above it talks to its card in SD bus mode
inline constexpr int kOpenTries = 5;             // a card still powering up answers a later try
inline constexpr uint32_t kRetryMs = 1;          // pause after each failed try

constexpr uint32_t CardModeFor(uint32_t firmware) {
    return firmware > kSdModeFirmware ? FLASH_MODE_SD : FLASH_MODE_SPI;
}

// The option word is a number carried in the open's pointer argument.
constexpr uint32_t CardOptionFor(SensorLine line) { return line == SensorLine::Qv6 ? 0u : 1u; }

}  // namespace card_open
