// How the read-out of the oldest cameras treats each model, keyed by the model
// table's qvReadOut column: which firmware scrambles the frame bytes, the
// byte-order repairs of the transfer, where the time-code bits lie, the
// dither of mid-grey bytes, the Ethernet rotations, the plus rebuild and the
// calibration slots. The 10-bit variants (model 1) read only the descrambling
// firmware; the other columns are those of the 8-bit read-out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// Firmware that scrambles the frame bytes on every model.
inline constexpr uint32_t kQvScrambledFirmware = 18;

// Where the time-code bits of a frame lie.
enum class QvIrig : uint8_t {
    Standard,         // the bytes from 16 (bits 50-99) and 17 (bits 0-49)
    InterleavedRows,  // taken while the interleaved rows are rebuilt (none without them)
    ByFirmware,       // at the frame's start below kQvIrigLateFirmware, past the first packet from it on
};
// Bits of the time code: two sets of 50, each from 7 bytes at every other
// offset, least significant bit first.
inline constexpr uint32_t kQvIrigBitsPerSet = 50;
inline constexpr uint32_t kQvIrigBytesPerSet = 7;
// Offsets (bits 50-99, bits 0-49) of each place.
inline constexpr uint32_t kQvIrigStandardHigh = 16, kQvIrigStandardLow = 17;
inline constexpr uint32_t kQvIrigInterleavedHigh = 512, kQvIrigInterleavedLow = 1;
inline constexpr uint32_t kQvIrigEarlyHigh = 0, kQvIrigEarlyLow = 1;
inline constexpr uint32_t kQvIrigLateHigh = 1280, kQvIrigLateLow = 1281;
inline constexpr uint32_t kQvIrigLateFirmware = 52;

// The byte rotations of a camera on Ethernet.
enum class QvEthernet : uint8_t {
    None,
    // Above kQvRowRotationFirmware the listed cameras' rows are rotated left by
    // a byte; up to it every frame is rotated right by two bytes.
    RowsLeftOrFrameRight,
    // Rows rotated right by a byte with the camera's row-order mode 1 or 2 or
    // on the listed cameras; then rows 0 and 1 copied from rows 2 and 3.
    RowsRightThenCopy,
};
inline constexpr uint32_t kQvRowRotationFirmware = 41;

// How the background, gain and current-background slots are chosen.
enum class QvIndexRule : uint8_t {
    Zero,
    Qv4,     // three per gain level, by exposure mode and timing; +12 for the pair's second image
    Qv5Qv7,  // two per gain level, +8 for the pair's second image, +16 per pixel-gain step without flash
    Qv6,     // two per gain level, odd when the exposure outlasts the period or for the pair's second image
};

struct QvReadOutRules {
    QvReadOutRow row;
    uint32_t scrambledFirmware = 0;       // firmware of this model that scrambles too (0: none)
    uint32_t interleavedRowsAboveFw = 0;  // above this firmware rows come in pairs of alternating bytes (0: never)
    bool dataOffsetRow = false;           // the first row is not image data; a row is appended after it
    QvIrig irig = QvIrig::Standard;
    uint32_t blockReorderFirmware = 0;  // rows of 8-byte blocks to reorder: the new order from this firmware (0: none)
    bool w5Repair = false;              // the W5 row repair after the block order
    bool dither = true;                 // mid-grey bytes dithered on cameras without on-camera flash
    QvEthernet ethernet = QvEthernet::None;
    bool plusDrop = false;  // the plus rebuild's drop flag
    QvIndexRule index = QvIndexRule::Zero;
    bool dotsAfterCal = true;  // dot correction after calibration with gain correction on
};

// Cameras whose rows arrive rotated on Ethernet whatever the firmware says.
inline constexpr std::array<uint32_t, 1> kQvRowsLeftSerials = {1303060044};
inline constexpr std::array<uint32_t, 3> kQvRowsRightSerials = {2404060155, 2405060164, 2405060165};
// The camera's row-order modes (the settings record's u16 at 1092) that rotate rows right.
inline constexpr uint16_t kQvRowOrderRotatedFirst = 1, kQvRowOrderRotatedLast = 2;

namespace models {

// clang-format off
inline constexpr QvReadOutRules kQvReadOutRows[] = {
    {.row = QvReadOutRow::Other},
    {.row = QvReadOutRow::Qv3},
    {.row = QvReadOutRow::Qv4, .scrambledFirmware = 24, .interleavedRowsAboveFw = 12, .irig = QvIrig::InterleavedRows,
                               .ethernet = QvEthernet::RowsRightThenCopy, .plusDrop = true, .index = QvIndexRule::Qv4},
    {.row = QvReadOutRow::Qv5, .scrambledFirmware = 22, .dataOffsetRow = true,
                               .ethernet = QvEthernet::RowsLeftOrFrameRight, .index = QvIndexRule::Qv5Qv7},
    {.row = QvReadOutRow::Qv6, .irig = QvIrig::ByFirmware, .blockReorderFirmware = 43, .w5Repair = true,
                               .dither = false, .index = QvIndexRule::Qv6, .dotsAfterCal = false},
    {.row = QvReadOutRow::Qv7, .index = QvIndexRule::Qv5Qv7},
};
// clang-format on

}  // namespace models

// The rules of a qvReadOut value; the rows are in the enumeration's order.
constexpr const QvReadOutRules& QvReadOutRulesOf(QvReadOutRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kQvReadOutRows[i < std::size(models::kQvReadOutRows) ? i : 0];
}

constexpr bool QvReadOutRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kQvReadOutRows); ++i)
        if (models::kQvReadOutRows[i].row != static_cast<QvReadOutRow>(i)) return false;
    return std::size(models::kQvReadOutRows) == kEnumCount<QvReadOutRow>;
}
static_assert(QvReadOutRowsInOrder(), "one rule per qvReadOut value, in the enumeration's order");
