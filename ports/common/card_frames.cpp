// The card's CRCs and frames, and its size from the CSD register.
//
// Legend: crc the running CRC; bit the data bit entering it; out the CRC bit
// shifted out at the top.
#include "ports/common/card_frames.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace card {

namespace {

constexpr uint8_t kCrc7Poly = 0x09;  // x^7 + x^3 + 1 without its top term
constexpr uint8_t kCrc7Mask = 0x7F;
constexpr uint16_t kCrc16Poly = 0x1021;
constexpr uint8_t kCommandStart = 0x40;  // start bit 0, transmission bit 1
constexpr uint8_t kSdStartNibbles = 0xF0;

// CSD version 1.0 fields, by bit position.
struct CsdField {
    int lowBit, bits;
};
constexpr CsdField kCSize{62, 12};
constexpr CsdField kCSizeMult{47, 3};
constexpr CsdField kReadBlLen{80, 4};
constexpr int kMultBias = 2;  // the multiplier is 2^(C_SIZE_MULT + 2)

uint32_t CsdBits(std::span<const uint8_t, kCsdBytes> csd, CsdField field) {
    uint32_t value = 0;
    for (int i = field.bits - 1; i >= 0; --i) {
        const int bit = field.lowBit + i;
        value = (value << 1) | ((csd[bit / 8] >> (bit % 8)) & 1u);
    }
    return value;
}

// Sizes in MB the camera reports: the smallest of these not below the card's,
// the largest for anything bigger.
constexpr uint32_t kSizeClasses[] = {16, 32, 64, 128, 256, 512, 1024};

}  // namespace

uint8_t Crc7Byte(uint8_t initial, const uint8_t* data, int length) {
    uint8_t crc = initial;
    for (int i = 0; i < length; ++i) {
        for (int b = 7; b >= 0; --b) {
            const unsigned bit = (data[i] >> b) & 1u;
            const unsigned out = (crc >> 6) & 1u;
            crc = static_cast<uint8_t>((crc << 1) & kCrc7Mask);
            if (out != bit) crc ^= kCrc7Poly;
        }
    }
    return static_cast<uint8_t>((crc << 1) | 1u);
}

std::array<uint16_t, kDataLines> Crc16PerLine(std::span<const uint8_t, kBlockBytes> block) {
    std::array<uint16_t, kDataLines> crcs{};
    for (uint8_t byte : block) {
        for (int nibbleShift : {4, 0}) {
            const unsigned nibble = (byte >> nibbleShift) & 0xFu;
            for (int line = 0; line < kDataLines; ++line) {
                const unsigned bit = (nibble >> line) & 1u;
                uint16_t& crc = crcs[line];
                const unsigned out = crc >> 15;
                crc = static_cast<uint16_t>(crc << 1);
                if (out != bit) crc ^= kCrc16Poly;
            }
        }
    }
    return crcs;
}

CommandFrame BuildCommandFrame(uint8_t command, uint32_t argument, bool withCrc) {
    CommandFrame frame{};
    frame.fill(kIdleByte);
    frame[1] = static_cast<uint8_t>(kCommandStart | command);
    StoreBE32(&frame[2], argument);
    frame[kFrameCrcAt] = withCrc ? Crc7Byte(0, &frame[1], 5) : 0;
    return frame;
}

SpiDataFrame BuildSpiDataFrame(std::span<const uint8_t, kBlockBytes> block) {
    SpiDataFrame frame{};
    frame[0] = kIdleByte;
    frame[1] = kSpiStartToken;
    std::copy(block.begin(), block.end(), frame.begin() + 2);
    frame[2 + kBlockBytes] = 0;
    frame[3 + kBlockBytes] = 0;
    frame[4 + kBlockBytes] = kIdleByte;
    return frame;
}

SdDataFrame BuildSdDataFrame(std::span<const uint8_t, kBlockBytes> block) {
    SdDataFrame frame{};
    frame[0] = kSdStartNibbles;
    // A byte's high nibble goes first with its bit 3 on DAT3: the bytes go as they are.
    std::copy(block.begin(), block.end(), frame.begin() + 1);
    const auto crcs = Crc16PerLine(block);
    uint8_t* tail = &frame[1 + kBlockBytes];
    for (int r = 0; r < 16; ++r) {
        unsigned nibble = 0;
        for (int line = 0; line < kDataLines; ++line) nibble |= ((crcs[line] >> (15 - r)) & 1u) << line;
        tail[r / 2] |= static_cast<uint8_t>(r % 2 == 0 ? nibble << 4 : nibble);
    }
    return frame;
}

uint64_t CsdMegabytes(std::span<const uint8_t, kCsdBytes> csd) {
    const uint64_t blocks = uint64_t{CsdBits(csd, kCSize)} + 1;
    const uint64_t bytes = blocks << (CsdBits(csd, kCSizeMult) + kMultBias) << CsdBits(csd, kReadBlLen);
    return bytes >> 20;
}

uint32_t CardSizeClass(uint64_t megabytes) {
    for (uint32_t size : kSizeClasses)
        if (megabytes <= size) return size;
    return kSizeClasses[std::size(kSizeClasses) - 1];
}

bool CsdIsBlank(std::span<const uint8_t, kCsdBytes> csd) {
    return std::all_of(csd.begin(), csd.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace card
