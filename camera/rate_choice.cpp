// Legend: S the settings record; MHz(n) n megahertz in hertz.
#include "camera/rate_choice.h"

#include "camera/rate_tables_data.h"

namespace {

using Table = std::span<const _FRQ_DESCR>;

// The product is taken in 32 bits and holds up to n = 4294; the largest clock in the rows,
// MHz(230), is 230000000.
constexpr uint32_t MHz(uint32_t n) { return n * 1000000u; }

// Capability bit 13: the camera has the HD and iP8 tables.
constexpr uint32_t kCapsHdTables = 1u << 13;
// Hardware versions above 123 of the J5 without sensor variant have the O1 table.
constexpr uint32_t kJ5NoO1LastHwVersion = 123;
// Clock-speed choices of the J5 (settings nClockSpeed).
constexpr uint32_t kClockSpeedMiddle = 1, kClockSpeedFast = 2;

// What a row asks of the camera's settings and hardware besides its rule, its
// clock and its identity (the row's Choice); all its bits must hold.
enum When : uint32_t {
    // No bit is set, so HoldsAll finds nothing to test and the row depends on its other
    // conditions.
    kAny = 0,
    kRealSize = 1u << 0,
    // Joined with kHdTables in the P5 row of the HD table: in real-size mode that row fails and
    // the P5 clock rows below it decide.
    kResized = 1u << 1,
    kHdTables = 1u << 2,
    // Asked of old-generation cameras: with the flag P3 takes g_afdP3L and P4 g_afdP4_S2; without
    // it P3 falls to the formula and P4 to g_afdP4_S3.
    kNoCompression = 1u << 3,  // the enumeration record's no-compression flag
    kO1HwVersion = 1u << 4,
    // The J5 rows with this bit stand before those with kFastClock and kMiddleClock, so
    // nClockSpeed counts there just when useClockSpeed is nonzero or the camera is in real-size
    // mode.
    kFastestClock = 1u << 5,  // no clock-speed choice asked for, not in real-size mode: the fastest clock
    kMiddleClock = 1u << 6,
    kFastClock = 1u << 7,
    kTrm11 = 1u << 8,
    kTrmh = 1u << 9,  // the TRMH firmware
};

// Tests a single bit. A combination of bits matches no case and gives false, so a mask has to go
// through HoldsAll. A new When value needs its own case here, or the rows that use it are passed
// over.
bool Holds(When when, const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const bool rs = cam.RealSize();
    switch (when) {
    case kAny: return true;
    case kRealSize: return rs;
    case kResized: return !rs;
    case kHdTables: return (cam.id.capabilities & kCapsHdTables) != 0;
    case kNoCompression: return cam.id.noCompression != 0;
    // The comparison is strict: version 124 gets g_afdJ5O1, while 123 fails and the next J5 row,
    // with its empty table, sends the camera to the formula.
    case kO1HwVersion: return cam.id.hwVersion > kJ5NoO1LastHwVersion;
    case kFastestClock: return useClockSpeed == 0 && !rs;
    // useClockSpeed is not looked at here; the order of the J5 rows gives the fastest clock its
    // precedence. Past those rows, a choice other than 1 or 2 ends at g_afdJ5_S1.
    case kMiddleClock: return S.nClockSpeed == kClockSpeedMiddle;
    case kFastClock: return S.nClockSpeed == kClockSpeedFast;
    case kTrm11: return cam.Fw().Has(kFwTrm11RateTable);
    case kTrmh: return cam.TrmhFirmware();
    }
    return false;
}

// Splits the mask into its bits and stops at the first that fails; an empty mask gives true. For
// kHdTables | kResized (4 + 2 = 6) it asks Holds for kResized, then for kHdTables.
bool HoldsAll(uint32_t when, const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((when & bit) != 0 && !Holds(static_cast<When>(bit), cam, S, useClockSpeed)) return false;
    return true;
}

// Fields left out of an initialiser keep defaults that ask for nothing. A row with just a rule and
// a table therefore matches whatever camera of that rule reaches it and has to stand last among
// that rule's rows.
struct RateRow {
    RateRule rule;
    Choice choice = Choice::Always;
    uint32_t when = kAny;
    // Strictly above: a row that includes its limit subtracts one hertz, as MHz(190) - 1 does,
    // which lets exactly 190000000 Hz pass. Rows that differ just in this limit stand from high to
    // low, since a lower limit placed first would also take the faster clocks.
    uint32_t clockAbove = 0;  // the clock must exceed it (0: any clock)
    // There is no tolerance: Qv5 at exactly 90000000 Hz takes g_afdQV5, and one hertz either way
    // finds no row and takes the formula.
    uint32_t clockIs = 0;     // the clock must be exactly it (0: any clock)
    // An empty table in a matching row still ends the search. That keeps old-generation P5
    // cameras, for example, from reaching the clock rows below.
    Table table{};            // empty: the read-out formula
};

using R = RateRule;

// The first row of the camera's rule that holds picks the table; a rule without
// a row that holds takes the formula.
// clang-format off
constexpr RateRow kRateRows[] = {
    {.rule = R::Qv3, .choice = Choice::HwRevisionUpTo1,     .table = g_afdQV3B},
    {.rule = R::Qv3, .choice = Choice::HwRevision2, .table = g_afdQV3C},
    {.rule = R::Qv3, .clockIs = MHz(90), .table = g_afdQV3D90},
    {.rule = R::Qv3, .clockIs = MHz(85), .table = g_afdQV3D85},
    {.rule = R::Qv4, .clockIs = MHz(90),   .table = g_afdQV4},
    {.rule = R::Qv5, .clockIs = MHz(90),   .table = g_afdQV5},
    {.rule = R::Qv6, .clockIs = MHz(50),   .table = g_afdQV6},
    {.rule = R::Qv7, .clockIs = 77500000,  .table = g_afdQV7},
    {.rule = R::D3, .table = g_afdD3},
    {.rule = R::D5, .table = g_afdD5},

    {.rule = R::J3, .choice = Choice::SubModel1or2, .clockAbove = MHz(150), .table = g_afdJ3_S2},
    {.rule = R::J3, .choice = Choice::SubModel1or2, .clockAbove = MHz(115), .table = g_afdJ4_S1},
    {.rule = R::J3, .choice = Choice::SubModel1or2,                         .table = g_afdJ3_S1},
    {.rule = R::J3,                                                .table = g_afdJ3_CL},

    {.rule = R::J4, .choice = Choice::OldGeneration, .table = g_afdJ4},
    {.rule = R::J4, .clockAbove = MHz(230), .table = g_afdJ4_S5},
    {.rule = R::J4, .clockAbove = MHz(200), .table = g_afdJ4_S4},
    {.rule = R::J4, .clockAbove = MHz(175), .table = g_afdJ4_S3},
    {.rule = R::J4, .clockAbove = MHz(135), .table = g_afdJ4_S2},
    {.rule = R::J4,                         .table = g_afdJ4_S1},

    {.rule = R::J5, .choice = Choice::NoVariant, .when = kO1HwVersion,        .table = g_afdJ5O1},
    {.rule = R::J5, .choice = Choice::NoVariant},  // the formula
    {.rule = R::J5, .choice = Choice::SubModel1, .when = kFastestClock,       .table = g_afdJ5_H3},
    {.rule = R::J5, .when = kFastestClock,                    .table = g_afdJ5_S3},
    {.rule = R::J5, .choice = Choice::SubModel1, .when = kFastClock,    .table = g_afdJ5_H3},
    {.rule = R::J5, .when = kFastClock,                 .table = g_afdJ5_S3},
    {.rule = R::J5, .choice = Choice::SubModel1, .when = kMiddleClock,  .table = g_afdJ5_H2},
    {.rule = R::J5, .when = kMiddleClock,               .table = g_afdJ5_S2},
    {.rule = R::J5,                                           .table = g_afdJ5_S1},

    {.rule = R::P3, .choice = Choice::OldGeneration, .when = kNoCompression, .table = g_afdP3L},
    {.rule = R::P3, .choice = Choice::OldGeneration},  // the formula
    {.rule = R::P3, .choice = Choice::SubModelUpTo2, .clockAbove = MHz(65) - 1, .table = g_afdJ3_CL},
    {.rule = R::P3, .choice = Choice::SubModelUpTo2,                            .table = g_afdP3L},
    {.rule = R::P3, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P3, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P3,                         .table = g_afdP4_S1},

    {.rule = R::P4, .choice = Choice::OldGeneration, .when = kNoCompression, .table = g_afdP4_S2},
    {.rule = R::P4, .choice = Choice::OldGeneration,                  .table = g_afdP4_S3},
    {.rule = R::P4, .clockAbove = MHz(150), .table = g_afdP4_S4},
    {.rule = R::P4, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P4, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P4,                         .table = g_afdP4_S1},

    {.rule = R::P5, .choice = Choice::OldGeneration},  // the formula
    {.rule = R::P5, .when = kHdTables | kResized, .table = g_afdP5_HD},
    {.rule = R::P5, .clockAbove = MHz(180), .table = g_afdP5_S2},
    {.rule = R::P5, .clockAbove = MHz(100), .table = g_afdJ5_H3},
    {.rule = R::P5,                         .table = g_afdP5_S1},

    {.rule = R::J6, .choice = Choice::NewGeneration,    .table = g_afdJ6_3},
    {.rule = R::J6, .choice = Choice::FirmwareAbove100, .table = g_afdJ6_2},
    {.rule = R::J6,                            .table = g_afdJ6_1},

    {.rule = R::P7, .when = kRealSize, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P7, .when = kRealSize, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P7, .when = kRealSize,                         .table = g_afdP4_S1},
    {.rule = R::P7, .clockAbove = MHz(100), .table = g_afdP7_3},
    {.rule = R::P7, .clockAbove = MHz(65),  .table = g_afdP7_2},
    {.rule = R::P7,                         .table = g_afdP7_1},

    {.rule = R::P8, .when = kRealSize, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P8, .when = kRealSize, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P8, .when = kRealSize,                         .table = g_afdP4_S1},
    {.rule = R::P8, .choice = Choice::SubModel4, .when = kHdTables, .table = g_afdP8_3},
    {.rule = R::P8, .choice = Choice::SubModel3, .when = kHdTables, .table = g_afdiP8_S3},
    {.rule = R::P8, .choice = Choice::SubModel2, .when = kHdTables, .table = g_afdiP8_S2},
    {.rule = R::P8, .when = kHdTables,              .table = g_afdiP8_S1},
    {.rule = R::P8, .clockAbove = MHz(100), .table = g_afdP8_3},
    {.rule = R::P8, .clockAbove = MHz(65),  .table = g_afdP8_2},
    {.rule = R::P8,                         .table = g_afdP8_1},

    {.rule = R::Z9, .clockAbove = MHz(190) - 1, .table = g_afdZ9_S3},  // 190 MHz and above
    {.rule = R::Z9, .clockAbove = MHz(150) - 1, .table = g_afdZ9_S2},  // 150 MHz and above
    {.rule = R::Z9,                             .table = g_afdZ9_S1},

    {.rule = R::Z4, .clockAbove = MHz(216), .table = g_afdJ4_S4},
    {.rule = R::Z4, .clockAbove = MHz(200), .table = g_afdZ3_S3},
    {.rule = R::Z4, .clockAbove = MHz(165), .table = g_afdJ4_S2},
    {.rule = R::Z4, .clockAbove = MHz(135), .table = g_afdZ3_S2},
    {.rule = R::Z4, .clockAbove = MHz(110), .table = g_afdJ4_S1},
    {.rule = R::Z4, .clockAbove = MHz(60),  .table = g_afdZ3_S1},
    {.rule = R::Z4,                         .table = g_afdZ4_S1A},

    {.rule = R::Z10, .table = g_afdZ10_S1},

    {.rule = R::Z7, .clockAbove = MHz(165), .table = g_afdZ7_S5},
    {.rule = R::Z7, .clockAbove = MHz(155), .table = g_afdZ7_S4},
    {.rule = R::Z7, .clockAbove = MHz(147), .table = g_afdZ7_TR40},
    {.rule = R::Z7, .clockAbove = MHz(120), .table = g_afdZ7_S3},
    {.rule = R::Z7, .clockAbove = MHz(101), .table = g_afdZ7_S2},
    {.rule = R::Z7, .when = kRealSize,     .clockAbove = MHz(65), .table = g_afdZ7_TR20},
    {.rule = R::Z7, .choice = Choice::SubModelNot1, .clockAbove = MHz(65), .table = g_afdZ7_TR20},
    {.rule = R::Z7, .clockAbove = MHz(45),  .table = g_afdZ7_S1},
    {.rule = R::Z7,                         .table = g_afdZ7_TR10},

    {.rule = R::Z8, .clockAbove = MHz(200), .table = g_afdJ4_S4},
    {.rule = R::Z8, .clockAbove = MHz(175), .table = g_afdJ4_S3},
    {.rule = R::Z8, .clockAbove = MHz(135), .table = g_afdJ4_S2},
    {.rule = R::Z8, .choice = Choice::SubModel2, .clockAbove = MHz(60), .table = g_afdJ4_S1},
    {.rule = R::Z8, .when = kRealSize,  .clockAbove = MHz(60), .table = g_afdJ4_S1},
    {.rule = R::Z8,                     .clockAbove = MHz(60), .table = g_afdZ8_S1},
    {.rule = R::Z8, .when = kRealSize, .table = g_afdZ4_S1A},
    {.rule = R::Z8,                    .table = g_afdZ8_S1A},

    {.rule = R::TR7M10, .when = kTrm11, .table = g_afdZ7_TRM11},
    {.rule = R::TR7M10,                 .table = g_afdZ7_TR10},
    {.rule = R::TR7M20, .table = g_afdZ7_TR20},
    {.rule = R::TR7M40, .table = g_afdZ7_TRM40},
    {.rule = R::TR9M10, .when = kTrmh, .table = g_afdZ9_TR10pov},
    {.rule = R::TR9M10,                .table = g_afdZ9_TR10},
    {.rule = R::TR9M25, .table = g_afdZ9_TRM25},
};
// clang-format on

}  // namespace

