// The arithmetic of the parameter store and read: flag words, the datagram and
// board-temperature tables, exposure rounding, the compression value, the ring
// position and the polynomial calibration word.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/camera_object/parameter_values.h"

namespace {

TEST(ParameterValues, DatagramSizesGoBothWays) {
    const uint32_t bytes[] = {1448, 2888, 4328, 5768, 7208, 8648};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(DatagramBytes(i), bytes[i]) << i;
        EXPECT_EQ(DatagramIndex(bytes[i]), i) << bytes[i];
    }
    // Neither direction rounds to a neighbour: 1500 lies between 1448 and 2888 and still gets no
    // index, and index 6 is one past the last size.
    EXPECT_FALSE(DatagramBytes(6));
    EXPECT_FALSE(DatagramIndex(1500));
}

// The reading falls as the board warms. Between two table readings the tenths are cut, not rounded
// (110 / 13 = 8.46 gives 8), and outside the table the result is held at 23.00 or 60.00 degrees.
TEST(ParameterValues, BoardThermistorReadings) {
    struct Case {
        uint32_t reading, hundredths;
    };
    const Case cases[] = {
        {2600, 2300}, {2522, 2300}, {2521, 2300},  // at and above the table's first reading: 23.00 degrees
        {2510, 2380},                              // between 2521 (23.0) and 2508 (24.0): 11 x 10 / 13 = 8 tenths
        {2508, 2400}, {2227, 5980}, {2226, 6000}, {2000, 6000},
    };
    for (const Case& c : cases) EXPECT_EQ(ThermistorHundredths(c.reading), c.hundredths) << c.reading;
}

TEST(ParameterValues, QuarterDegreeBoardSensor) {
    EXPECT_EQ(QuarterDegreeHundredths(0x064), 2500u);  // 100 quarters
    EXPECT_EQ(QuarterDegreeHundredths(0x1FF), 12775u);
    // Bit 9 is the sign: 0x3F0 is 1008 - 1024 = -16 quarters, or -4.00 degrees. The negative
    // result comes back in a uint32_t, hence the cast.
    EXPECT_EQ(QuarterDegreeHundredths(0x200 | 0x1F0), static_cast<uint32_t>(496 * 25 - 12800));
    EXPECT_EQ(QuarterDegreeHundredths(0xFC64), 2500u) << "bits above 9 are not the value";
}

