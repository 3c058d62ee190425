// How the old-generation P read-out treats each model, keyed by the model
// table's pReadOut column: the packet payload and decoder lanes of the
// transfer, how the calibration slots are chosen, which rows or columns the
// sensor needs repaired before calibration, the plus stepping of the planes,
// and the gains and dot correction after it. New-generation P cameras are read
// by the J read-out and never reach these rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"

// Every P transfer above this firmware comes in packets of kPPacketBytes with
// the payload first and the packet's tail discarded; up to it the frame data
// lie back to back (sized in whole packets all the same).
inline constexpr uint32_t kPPacketBytes = 1280;
inline constexpr uint32_t kPLastUnpacketedFirmware = 72;
inline constexpr uint32_t kPPayloadBytes = 1260;    // payload of a packet
inline constexpr uint32_t kPPayloadBytesP4 = 1240;  // the P4's packets carry 20 bytes less
// A compression ratio (QVP_CMP_RATIO, percent) at or above this is plain
// 10-bit packing; below it the frame is the block-compressed stream.
inline constexpr uint32_t kPUncompressedRatio = 100;

// How the background and gain slots of a frame are chosen.
enum class PIndexRule : uint8_t {
    Zero,      // slot 0 for both
    Pair18,    // 2 x gain level, +1 when read-out and exposure reach the period, +8 for the pair's second image
    Zone,      // the P4 zone of the period against the read-out time (background); gain slot 0
    Period20,  // 2 x gain level, +1 unless the period leaves a margin over the read-out (and not the pair's second)
};
// The margin of the Period20 rule in clock steps; doubled when the settings
// flag word's bit 3 doubles the read-out.
inline constexpr uint32_t kPPeriodMarginSteps = 2000;

// Repairs of the raw raster before calibration.
enum class PRepair : uint8_t {
    None,
    P5Rows,     // edge rows copied from their neighbours, then the P5 row repair
    P4Columns,  // dark rows dropped, dark columns levelled, edge columns copied
};

struct PReadOutRules {
    PReadOutRow row;
    uint32_t payload = kPPayloadBytes;  // payload bytes of a packet
    uint32_t lanes = 1;                 // decoder lanes of a compressed frame
    PIndexRule index = PIndexRule::Zero;
    bool roHalfRows = false;        // the read-out time is that of half the rows
    bool fullWidthVariant = false;  // the frame's vendor read-out variant above 1 reads the sensor's full width
    PRepair repair = PRepair::None;
    bool plusDoubleStep = false;  // plus stepping takes row pairs as colour cameras do
    bool digitalGain = false;     // the gain level applies as a digital gain on the host, calibrated or not
    // Dot correction after calibration whatever the gain correction (unless
    // the exposure mode takes two exposures); the others only with gain
    // correction on. With it the shutter-line row is repaired too.
    bool dotsAlways = false;
    bool plusDrop = false;  // the plus rebuild's drop flag
};
// The frame's vendor read-out variant (the settings record's word at 1112)
// above this reads the full sensor width.
inline constexpr uint32_t kPFullWidthVariantAbove = 1;

namespace models {

// clang-format off
inline constexpr PReadOutRules kPReadOutRows[] = {
    {.row = PReadOutRow::None},
    {.row = PReadOutRow::P3,    .index = PIndexRule::Pair18},
    {.row = PReadOutRow::P4,    .payload = kPPayloadBytesP4, .lanes = 2, .index = PIndexRule::Zone,
                                .roHalfRows = true, .fullWidthVariant = true, .repair = PRepair::P4Columns,
                                .plusDoubleStep = true, .digitalGain = true, .dotsAlways = true, .plusDrop = true},
    {.row = PReadOutRow::P5,    .index = PIndexRule::Period20, .repair = PRepair::P5Rows},
    {.row = PReadOutRow::Plain},
};
// clang-format on

}  // namespace models

// The rules of a pReadOut value; the rows are in the enumeration's order.
constexpr const PReadOutRules& PReadOutRulesOf(PReadOutRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kPReadOutRows[i < std::size(models::kPReadOutRows) ? i : 0];
}

constexpr bool PReadOutRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kPReadOutRows); ++i)
        if (models::kPReadOutRows[i].row != static_cast<PReadOutRow>(i)) return false;
    return std::size(models::kPReadOutRows) == kEnumCount<PReadOutRow>;
}
static_assert(PReadOutRowsInOrder(), "one rule per pReadOut value, in the enumeration's order");