// Returns at the first match, so the order of rows within a rule is part of the choice. A Z7 at 80
// MHz fails the limits from 165 down to 101 MHz, takes g_afdZ7_TR20 in real-size mode or when
// SubModelNot1 holds, and otherwise g_afdZ7_S1. The result is a view of a table with static
// storage: it stays valid after the call and is not to be freed.
Table ChooseRateTable(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const uint32_t clock = cam.file.nClockHz;
    for (const RateRow& row : kRateRows) {
        if (row.rule != cam.traits.rates) continue;
        // At exactly the limit the row is passed over: a J4 at 200 MHz that is not old generation
        // skips the 230 and 200 MHz rows and takes g_afdJ4_S3 from the 175 MHz row.
        if (row.clockAbove != 0 && clock <= row.clockAbove) continue;
        if (row.clockIs != 0 && clock != row.clockIs) continue;
        // This Holds is the overload for a Choice, tested against the camera's identity key;
        // HoldsAll covers settings and hardware. Both must pass, or the search goes on with the
        // next row.
        if (Holds(row.choice, cam.traits.key) && HoldsAll(row.when, cam, S, useClockSpeed)) return row.table;
    }
    // No row held, as for Qv4 at a clock other than 90 MHz. The caller gets the same empty span as
    // from a row without a table, and both mean the read-out formula.
    return {};
}