TEST(ParameterValues, ExposuresReadBackRounded) {
    EXPECT_EQ(RoundExposure(1'234'567, 1000), 1'235'000u);
    // The second argument is not itself the step: anything above 100 tested here rounds to 1000,
    // as a multiple of 101 would give 1'234'523.
    EXPECT_EQ(RoundExposure(1'234'567, 101), 1'235'000u);
    EXPECT_EQ(RoundExposure(1'234'567, 100), 1'234'600u);
    EXPECT_EQ(RoundExposure(1'234'449, 100), 1'234'400u);
    EXPECT_EQ(RoundExposure(10, 1000), 1000u) << "at least one quantum";
    // Adding half a quantum in 32 bits would wrap to 499 and lose the exposure.
    EXPECT_EQ(RoundExposure(0xFFFFFFFF, 1000), 4'294'967'000u) << "never past the u32 range";
    EXPECT_EQ(FloorExposure(1'234'999, 1000), 1'234'000u);
    EXPECT_EQ(FloorExposure(1'234'599, 100), 1'234'500u);
    // Rounding down would give 0, so the one-quantum minimum applies here too.
    EXPECT_EQ(FloorExposure(99, 100), 100u);
}

TEST(ParameterValues, CompressionValueStaysInRange) {
    // e^(256 / 100) = 12.94: 12.94 + 60 + 16 x 2.
    EXPECT_EQ(CompressionValue(100, 2), 104u);
    // The fraction is dropped: 601.85 + 60 = 661.85 gives 661. The limit must come before the
    // conversion, since converting an out-of-range floating value to an integer is undefined in
    // C++.
    EXPECT_EQ(CompressionValue(40, 0), 661u);  // e^6.4 = 601.85
    // A ratio of 0 or a tiny one would give e^256 or infinity: held to the largest u32.
    EXPECT_EQ(CompressionValue(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CompressionValue(1, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CompressionValue(11, 0), 0xFFFFFFFFu);  // e^23.3 > 2^32
}

TEST(ParameterValues, RingPosition) {
    // The distance runs from the first argument forward to the second: 2 - 5 + 10 = 7. A plain
    // unsigned 2 - 5, taken modulo 10, would give 3.
    EXPECT_EQ(RingPosition(5, 2, 10), 7u);
    EXPECT_EQ(RingPosition(2, 5, 10), 3u);
    EXPECT_EQ(RingPosition(5, 5, 10), 0u);
    EXPECT_EQ(RingPosition(5, 2, 0), 0u) << "no frames, no position";
}

TEST(ParameterValues, PolynomialCalibrationWord) {
    EXPECT_EQ(PolyCalWord(1.0f, 2.0f), 0x08000400u);
    // Each half is a signed 16-bit count of 1/1024, first argument low. -1.0 becomes 0xFC00 and
    // must be masked, or its sign bits would overwrite the 0x0200 of 0.5.
    EXPECT_EQ(PolyCalWord(-1.0f, 0.5f), 0x0200FC00u);
}

TEST(ParameterValues, SyncInFlagsRoundTripForTheOldestFamilies) {
    for (uint32_t mode = 0; mode <= 8; ++mode) {
        _CAMERA_SETTINGS r{};
        r.nFlags1 = 0xF0;
        StoreSyncInFlags(r, mode);
        EXPECT_EQ(r.nFlags1 & 0xF0u, 0xF0u) << "other bits stay";
        // Modes 5 to 8 have no flag pattern of their own and read back as 0.
        const uint32_t expected = mode <= 4 ? mode : 0;
        EXPECT_EQ(SyncInOfFlags(r.nFlags1), expected) << mode;
    }
}

// Each record is reused from call to call, so the order matters: the later expectations also prove
// that bits set earlier are cleared.
TEST(ParameterValues, ModeFlagWords) {
    _CAMERA_SETTINGS r{};
    StoreRecModeFlags(r, false, 1);
    EXPECT_EQ(r.nFlags1, 0x60u);
    EXPECT_EQ(r.nFlags2, 0x01u);
    StoreRecModeFlags(r, false, 0);
    EXPECT_EQ(r.nFlags1, 0u);
    EXPECT_EQ(r.nFlags2, 0u);
    StoreRecModeFlags(r, true, 1);
    EXPECT_EQ(r.nFlags1, 0x60u);
    EXPECT_EQ(r.nFlags2, 0u) << "the text cameras keep bit 0 for the trigger";

    _CAMERA_SETTINGS e{};
    StoreExpModeFlags(e, 1);
    EXPECT_EQ(e.nFlags1, 0x08u);
    StoreExpModeFlags(e, 2);
    EXPECT_EQ(e.nFlags1, 0u);
    StoreExpModeFlags(e, 3);
    EXPECT_EQ(e.nFlags1, 0x08u);

    _CAMERA_SETTINGS t{};
    // Both bits start set to show that mode 0 clears bit 3 as well as bit 2.
    t.nFlags2 = 0x0C;
    StoreTrigInFlags(t, false, 0);
    EXPECT_EQ(t.nFlags2, 0u);
    StoreTrigInFlags(t, false, 2);
    EXPECT_EQ(t.nFlags2, 0x04u);
    StoreTrigInFlags(t, false, 5);
    EXPECT_EQ(t.nFlags2, 0x04u) << "other modes change nothing";
    StoreTrigInFlags(t, true, 0);
    EXPECT_EQ(t.nFlags2, 0x01u);
    StoreTrigInFlags(t, true, 1);
    EXPECT_EQ(t.nFlags2, 0x05u);
    // With the text cameras' layout, mode 4 does write: it drops bit 0 and keeps bit 2.
    StoreTrigInFlags(t, true, 4);
    EXPECT_EQ(t.nFlags2, 0x04u);
}

TEST(ParameterValues, ExternalFrequency) {
    EXPECT_EQ(ExternalFrequency(100'000'000, 1, 100'000), 1000u);
    // The clock is divided by both other arguments and rounded to nearest: 100'000'000 / (2 x
    // 30'000) = 1666.67. A zero count gives 0 instead of a division by zero.
    EXPECT_EQ(ExternalFrequency(100'000'000, 2, 30'000), 1667u);
    EXPECT_EQ(ExternalFrequency(100'000'000, 1, 0), 0u);
    EXPECT_EQ(ExternalFrequency(100'000'000, 1, 0xFFFFFFFF), 0u);
}

}  // namespace
