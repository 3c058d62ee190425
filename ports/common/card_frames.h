// What goes to and comes from the memory card of the older families, as bytes:
// the CRCs the card checks, the command frame, the two data-block frames (SPI
// and the SD 4-bit bus), the card size from its CSD register, and the system
// block at the start of the card. Pure computations; the port drives the
// registers (cam_port_card.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace card {

// Camera registers the card sits behind, one byte each.
enum Register : uint8_t {
    kRegAccess = 96,   // 1: card access on, 0: off
    kRegCommand = 97,  // bytes written are shifted out to the card (SPI: its data line)
    kRegSdEnd = 98,    // written with kIdleByte after each SD-mode command frame
    kRegAnswer = 99,   // the byte last shifted in; SD mode: the 4-bit data bus
    kRegDat0 = 100,    // SD mode: write 0, then read: one bit of DAT0 in bit 0
};

inline constexpr uint8_t kIdleByte = 0xFF;  // a clock byte: the lines stay high

inline constexpr int kBlockBytes = 512;
inline constexpr int kCsdBytes = 16;

// Command frame: 0xFF, 0x40 | index, argument (most significant byte first),
// CRC byte, 0xFF, 0xFF. SD mode sends its first 7 bytes.
inline constexpr int kCommandFrameBytes = 9;
inline constexpr int kSdCommandBytes = 7;
inline constexpr int kFrameCrcAt = 6;
using CommandFrame = std::array<uint8_t, kCommandFrameBytes>;

// SPI data frame: 0xFF, start token 0xFE, 512 data bytes, CRC 0x0000 (not
// checked in SPI mode), 0xFF.
inline constexpr int kSpiDataFrameBytes = 517;
inline constexpr uint8_t kSpiStartToken = 0xFE;
using SpiDataFrame = std::array<uint8_t, kSpiDataFrameBytes>;

// SD 4-bit frame: 0xF0 (an idle nibble, then the start nibble 0 on all four
// lines), the 512 data bytes high nibble first, then one CRC-16 per line as 16
// nibbles (8 bytes).
inline constexpr int kSdDataFrameBytes = 521;
inline constexpr int kDataLines = 4;
using SdDataFrame = std::array<uint8_t, kSdDataFrameBytes>;

// The CRC byte of a command: the CRC-7 (x^7 + x^3 + 1) of the bytes, continued
// from `initial`, shifted left by one with the end bit 1. With no bytes it is
// initial * 2 + 1.
uint8_t Crc7Byte(uint8_t initial, const uint8_t* data, int length);

// The CRC-16 (0x1021, initial 0) of each data line over the 1024 bits the
// block puts on it; line k carries bit k of every nibble.
std::array<uint16_t, kDataLines> Crc16PerLine(std::span<const uint8_t, kBlockBytes> block);

// A command frame. `withCrc`: SD mode, and CMD0 in SPI mode, carry the CRC
// byte; other SPI commands carry 0 there.
CommandFrame BuildCommandFrame(uint8_t command, uint32_t argument, bool withCrc);

SpiDataFrame BuildSpiDataFrame(std::span<const uint8_t, kBlockBytes> block);
SdDataFrame BuildSdDataFrame(std::span<const uint8_t, kBlockBytes> block);

// The card's size in MB (rounded down) from a version-1.0 CSD held least
// significant byte first (byte i holds bits 8i to 8i + 7).
uint64_t CsdMegabytes(std::span<const uint8_t, kCsdBytes> csd);

// A size rounded up to the power of two the camera reports: 16 to 1024 MB.
uint32_t CardSizeClass(uint64_t megabytes);

// True when every CSD byte reads 0xFF: no card answered.
bool CsdIsBlank(std::span<const uint8_t, kCsdBytes> csd);

// The system block at byte address 0 of the card: the camera's value, name
// and comment. A block without the signature counts as empty.
struct SystemBlock {
    static constexpr int kNameChars = 127;     // then its NUL
    static constexpr int kCommentChars = 371;  // then its NUL

    char signature[8];
    uint8_t value[4];  // little-endian
    char name[kNameChars + 1];
    char comment[kCommentChars + 1];
};
static_assert(sizeof(SystemBlock) == kBlockBytes);
static_assert(offsetof(SystemBlock, signature) == 0);
static_assert(offsetof(SystemBlock, value) == 8);
static_assert(offsetof(SystemBlock, name) == 12);
static_assert(offsetof(SystemBlock, comment) == 140);

inline constexpr char kSystemSignature[8] = {'O', 'R', 'V', 'F', 'L', 'S', 'H', '\0'};

// What a system block holds, by kind.
enum SystemDataKind : uint32_t {
    kSystemValue = 0,
    kSystemName = 1,
    kSystemComment = 2,
};

}  // namespace card
