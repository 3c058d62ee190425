// Per-model sensor constants: every line of the defaults table, its sub-model,
// variant, revision, firmware, super-1024 and real-size rules.
#include <gtest/gtest.h>

#include "camera/camera_file.h"
#include "camera/sensor_defaults.h"

namespace {

// The rows of kCases fill this by position, so the order of the fields is part of the table.
// Inserting or moving a field shifts the numbers of each row, often without a compile error
// because most fields share one type.
struct Expected {
    uint32_t width, height;
    uint16_t dacIndex, fullScale;
    uint32_t clock, extraRows, clocksPerRow, divider, minExposure, maxPeriod, reg50, reg51, reg30, bayer;
};

// The text names the row in a failure message, where the field values alone would fit several
// cameras.
struct DefaultsCase {
    const char* what;
    SensorDefaultsQuery query;
    Expected expected;
};

// The largest values of 21 and 25 bits, 2^21 - 1 and 2^25 - 1, which most rows use as their
// longest period in steps.
constexpr uint32_t k21 = 2097151, k25 = 33554431;

// Keeps the rows short: only the model is required, and the rest defaults to 0 or false. The
// arguments are positional, so a later one needs those before it: Q(30, 0, 0, 0, 0, false, true)
// is model 30 in real size, and Q(27, 0, 0, 0, 196) is model 27 with firmware 196.
SensorDefaultsQuery Q(uint32_t model, uint32_t sub = 0, uint32_t rev = 0, uint32_t variant = 0, uint32_t fw = 0,
                      bool super1024 = false, bool real = false) {
    return {.model = model,
            .subModel = sub,
            .hwRevision = rev,
            .sensorVariant = variant,
            .firmware = fw,
            .super1024 = super1024,
            .realSize = real};
}

// Many rows come in pairs that change one part of the query, so the difference between their
// numbers is the rule. Firmware 195 and 196 on code 27 mark the step in the Bayer pattern. The
// unknown codes 48 and 200 take the constants of code 1 for a low and a high revision. On code 10
// with super-1024, real size narrows the width from 1024 to 1016 and leaves the height at 1024.
const DefaultsCase kCases[] = {
    {"QV3 revision 0", Q(1, 0, 0), {1280, 1024, 10, 3300, 85000000, 0, 132, 8, 1, k21, 115, 117, 0, 1}},
    {"QV3 revision 2", Q(1, 0, 2), {1280, 1024, 10, 3300, 85000000, 1, 135, 8, 1, k21, 115, 117, 0, 1}},
    {"D model revision 3", Q(7, 0, 3), {1280, 1024, 10, 3300, 90000000, 1, 132, 8, 1, k21, 115, 117, 0, 1}},
    {"code 0 revision 5", Q(0, 0, 5), {1280, 1024, 10, 3300, 90000000, 1, 132, 8, 1, k21, 115, 117, 0, 1}},
    {"unknown code 48 revision 1", Q(48, 0, 1), {1280, 1024, 10, 3300, 85000000, 0, 132, 8, 1, k21, 115, 117, 0, 1}},
    {"unknown code 200 revision 2", Q(200, 0, 2), {1280, 1024, 10, 3300, 85000000, 1, 135, 8, 1, k21, 115, 117, 0, 1}},
    {"QV4", Q(2), {512, 512, 14, 3300, 90000000, 3, 34, 8, 1, k21, 2, 3, 0, 0}},
    {"QV5", Q(3), {1280, 1024, 10, 3300, 90000000, 1, 84, 8, 1, k21, 81, 83, 41, 1}},
    {"QV7", Q(5), {1280, 1024, 10, 3300, 77500000, 1, 84, 8, 1, k21, 81, 83, 41, 1}},
    {"QV6", Q(4), {2352, 1728, 16, 5000, 66660000, 3, 152, 8, 1, 416632, 65, 128, 0, 0}},
    {"D3", Q(6), {1280, 1024, 10, 3300, 45000000, 1, 84, 8, 1, k21, 79, 81, 0, 1}},
    {"D3 with variant", Q(6, 0, 0, 1), {1280, 1024, 10, 5000, 45000000, 1, 84, 8, 1, k21, 79, 81, 0, 1}},
    {"D5", Q(8), {2320, 1728, 16, 5000, 45000000, 1, 152, 8, 1, 416632, 65, 128, 0, 0}},
    {"D5 with variant", Q(8, 0, 0, 2), {2288, 1728, 16, 5000, 45000000, 1, 152, 8, 1, 416632, 65, 128, 0, 0}},
    {"J3 sub-model 0", Q(9, 0), {1280, 1024, 10, 3300, 90000000, 1, 84, 1, 1, k25, 81, 82, 0, 1}},
    {"J3 sub-model 3 resized", Q(9, 3, 0, 2), {1920, 1080, 16, 3300, 90000000, 1, 84, 1, 1, k25, 81, 82, 0, 1}},
    {"J3 sub-model 3 real size",
     Q(9, 3, 0, 1, 0, false, true),
     {1280, 1024, 10, 3300, 90000000, 1, 84, 1, 1, k25, 81, 82, 0, 1}},
    {"J4 sub-model 1 resized", Q(9, 1), {1280, 1024, 16, 3300, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J4 sub-model 2 real size",
     Q(9, 2, 0, 0, 0, false, true),
     {1016, 1016, 16, 3300, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J4 super-1024 resized",
     Q(10, 0, 0, 1, 0, true),
     {1024, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J4 super-1024 real size",
     Q(10, 0, 0, 1, 0, true, true),
     {1016, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J4 variant 2", Q(10, 0, 0, 2), {1016, 1016, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J4 no variant",
     Q(10, 0, 0, 0, 0, false, true),
     {1024, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J5", Q(11), {2352, 1728, 16, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 0}},
    {"P5 with variant", Q(20, 0, 0, 1), {2336, 1728, 16, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 0}},
    {"KF 12", Q(12), {1504, 1128, 1, 1000, 1000000000, 0, 1, 1, 3, 40000000, 0, 0, 0, 3}},
    {"KF 13", Q(13), {752, 1128, 1, 1000, 1000000000, 0, 1, 1, 3, 40000000, 0, 0, 0, 3}},
    {"KF 14", Q(14), {752, 564, 1, 1000, 1000000000, 0, 1, 1, 3, 40000000, 0, 0, 0, 3}},
    {"BN", Q(16), {512, 384, 1, 1000, 1000000000, 0, 1, 1, 3, 40000000, 0, 0, 0, 0}},
    {"P4 sub-model 3 resized", Q(18, 3), {1280, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J3S real size",
     Q(40, 0, 0, 0, 0, false, true),
     {1016, 1016, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"P3 sub-model 2", Q(18, 2), {1280, 1024, 10, 3300, 90000000, 1, 84, 1, 1, k25, 81, 82, 0, 1}},
    {"P4 super-1024 resized",
     Q(19, 0, 0, 1, 0, true),
     {1024, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"Z4 with variant", Q(28, 0, 0, 1), {1016, 1016, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"P4 new generation no variant", Q(33), {1024, 1024, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J6", Q(21), {1504, 1128, 24, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 3}},
    {"J7 resized", Q(22), {1920, 1080, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"P7 real size",
     Q(23, 0, 0, 0, 0, false, true),
     {1016, 1016, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J8 resized", Q(24), {1600, 1200, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"Z8 real size",
     Q(32, 0, 0, 0, 0, false, true),
     {1016, 1016, 16, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 3}},
    {"J Z10 resized", Q(26), {3840, 2400, 24, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 2}},
    {"Z10 sub-model 5 resized", Q(30, 5), {2560, 1600, 24, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 2}},
    {"Z10 sub-model 0 real size",
     Q(30, 0, 0, 0, 0, false, true),
     {2560, 1600, 24, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 2}},
    {"Z10 without resizer", Q(36), {2560, 1600, 24, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 2}},
    {"Z9 firmware 195", Q(27, 0, 0, 0, 195), {2560, 1440, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 0}},
    {"Z9 firmware 196", Q(27, 0, 0, 0, 196), {2560, 1440, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 3}},
    {"Z9 without resizer", Q(38, 0, 0, 0, 200), {1920, 1080, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 3}},
    {"TR9M firmware 300", Q(42, 0, 0, 0, 300), {2560, 1440, 15, 5000, 125000000, 0, 100, 2, 1, k25, 65, 128, 0, 0}},
    {"TRMH resized", Q(43), {1920, 1080, 15, 5000, 125000000, 0, 100, 2, 1, k25, 65, 128, 0, 0}},
    {"TR9M real size",
     Q(45, 0, 0, 0, 0, false, true),
     {1920, 1080, 15, 5000, 125000000, 0, 100, 2, 1, k25, 65, 128, 0, 0}},
    {"Z5 sub-model 1", Q(29, 1), {3840, 2160, 16, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 0}},
    {"Z5 sub-model 0", Q(29, 0, 0, 1), {2336, 1728, 16, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 0}},
    {"Z5 sub-model 1 real size",
     Q(29, 1, 0, 0, 0, false, true),
     {2336, 1728, 16, 5000, 132000000, 7, 152, 1, 1, k25, 65, 128, 0, 0}},
    {"Z7 resized", Q(31), {1920, 1280, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 3}},
    {"Z7 real size", Q(31, 0, 0, 0, 0, false, true), {1280, 864, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 3}},
    {"TR7", Q(35), {1440, 1024, 24, 5000, 125000000, 5, 83, 1, 1, k25, 65, 128, 0, 3}},
    {"TR7M resized", Q(37), {1440, 1024, 15, 5000, 125000000, 0, 100, 2, 1, k25, 65, 128, 0, 0}},
    {"TR7M real size",
     Q(44, 0, 0, 0, 0, false, true),
     {1280, 864, 15, 5000, 125000000, 0, 100, 2, 1, k25, 65, 128, 0, 0}},
    {"Z16", Q(39), {4704, 3456, 24, 5000, 125000000, 2, 66, 1, 1, k25, 65, 128, 0, 2}},
    {"W7", Q(46), {1280, 720, 17, 3300, 125000000, 0, 84, 2, 1, k21, 0, 0, 0, 0}},
    {"W7 with variant", Q(46, 0, 0, 1), {1280, 720, 17, 5000, 125000000, 0, 84, 2, 1, k21, 0, 0, 0, 0}},
    {"W14", Q(47), {2560, 1440, 17, 5000, 125000000, 0, 84, 2, 1, k21, 0, 0, 0, 0}},
};

}  // namespace

TEST(SensorDefaults, EveryLineOfTheDefaultsTable) {
    // The checks do not stop the test, so one run reports each wrong field of each row, which
    // helps when a changed rule touches several cameras.
    for (const DefaultsCase& c : kCases) {
        const SensorDefaults d = DefaultSensorConstants(c.query);
        const Expected& e = c.expected;
        // The size depends on the resizer state as well as the code. Model 31 gives 1920 x 1280 by
        // default and 1280 x 864 in real size, while its other constants stay the same.
        EXPECT_EQ(d.maxWidth, e.width) << c.what;
        EXPECT_EQ(d.maxHeight, e.height) << c.what;
        // The DAC check index can change along with the size: sub-model 3 of code 9 has 16 when
        // resized and 10 in real size, with the rest of its constants unchanged.
        EXPECT_EQ(d.dacCheckIndex, e.dacIndex) << c.what;
        // A variant raises the full scale of codes 6 and 46 from 3300 to 5000 mV. Code 8 has 5000
        // either way; there the variant narrows the width from 2320 to 2288 instead.
        EXPECT_EQ(d.dacFullScaleMv, e.fullScale) << c.what;
        EXPECT_EQ(d.clockHz, e.clock) << c.what;
        // For code 1 the extra rows and the clocks per row change together: 0 and 132 at revision
        // 0, 1 and 135 at revision 2. Codes 0 and 7 keep 132 with one extra row at the later
        // revisions listed.
        EXPECT_EQ(d.extraRows, e.extraRows) << c.what;
        EXPECT_EQ(d.clocksPerRow, e.clocksPerRow) << c.what;
        EXPECT_EQ(d.clockDivider, e.divider) << c.what;
        EXPECT_EQ(d.minExposureSteps, e.minExposure) << c.what;
        // The limit is counted in clock steps, so its length in time depends on the clock. With a
        // divider of 1, 33554431 steps at 90 MHz last about 372.8 ms, while the 40000000 steps of
        // the KF rows at 1 GHz last 40 ms.
        EXPECT_EQ(d.maxPeriodSteps, e.maxPeriod) << c.what;
        EXPECT_EQ(d.reg50, e.reg50) << c.what;
        EXPECT_EQ(d.reg51, e.reg51) << c.what;
        // In this table the value is 41 for codes 3 and 5 and 0 for the other codes.
        EXPECT_EQ(d.reg30, e.reg30) << c.what;
        // The firmware rule of code 27 does not carry over to code 42, which keeps pattern 0 at
        // firmware 300. Code 38 at firmware 200 gives 3, as code 27 does from 196 on.
        EXPECT_EQ(d.bayerPattern, e.bayer) << c.what;
    }
}

TEST(SensorDefaults, LongFormFillsTheCameraFileFields) {
    // Open passes the record's own fields; the Z4 camera with super-1024 in real
    // size and a variant of 1 is 1016 x 1016 (the variant rule of codes 19, 28, 33).
    _CAMERA_FILE f{};
    f.nSensorVariant = 1;
    f.bSuper1024 = 1;
    f.bRealSize = 1;
    // The query values come first, followed by fourteen outputs in the order of the fields of
    // Expected. They are told apart by position alone, so a swapped pair such as extra rows and
    // clocks per row would show up in the checks below, not in the call.
    SetDefaultParameters(28, 0, 0, f.nSensorVariant, 0, static_cast<int>(f.bSuper1024), static_cast<int>(f.bRealSize),
                         f.nMaxWidth, f.nMaxHeight, f.wDacCheckIndex, f.wDacFullScaleMv, f.nClockHz, f.nExtraRows,
                         f.nClocksPerRow, f.nClockDivider, f.nMinExposureSteps, f.nMaxPeriodSteps, f.nReg50Value,
                         f.nReg51Value, f.nReg30Value, f.nBayerPattern);
    // Both flags are set to show which rule wins. Code 19 with variant 1 and super-1024 gives 1024
    // x 1024 when resized, but real size brings code 28 down to 1016 in both directions.
    EXPECT_EQ(f.nMaxWidth, 1016u);
    EXPECT_EQ(f.nMaxHeight, 1016u);
    // From here on the values equal the "Z4 with variant" row of the table, so the long form and
    // the query form must agree on them.
    EXPECT_EQ(f.wDacCheckIndex, 16u);
    EXPECT_EQ(f.wDacFullScaleMv, 5000u);
    EXPECT_EQ(f.nClockHz, 125000000u);
    EXPECT_EQ(f.nExtraRows, 2u);
    EXPECT_EQ(f.nClocksPerRow, 66u);
    EXPECT_EQ(f.nClockDivider, 1u);
    EXPECT_EQ(f.nMinExposureSteps, 1u);
    EXPECT_EQ(f.nMaxPeriodSteps, 33554431u);
    EXPECT_EQ(f.nReg50Value, 65u);
    EXPECT_EQ(f.nReg51Value, 128u);
    EXPECT_EQ(f.nReg30Value, 0u);
    EXPECT_EQ(f.nBayerPattern, 3u);
    // Fields outside the defaults keep their values.
    EXPECT_EQ(f.nSensorVariant, 1u);
    // The minimum exposure in nanoseconds is not among the outputs. The call sets the minimum in
    // steps and leaves this field at its initial 0.
    EXPECT_EQ(f.nMinExposureNs, 0u);
}
