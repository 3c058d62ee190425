// Legend: q what a default is asked for (model, variant, ...), d the defaults
// made of it and s the sensor size they take.
#include "camera/sensor_defaults.h"

#include <iterator>

#include "camera/models/model_traits.h"

namespace {

// Maximum periods the timing registers hold, in steps.
constexpr uint32_t kPeriod21Bit = 2097151;  // 0x1FFFFF
// Taken by the Qv6 and D5 rows. It is lower than the 21-bit limit and is not an all-ones value
// like the other two register limits.
constexpr uint32_t kPeriodD = 416632;
// QV_TAIL carries this limit for the new families; the J3, J3Hd and P3 rows name it themselves
// because their registers differ from the tail.
constexpr uint32_t kPeriod25Bit = 33554431;  // 0x1FFFFFF
// Used by the KF12, KF13, KF14 and BN rows. Their clock is 1000000000 Hz with one clock per row,
// so a row lasts 1 ns. The value is above the 25-bit limit.
constexpr uint32_t kPeriodText = 40000000;

// How a row departs from its plain values.
enum class Rule : uint8_t {
    // The row's values go out as they stand. As the first enumerator it is 0, so a row that leaves
    // out its rule gets this one.
    None,
    Qv3Revision,       // clock, extra rows and clocks per row by hardware revision
    VariantFullScale,  // DAC full scale 5000 mV with a sensor variant, else 3300
    D5Width,           // maximum width 2288 with a sensor variant, else 2320
    J3DacIndex,        // DAC check index 10 with a variant below 2, else 16
    P5Width,           // maximum width 2336 with a sensor variant, else 2352
    J4Size,            // the 1024 x 1024 sensor rules of the J4 row
    P4Size,            // the 1024 x 1024 sensor rules of the P4 row
    BayerByFirmware,   // Bayer pattern 3 above firmware 195, else 0
};

// The table fills this by position, so width must stay before height.
struct Size {
    uint32_t width, height;
};

// The starting values for one kind of sensor, before its rule is applied. The rows use designated
// initializers, which must follow the order of these members. QV_TAIL fills maxPeriodSteps, reg50,
// reg51 and reg30 in one run, so these four must keep their order with nothing required between
// them. A member left out of a row becomes 0.
struct DefaultsRowData {
    // The divider is 8 in the rows from Qv3 to D5, 2 in TR9M, TR9MH, TR7M, W7 and W14, and 1 in
    // the rest.
    uint32_t clockHz, extraRows, clocksPerRow, clockDivider;
    // The two differ where the resizer enlarges the image: Z9 has 2560 x 1440 resized and 1920 x
    // 1080 real. For J3S, Z5, J10, Z7, TR7 and Z9 the resized size equals maxOutput in
    // roi_ratio.h, so a change here must be made there too.
    Size resized, real;  // maximum size with the resizer, and in real-size mode
    // Both fit 16 bits, the largest full scale in the table being 5000 mV. The types match the
    // 16-bit outputs of SetDefaultParameters.
    uint16_t dacIndex, dacFullScaleMv;
    // The three register values are passed on unchanged by every rule. Only bayer can still be
    // replaced, by Rule::BayerByFirmware.
    uint32_t maxPeriodSteps, reg50, reg51, reg30, bayer;
    // 3 in the KF12, KF13, KF14 and BN rows, 1 in the others.
    uint32_t minExposureSteps;
    // A row has one rule, so a sensor that departs in two ways needs a rule that covers both, as
    // Qv3Revision does for three values.
    Rule rule;
};

// The "tail" of the new families: maximum period 0x1FFFFFF, registers 65, 128, 0.
#define QV_TAIL .maxPeriodSteps = kPeriod25Bit, .reg50 = 65, .reg51 = 128, .reg30 = 0

// One row per DefaultsRow, in that order.
// clang-format off
constexpr DefaultsRowData kRows[] = {
    /* Qv3 */ {.clockHz = 90000000, .extraRows = 1, .clocksPerRow = 132, .clockDivider = 8,
               .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
               .maxPeriodSteps = kPeriod21Bit, .reg50 = 115, .reg51 = 117, .reg30 = 0, .bayer = 1,
               .minExposureSteps = 1, .rule = Rule::Qv3Revision},
    /* Qv4 */ {.clockHz = 90000000, .extraRows = 3, .clocksPerRow = 34, .clockDivider = 8,
               .resized = {512, 512}, .real = {512, 512}, .dacIndex = 14, .dacFullScaleMv = 3300,
               .maxPeriodSteps = kPeriod21Bit, .reg50 = 2, .reg51 = 3, .reg30 = 0, .bayer = 0,
               .minExposureSteps = 1, .rule = Rule::None},
    /* Qv5 */ {.clockHz = 90000000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 8,
               .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
               .maxPeriodSteps = kPeriod21Bit, .reg50 = 81, .reg51 = 83, .reg30 = 41, .bayer = 1,
               .minExposureSteps = 1, .rule = Rule::None},
    /* Qv7 */ {.clockHz = 77500000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 8,
               .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
               .maxPeriodSteps = kPeriod21Bit, .reg50 = 81, .reg51 = 83, .reg30 = 41, .bayer = 1,
               .minExposureSteps = 1, .rule = Rule::None},
    /* Qv6 */ {.clockHz = 66660000, .extraRows = 3, .clocksPerRow = 152, .clockDivider = 8,
               .resized = {2352, 1728}, .real = {2352, 1728}, .dacIndex = 16, .dacFullScaleMv = 5000,
               .maxPeriodSteps = kPeriodD, .reg50 = 65, .reg51 = 128, .reg30 = 0, .bayer = 0,
               .minExposureSteps = 1, .rule = Rule::None},
    /* D3 */ {.clockHz = 45000000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 8,
              .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
              .maxPeriodSteps = kPeriod21Bit, .reg50 = 79, .reg51 = 81, .reg30 = 0, .bayer = 1,
              .minExposureSteps = 1, .rule = Rule::VariantFullScale},
    /* D5 */ {.clockHz = 45000000, .extraRows = 1, .clocksPerRow = 152, .clockDivider = 8,
              .resized = {2320, 1728}, .real = {2320, 1728}, .dacIndex = 16, .dacFullScaleMv = 5000,
              .maxPeriodSteps = kPeriodD, .reg50 = 65, .reg51 = 128, .reg30 = 0, .bayer = 0,
              .minExposureSteps = 1, .rule = Rule::D5Width},
    /* J3 */ {.clockHz = 90000000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 1,
              .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
              .maxPeriodSteps = kPeriod25Bit, .reg50 = 81, .reg51 = 82, .reg30 = 0, .bayer = 1,
              .minExposureSteps = 1, .rule = Rule::J3DacIndex},
    /* J3Hd */ {.clockHz = 90000000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 1,
                .resized = {1920, 1080}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
                .maxPeriodSteps = kPeriod25Bit, .reg50 = 81, .reg51 = 82, .reg30 = 0, .bayer = 1,
                .minExposureSteps = 1, .rule = Rule::J3DacIndex},
    /* J3Sub */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
                 .resized = {1280, 1024}, .real = {1016, 1016}, .dacIndex = 16, .dacFullScaleMv = 3300,
                 QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* J4 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
              .resized = {1024, 1024}, .real = {1024, 1024}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::J4Size},
    /* P5 */ {.clockHz = 132000000, .extraRows = 7, .clocksPerRow = 152, .clockDivider = 1,
              .resized = {2352, 1728}, .real = {2352, 1728}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::P5Width},
    /* KF12 */ {.clockHz = 1000000000, .extraRows = 0, .clocksPerRow = 1, .clockDivider = 1,
                .resized = {1504, 1128}, .real = {1504, 1128}, .dacIndex = 1, .dacFullScaleMv = 1000,
                .maxPeriodSteps = kPeriodText, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 3,
                .minExposureSteps = 3, .rule = Rule::None},
    /* KF13 */ {.clockHz = 1000000000, .extraRows = 0, .clocksPerRow = 1, .clockDivider = 1,
                .resized = {752, 1128}, .real = {752, 1128}, .dacIndex = 1, .dacFullScaleMv = 1000,
                .maxPeriodSteps = kPeriodText, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 3,
                .minExposureSteps = 3, .rule = Rule::None},
    /* KF14 */ {.clockHz = 1000000000, .extraRows = 0, .clocksPerRow = 1, .clockDivider = 1,
                .resized = {752, 564}, .real = {752, 564}, .dacIndex = 1, .dacFullScaleMv = 1000,
                .maxPeriodSteps = kPeriodText, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 3,
                .minExposureSteps = 3, .rule = Rule::None},
    /* BN */ {.clockHz = 1000000000, .extraRows = 0, .clocksPerRow = 1, .clockDivider = 1,
              .resized = {512, 384}, .real = {512, 384}, .dacIndex = 1, .dacFullScaleMv = 1000,
              .maxPeriodSteps = kPeriodText, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 0,
              .minExposureSteps = 3, .rule = Rule::None},
    /* J3S */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
               .resized = {1280, 1024}, .real = {1016, 1016}, .dacIndex = 16, .dacFullScaleMv = 5000,
               QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* P3 */ {.clockHz = 90000000, .extraRows = 1, .clocksPerRow = 84, .clockDivider = 1,
              .resized = {1280, 1024}, .real = {1280, 1024}, .dacIndex = 10, .dacFullScaleMv = 3300,
              .maxPeriodSteps = kPeriod25Bit, .reg50 = 81, .reg51 = 82, .reg30 = 0, .bayer = 1,
              .minExposureSteps = 1, .rule = Rule::None},
    /* P4 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
              .resized = {1024, 1024}, .real = {1024, 1024}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::P4Size},
    /* J6 */ {.clockHz = 132000000, .extraRows = 7, .clocksPerRow = 152, .clockDivider = 1,
              .resized = {1504, 1128}, .real = {1504, 1128}, .dacIndex = 24, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* J7 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
              .resized = {1920, 1080}, .real = {1016, 1016}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* J8 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
              .resized = {1600, 1200}, .real = {1016, 1016}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* J10 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
               .resized = {3840, 2400}, .real = {2560, 1600}, .dacIndex = 24, .dacFullScaleMv = 5000,
               QV_TAIL, .bayer = 2, .minExposureSteps = 1, .rule = Rule::None},
    /* J10Fixed */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
                    .resized = {2560, 1600}, .real = {2560, 1600}, .dacIndex = 24, .dacFullScaleMv = 5000,
                    QV_TAIL, .bayer = 2, .minExposureSteps = 1, .rule = Rule::None},
    /* Z9 */ {.clockHz = 125000000, .extraRows = 5, .clocksPerRow = 83, .clockDivider = 1,
              .resized = {2560, 1440}, .real = {1920, 1080}, .dacIndex = 24, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::BayerByFirmware},
    /* Z9Fixed */ {.clockHz = 125000000, .extraRows = 5, .clocksPerRow = 83, .clockDivider = 1,
                   .resized = {1920, 1080}, .real = {1920, 1080}, .dacIndex = 24, .dacFullScaleMv = 5000,
                   QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::BayerByFirmware},
    /* TR9M */ {.clockHz = 125000000, .extraRows = 0, .clocksPerRow = 100, .clockDivider = 2,
                .resized = {2560, 1440}, .real = {1920, 1080}, .dacIndex = 15, .dacFullScaleMv = 5000,
                QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::None},
    /* TR9MH */ {.clockHz = 125000000, .extraRows = 0, .clocksPerRow = 100, .clockDivider = 2,
                 .resized = {1920, 1080}, .real = {1920, 1080}, .dacIndex = 15, .dacFullScaleMv = 5000,
                 QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::None},
    /* Z5 */ {.clockHz = 132000000, .extraRows = 7, .clocksPerRow = 152, .clockDivider = 1,
              .resized = {3840, 2160}, .real = {2336, 1728}, .dacIndex = 16, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::None},
    /* Z5P5 */ {.clockHz = 132000000, .extraRows = 7, .clocksPerRow = 152, .clockDivider = 1,
                .resized = {2336, 1728}, .real = {2336, 1728}, .dacIndex = 16, .dacFullScaleMv = 5000,
                QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::None},
    /* Z7 */ {.clockHz = 125000000, .extraRows = 5, .clocksPerRow = 83, .clockDivider = 1,
              .resized = {1920, 1280}, .real = {1280, 864}, .dacIndex = 24, .dacFullScaleMv = 5000,
              QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* TR7 */ {.clockHz = 125000000, .extraRows = 5, .clocksPerRow = 83, .clockDivider = 1,
               .resized = {1440, 1024}, .real = {1280, 864}, .dacIndex = 24, .dacFullScaleMv = 5000,
               QV_TAIL, .bayer = 3, .minExposureSteps = 1, .rule = Rule::None},
    /* TR7M */ {.clockHz = 125000000, .extraRows = 0, .clocksPerRow = 100, .clockDivider = 2,
                .resized = {1440, 1024}, .real = {1280, 864}, .dacIndex = 15, .dacFullScaleMv = 5000,
                QV_TAIL, .bayer = 0, .minExposureSteps = 1, .rule = Rule::None},
    /* Z16 */ {.clockHz = 125000000, .extraRows = 2, .clocksPerRow = 66, .clockDivider = 1,
               .resized = {4704, 3456}, .real = {4704, 3456}, .dacIndex = 24, .dacFullScaleMv = 5000,
               QV_TAIL, .bayer = 2, .minExposureSteps = 1, .rule = Rule::None},
    /* W7 */ {.clockHz = 125000000, .extraRows = 0, .clocksPerRow = 84, .clockDivider = 2,
              .resized = {1280, 720}, .real = {1280, 720}, .dacIndex = 17, .dacFullScaleMv = 3300,
              .maxPeriodSteps = kPeriod21Bit, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 0,
              .minExposureSteps = 1, .rule = Rule::VariantFullScale},
    /* W14 */ {.clockHz = 125000000, .extraRows = 0, .clocksPerRow = 84, .clockDivider = 2,
               .resized = {2560, 1440}, .real = {2560, 1440}, .dacIndex = 17, .dacFullScaleMv = 5000,
               .maxPeriodSteps = kPeriod21Bit, .reg50 = 0, .reg51 = 0, .reg30 = 0, .bayer = 0,
               .minExposureSteps = 1, .rule = Rule::None},
};
// clang-format on
static_assert(std::size(kRows) == static_cast<size_t>(DefaultsRow::Count));

