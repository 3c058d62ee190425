#include "camera/rate_choice.h"

#include "camera/rate_tables_data.h"

namespace {

using Table = std::span<const _FRQ_DESCR>;

constexpr uint32_t MHz(uint32_t n) { return n * 1000000u; }

// Capability bit 13: the camera has the HD and iP8 tables.
constexpr uint32_t kCapsHdTables = 1u << 13;
// Hardware versions above 123 of the J5 without sensor variant have the O1 table.
constexpr uint32_t kJ5NoO1LastHwVersion = 123;
// J6 firmware above 100 has the second table.
constexpr uint32_t kJ6FirstTableLastFirmware = 100;
// QV3 hardware revisions: 0 and 1 the B table, 2 the C table.
constexpr uint32_t kQv3BLastHwRevision = 1, kQv3CHwRevision = 2;
// Clock-speed choices of the J5 (settings nClockSpeed).
constexpr uint32_t kClockSpeedMiddle = 1, kClockSpeedFast = 2;

// What a row asks of the camera besides its rule and clock; all its bits must hold.
enum When : uint32_t {
    kAny = 0,
    kOldGeneration = 1u << 0,
    kNewGeneration = 1u << 1,
    kRealSize = 1u << 2,
    kResized = 1u << 3,
    kHdTables = 1u << 4,
    kNoCompression = 1u << 5,  // the enumeration record's no-compression flag
    kNoVariant = 1u << 6,      // the camera file's sensor variant word is 0
    kO1HwVersion = 1u << 7,
    kFastestClock = 1u << 8,  // no clock-speed choice asked for, not in real-size mode: the fastest clock
    kMiddleClock = 1u << 9,
    kFastClock = 1u << 10,
    kSubModel1 = 1u << 11,
    kSubModel2 = 1u << 12,
    kSubModel3 = 1u << 13,
    kSubModel4 = 1u << 14,
    kSubModel1or2 = 1u << 15,
    kSubModelUpTo2 = 1u << 16,
    kSubModelNot1 = 1u << 17,
    kQv3B = 1u << 18,
    kQv3C = 1u << 19,
    kJ6SecondFirmware = 1u << 20,
    kTrm11 = 1u << 21,
    kTrmh = 1u << 22,  // the TRMH firmware
};

bool Holds(When when, const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const uint32_t sub = cam.id.subModel;
    const bool newGen = cam.id.newGen != 0, rs = cam.RealSize();
    switch (when) {
    case kAny: return true;
    case kOldGeneration: return !newGen;
    case kNewGeneration: return newGen;
    case kRealSize: return rs;
    case kResized: return !rs;
    case kHdTables: return (cam.id.capabilities & kCapsHdTables) != 0;
    case kNoCompression: return cam.id.noCompression != 0;
    case kNoVariant: return cam.file.nSensorVariant == 0;
    case kO1HwVersion: return cam.id.hwVersion > kJ5NoO1LastHwVersion;
    case kFastestClock: return useClockSpeed == 0 && !rs;
    case kMiddleClock: return S.nClockSpeed == kClockSpeedMiddle;
    case kFastClock: return S.nClockSpeed == kClockSpeedFast;
    case kSubModel1: return sub == 1;
    case kSubModel2: return sub == 2;
    case kSubModel3: return sub == 3;
    case kSubModel4: return sub == 4;
    case kSubModel1or2: return sub == 1 || sub == 2;
    case kSubModelUpTo2: return sub <= 2;
    case kSubModelNot1: return sub != 1;
    case kQv3B: return cam.id.hwRevision <= kQv3BLastHwRevision;
    case kQv3C: return cam.id.hwRevision == kQv3CHwRevision;
    case kJ6SecondFirmware: return cam.id.firmware > kJ6FirstTableLastFirmware;
    case kTrm11: return cam.Fw().Has(kFwTrm11RateTable);
    case kTrmh: return cam.TrmhFirmware();
    }
    return false;
}

bool HoldsAll(uint32_t when, const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((when & bit) != 0 && !Holds(static_cast<When>(bit), cam, S, useClockSpeed)) return false;
    return true;
}

struct RateRow {
    RateRule rule;
    uint32_t when = kAny;
    uint32_t clockAbove = 0;  // the clock must exceed it (0: any clock)
    uint32_t clockIs = 0;     // the clock must be exactly it (0: any clock)
    Table table{};            // empty: the read-out formula
};

using R = RateRule;

// The first row of the camera's rule that holds picks the table; a rule without
// a row that holds takes the formula.
// clang-format off
constexpr RateRow kRateRows[] = {
    {.rule = R::Qv3, .when = kQv3B,     .table = g_afdQV3B},
    {.rule = R::Qv3, .when = kQv3C, .table = g_afdQV3C},
    {.rule = R::Qv3, .clockIs = MHz(90), .table = g_afdQV3D90},
    {.rule = R::Qv3, .clockIs = MHz(85), .table = g_afdQV3D85},
    {.rule = R::Qv4, .clockIs = MHz(90),   .table = g_afdQV4},
    {.rule = R::Qv5, .clockIs = MHz(90),   .table = g_afdQV5},
    {.rule = R::Qv6, .clockIs = MHz(50),   .table = g_afdQV6},
    {.rule = R::Qv7, .clockIs = 77500000,  .table = g_afdQV7},
    {.rule = R::D3, .table = g_afdD3},
    {.rule = R::D5, .table = g_afdD5},

    {.rule = R::J3, .when = kSubModel1or2, .clockAbove = MHz(150), .table = g_afdJ3_S2},
    {.rule = R::J3, .when = kSubModel1or2, .clockAbove = MHz(115), .table = g_afdJ4_S1},
    {.rule = R::J3, .when = kSubModel1or2,                         .table = g_afdJ3_S1},
    {.rule = R::J3,                                                .table = g_afdJ3_CL},

    {.rule = R::J4, .when = kOldGeneration, .table = g_afdJ4},
    {.rule = R::J4, .clockAbove = MHz(230), .table = g_afdJ4_S5},
    {.rule = R::J4, .clockAbove = MHz(200), .table = g_afdJ4_S4},
    {.rule = R::J4, .clockAbove = MHz(175), .table = g_afdJ4_S3},
    {.rule = R::J4, .clockAbove = MHz(135), .table = g_afdJ4_S2},
    {.rule = R::J4,                         .table = g_afdJ4_S1},

    {.rule = R::J5, .when = kNoVariant | kO1HwVersion,        .table = g_afdJ5O1},
    {.rule = R::J5, .when = kNoVariant},  // the formula
    {.rule = R::J5, .when = kFastestClock | kSubModel1,       .table = g_afdJ5_H3},
    {.rule = R::J5, .when = kFastestClock,                    .table = g_afdJ5_S3},
    {.rule = R::J5, .when = kFastClock | kSubModel1,    .table = g_afdJ5_H3},
    {.rule = R::J5, .when = kFastClock,                 .table = g_afdJ5_S3},
    {.rule = R::J5, .when = kMiddleClock | kSubModel1,  .table = g_afdJ5_H2},
    {.rule = R::J5, .when = kMiddleClock,               .table = g_afdJ5_S2},
    {.rule = R::J5,                                           .table = g_afdJ5_S1},

    {.rule = R::P3, .when = kOldGeneration | kNoCompression, .table = g_afdP3L},
    {.rule = R::P3, .when = kOldGeneration},  // the formula
    {.rule = R::P3, .when = kSubModelUpTo2, .clockAbove = MHz(65) - 1, .table = g_afdJ3_CL},
    {.rule = R::P3, .when = kSubModelUpTo2,                            .table = g_afdP3L},
    {.rule = R::P3, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P3, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P3,                         .table = g_afdP4_S1},

    {.rule = R::P4, .when = kOldGeneration | kNoCompression, .table = g_afdP4_S2},
    {.rule = R::P4, .when = kOldGeneration,                  .table = g_afdP4_S3},
    {.rule = R::P4, .clockAbove = MHz(150), .table = g_afdP4_S4},
    {.rule = R::P4, .clockAbove = MHz(100), .table = g_afdP4_S3},
    {.rule = R::P4, .clockAbove = MHz(65),  .table = g_afdP4_S2},
    {.rule = R::P4,                         .table = g_afdP4_S1},

    {.rule = R::P5, .when = kOldGeneration},  // the formula
    {.rule = R::P5, .when = kHdTables | kResized, .table = g_afdP5_HD},
    {.rule = R::P5, .clockAbove = MHz(180), .table = g_afdP5_S2},
    {.rule = R::P5, .clockAbove = MHz(100), .table = g_afdJ5_H3},
    {.rule = R::P5,                         .table = g_afdP5_S1},

    {.rule = R::J6, .when = kNewGeneration,    .table = g_afdJ6_3},
    {.rule = R::J6, .when = kJ6SecondFirmware, .table = g_afdJ6_2},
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
    {.rule = R::P8, .when = kHdTables | kSubModel4, .table = g_afdP8_3},
    {.rule = R::P8, .when = kHdTables | kSubModel3, .table = g_afdiP8_S3},
    {.rule = R::P8, .when = kHdTables | kSubModel2, .table = g_afdiP8_S2},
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
    {.rule = R::Z7, .when = kSubModelNot1, .clockAbove = MHz(65), .table = g_afdZ7_TR20},
    {.rule = R::Z7, .clockAbove = MHz(45),  .table = g_afdZ7_S1},
    {.rule = R::Z7,                         .table = g_afdZ7_TR10},

    {.rule = R::Z8, .clockAbove = MHz(200), .table = g_afdJ4_S4},
    {.rule = R::Z8, .clockAbove = MHz(175), .table = g_afdJ4_S3},
    {.rule = R::Z8, .clockAbove = MHz(135), .table = g_afdJ4_S2},
    {.rule = R::Z8, .when = kSubModel2, .clockAbove = MHz(60), .table = g_afdJ4_S1},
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

Table ChooseRateTable(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const uint32_t clock = cam.file.nClockHz;
    for (const RateRow& row : kRateRows) {
        if (row.rule != cam.traits.rates) continue;
        if (row.clockAbove != 0 && clock <= row.clockAbove) continue;
        if (row.clockIs != 0 && clock != row.clockIs) continue;
        if (HoldsAll(row.when, cam, S, useClockSpeed)) return row.table;
    }
    return {};
}