#undef QV_TAIL

// Maximum size of the 1024 x 1024 sensors: 1024 x 1024 with the resizer in
// super-1024 mode; otherwise a sensor variant makes it 1016 wide.
Size Sensor1024Size(const SensorDefaultsQuery& q, bool j4) {
    // Variant 0 gives the full square whatever the modes are. With another variant super-1024
    // counts only while the resizer is in use: variant 1 with super1024 gives 1024 x 1024, but the
    // same with realSize falls through to the smaller sizes.
    if ((!q.realSize && q.super1024) || q.sensorVariant == 0) return {1024, 1024};
    // Variant 1 loses columns only, giving 1016 x 1024; from variant 2 on the rows shrink as well,
    // giving 1016 x 1016. The u suffixes are needed because a choice made at run time between
    // signed values would be a narrowing conversion inside the braces.
    if (j4) return {1016, q.sensorVariant < 2 ? 1024u : 1016u};
    // The P4 rule makes no difference between variants 1 and above.
    return {1016, 1016};
}

}  // namespace

// Picks a table row from the model and submodel, copies its plain values and then lets the row's
// rule replace the few that depend on revision, variant, firmware or mode. It keeps no state, so
// equal queries give equal results.
SensorDefaults DefaultSensorConstants(const SensorDefaultsQuery& q) {
    // The sensor variant is not handed over here, unlike in Binning2WidHgt. It therefore has no
    // part in choosing the row and acts only through the rules below.
    const CameraTraits traits = ResolveCameraTraits({.model = q.model, .subModel = q.subModel});
    // The enumerator is used directly as the index, with no range check. The static_assert on
    // kRows compares only the counts, so a new DefaultsRow value and its table row must be put at
    // the same position in both lists.
    const DefaultsRowData& row = kRows[static_cast<size_t>(traits.defaults)];
    // Chosen before the rules run, so a rule that sets a width or height overrides it in both
    // modes. For rows with equal sizes, such as Qv4, realSize changes nothing.
    const Size size = q.realSize ? row.real : row.resized;

    // Not const, because the rule below edits it in place. Fields that the rule doesn't touch keep
    // the row's values.
    SensorDefaults d{
        .maxWidth = size.width,
        .maxHeight = size.height,
        .dacCheckIndex = row.dacIndex,
        .dacFullScaleMv = row.dacFullScaleMv,
        .clockHz = row.clockHz,
        .extraRows = row.extraRows,
        .clocksPerRow = row.clocksPerRow,
        .clockDivider = row.clockDivider,
        .minExposureSteps = row.minExposureSteps,
        .maxPeriodSteps = row.maxPeriodSteps,
        .reg50 = row.reg50,
        .reg51 = row.reg51,
        .reg30 = row.reg30,
        .bayerPattern = row.bayer,
    };
    // Enough for the rules that ask only whether there is a variant. The J3 and J4 rules separate
    // variants below 2 from the rest and so read the number itself.
    const bool variant = q.sensorVariant != 0;
    // There is no default case, which lets a compiler warn when a new Rule has no branch here.
    switch (row.rule) {
    case Rule::None: break;
    case Rule::Qv3Revision:
        // Revision 2 meets all three conditions, so it shares the slower clock with the older ones
        // and the extra row with the newer ones. Revision 1 gives 85 MHz, 0 rows and 132 clocks;
        // revision 2 gives 85 MHz, 1 and 135; revision 3 gives 90 MHz, 1 and 132, which are the
        // row's plain values.
        d.clockHz = q.hwRevision <= 2 ? 85000000 : 90000000;
        d.extraRows = q.hwRevision >= 2 ? 1 : 0;
        d.clocksPerRow = q.hwRevision == 2 ? 135 : 132;
        break;
    // Shared by the D3 and W7 rows, which both list 3300, so only a non-zero variant changes the
    // result.
    case Rule::VariantFullScale: d.dacFullScaleMv = variant ? 5000 : 3300; break;
    // The height stays at 1728. Both widths also stand in the D5 row of kBinning in
    // sensor_constants.cpp, at binning index 0, and the two places must agree.
    case Rule::D5Width: d.maxWidth = variant ? 2288 : 2320; break;
    // Covers the J3 and J3Hd rows: variants 0 and 1 give 10, variant 2 and above give 16. The
    // J3Sub row has 16 as a plain value and needs no rule.
    case Rule::J3DacIndex: d.dacCheckIndex = q.sensorVariant < 2 ? 10 : 16; break;
    // Applies with and without realSize, as the P5 row has the same size for both. The widths
    // match the P5 row of kBinning.
    case Rule::P5Width: d.maxWidth = variant ? 2336 : 2352; break;
    case Rule::J4Size:
    // The braces give s its own scope; without them the jump to the later case label would pass
    // over its initialization, which C++ does not allow.
    case Rule::P4Size: {
        // Both rules share this branch, and the flag tells the helper which one is meant; they
        // differ only for variant 1, where J4 keeps 1024 rows and P4 has 1016.
        const Size s = Sensor1024Size(q, row.rule == Rule::J4Size);
        // Width and height are both replaced, so the sizes listed in the J4 and P4 rows never
        // reach the caller.
        d.maxWidth = s.width;
        d.maxHeight = s.height;
        break;
    }
    // Used by the Z9 and Z9Fixed rows. Firmware 195 itself still gives 0; 196 is the first to give
    // 3.
    case Rule::BayerByFirmware: d.bayerPattern = q.firmware > 195 ? 3 : 0; break;
    }
    return d;
}

// The same defaults for callers that keep each value in a variable of its own. Every output is
// written on every call, so nothing the caller stored there beforehand survives. Many neighbouring
// parameters share one type, so two arguments in the wrong order still compile.
void SetDefaultParameters(uint32_t model, uint32_t subModel, uint32_t hwRevision, uint32_t sensorVariant,
                          uint32_t firmware, int super1024, int realSize, uint32_t& maxWidth, uint32_t& maxHeight,
                          uint16_t& dacCheckIndex, uint16_t& dacFullScaleMv, uint32_t& clockHz, uint32_t& extraRows,
                          uint32_t& clocksPerRow, uint32_t& clockDivider, uint32_t& minExposureSteps,
                          uint32_t& maxPeriodSteps, uint32_t& reg50, uint32_t& reg51, uint32_t& reg30,
                          uint32_t& bayerPattern) {
    // The two int flags are compared with 0, so any non-zero value switches the mode on. The
    // explicit comparison is also required, as an int variable does not convert to bool inside
    // braces without narrowing.
    const SensorDefaults d = DefaultSensorConstants({.model = model,
                                                     .subModel = subModel,
                                                     .hwRevision = hwRevision,
                                                     .sensorVariant = sensorVariant,
                                                     .firmware = firmware,
                                                     .super1024 = super1024 != 0,
                                                     .realSize = realSize != 0});
    // Already the final size, with the mode and the rule taken into account; a caller must ask
    // again when super1024 or realSize changes.
    maxWidth = d.maxWidth;
    maxHeight = d.maxHeight;
    dacCheckIndex = d.dacCheckIndex;
    dacFullScaleMv = d.dacFullScaleMv;
    // Clock, extra rows and clocks per row belong together: for the Qv3 row they change as a set
    // with the revision, so they should be taken from the same call.
    clockHz = d.clockHz;
    extraRows = d.extraRows;
    clocksPerRow = d.clocksPerRow;
    clockDivider = d.clockDivider;
    minExposureSteps = d.minExposureSteps;
    // Counted in steps, not in ns, like minExposureSteps above.
    maxPeriodSteps = d.maxPeriodSteps;
    reg50 = d.reg50;
    reg51 = d.reg51;
    reg30 = d.reg30;
    // Depends on the firmware for the Z9 and Z9Fixed rows only, so the firmware version must be
    // known before the call for those.
    bayerPattern = d.bayerPattern;
}
