// The host corrections of TR-M raw frames over plain rasters: the current-
// conditions background and levelling, the polynomial planes of a gain step,
// and the dark samples kept for the application.
#include <gtest/gtest.h>

#include <vector>

#include "calibration/calibration_store.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/readout/trm_calibration.h"

namespace {

// The correction writes in place, so each case works on a copy of its table value, passed as a
// span of one sample with a pointer to the one background value beside it.
TEST(TrmCurrentCalibration, BackgroundAddsThePedestalAndStopsAtZero) {
    struct Case {
        uint16_t v, bg, expected;
    };
    // 500 + 1024 - 100 gives 1424. In the third case 10 + 1024 - 2000 is -966, which would wrap to
    // 64570 in 16 bits without the stop at zero.
    const Case cases[] = {
        {500, 100, 1424},  // v + 1024 - bg
        {0, 1024, 0},      // bg equal to v + 1024
        {10, 2000, 0},     // bg above it
        {1023, 0, 2047},
    };
    for (const Case& c : cases) {
        uint16_t v = c.v;
        TrmSubtractCurrentBackground({&v, 1}, &c.bg);
        EXPECT_EQ(v, c.expected) << c.v << " over " << c.bg;
    }
}

TEST(TrmCurrentCalibration, RowLevelAndGains) {
    struct Case {
        const char* what;
        uint16_t v;
        TrmLevelling l;
        uint16_t gain;  // 0: no gain frame
        uint16_t expected;
    };
    // Both gains are fixed point with 1024 as 1.0, applied to what is left above the level 1024 -
    // dcsOffset. The first case gives 1424 - 1016 = 408, the fourth (1124 - 1024) * 1536 / 1024 =
    // 150. The last would reach 1976 * 2 = 3952 and ends at 1023.
    const Case cases[] = {
        {"flat level 1024 lowered by 8, gain 1.0", 1424, {.dcMode = 0, .dcsOffset = 8, .bkgGain = 1024}, 0, 408},
        {"at the level", 1016, {.dcMode = 0, .dcsOffset = 8, .bkgGain = 1024}, 0, 0},
        {"below the level", 900, {.dcMode = 0, .dcsOffset = 0, .bkgGain = 1024}, 0, 0},
        {"background gain 1.5", 1124, {.dcMode = 0, .dcsOffset = 0, .bkgGain = 1536}, 0, 150},
        {"sensitivity gain 2.0", 1124, {.dcMode = 0, .dcsOffset = 0, .bkgGain = 1024}, 2048, 200},
        {"limited to 1023", 3000, {.dcMode = 0, .dcsOffset = 0, .bkgGain = 1024}, 2048, 1023},
    };
    for (const Case& c : cases) {
        uint16_t v = c.v;
        const uint16_t g = c.gain;
        // A missing sensitivity frame is passed as a null pointer, not as a gain of 0, which would
        // blank the row.
        TrmLevelRow(&v, 1, 0, 0, c.gain != 0 ? &g : nullptr, c.l);
        EXPECT_EQ(v, c.expected) << c.what;
    }
}

TEST(TrmCurrentCalibration, ColumnLevelRunsFromFirstToSecondGroupRoundedInFloatingPoint) {
    struct Case {
        int32_t a, c;
        uint32_t j, W;
        int32_t dcsOffset;
        int32_t expected;
    };
    // The level is a + (c - a) * j / W, less the offset. The half is added to the step and
    // truncated before a is added: 200 to 100 at column 3 gives a step of -29 and 171, while
    // rounding the sum 170.5 the same way would give 170.
    const Case cases[] = {
        {100, 200, 0, 10, 0, 100},  {100, 200, 5, 10, 0, 150}, {100, 101, 5, 10, 0, 101},  // 0.5 + 0.5 rounds up
        {100, 101, 4, 10, 0, 100},                                                         // 0.4 + 0.5 truncates
        {200, 100, 3, 10, 0, 171},   // -30 + 0.5 truncates towards zero: -29
        {100, 200, 5, 10, 30, 120},  // lowered by the offset
        {100, 200, 5, 10, -4, 154},  // a negative offset raises it
    };
    for (const Case& c : cases) {
        const TrmLevelling l{.dcMode = 1, .dcsOffset = c.dcsOffset, .bkgGain = 1024};
        EXPECT_EQ(TrmColumnLevel(c.a, c.c, c.j, c.W, l), c.expected) << c.a << ".." << c.c << " at " << c.j;
    }
    // Mode 0: a flat 1024 whatever the dark samples say.
    EXPECT_EQ(TrmColumnLevel(100, 200, 5, 10, {.dcMode = 0, .dcsOffset = 8, .bkgGain = 1024}), 1016);
}

// The polynomial planes of a gain step, in a store whose 60 planes each hold
// `samples` floats, plane i of every step filled with values[i].
struct PlaneStore {
    explicit PlaneStore(size_t samples, const float (&values)[4]) {
        for (uint32_t slot = 0; slot < kMultiPointSlots; ++slot) {
            EXPECT_TRUE(store.m_apMultiPscBuf[slot].Allocate(samples));
            for (float& f : store.m_apMultiPscBuf[slot].Span()) f = values[slot % 4];
        }
    }
    CalibrationStore store;
};

TEST(TrmPolynomial, PlaneZeroIsTheHighestPowerAndSamplesAbove800KeepTheirValue) {
    // Only plane 3 is non-zero. Inputs 0 and 100 both give 511, from 0.5 * 1023 = 511.5 cut down,
    // so plane 3 must be the constant term.
    PlaneStore s(64, {0.0f, 0.0f, 0.0f, 0.5f});
    // Eight rows at pitch 8 take all 64 samples of a plane. The planes chosen point into the
    // store, so s has to outlive them.
    const TrmPlanes planes = ChooseTrmPlanes(s.store, 2, 0, 8, 4, 4, 8);
    ASSERT_TRUE(planes.present);
    struct Case {
        uint16_t v, expected;
    };
    // 800 itself is still corrected and 900 is kept: the limit is exclusive.
    const Case cases[] = {{100, 511}, {900, 900}, {800, 511}, {0, 511}};
    for (const Case& c : cases) {
        std::vector<uint16_t> v(8, c.v);
        calcorr::PolynomialGain(v, planes.planes, planes.walk, kTrmPolynomialKeepAbove, 1023);
        EXPECT_EQ(v[0], c.expected) << c.v;
    }
}

TEST(TrmPolynomial, PlanesOfAGainStepStayInsideTheSixtyAndHoldTheRegion) {
    PlaneStore s(100, {1.0f, 2.0f, 3.0f, 4.0f});
    struct Case {
        const char* what;
        uint32_t gain;
        uint64_t origin;
        uint32_t pitch, W, D, H;
        bool present;
    };
    // Each plane holds 100 samples and a row takes W + D = 10. From origin 10, nine rows end
    // exactly at 100, while ten would need 110.
    const Case cases[] = {
        {"gain 14: planes 56 to 59", 14, 0, 10, 6, 4, 10, true},
        {"gain 15: planes 60 to 63 do not exist", 15, 0, 10, 6, 4, 1, false},
        {"gain 40 far outside", 40, 0, 10, 6, 4, 1, false},
        {"the walk's last sample is the plane's last", 0, 10, 10, 6, 4, 9, true},
        {"one row more runs past the plane", 0, 10, 10, 6, 4, 10, false},
        {"a pitch narrower than a row", 0, 0, 8, 6, 4, 1, false},
    };
    for (const Case& c : cases) {
        const TrmPlanes planes = ChooseTrmPlanes(s.store, c.gain, c.origin, c.pitch, c.W, c.D, c.H);
        EXPECT_EQ(planes.present, c.present) << c.what;
        // The checks below index the store with 4 * gain, which for gain 40 would be slot 160 of
        // 60, so rejected cases must stop here.
        if (!planes.present) continue;
        EXPECT_EQ(planes.planes[0], s.store.m_apMultiPscBuf[4 * c.gain].Data() + c.origin) << c.what;
        EXPECT_EQ(planes.planes[3], s.store.m_apMultiPscBuf[4 * c.gain + 3].Data() + c.origin) << c.what;
        EXPECT_EQ(planes.walk.W, c.W + c.D) << c.what;
        EXPECT_EQ(planes.walk.rowStep, c.pitch - c.W - c.D) << c.what;
    }
}

// Rows of D dark samples (100 + column) and W image samples (7), `rows` of them.
std::vector<uint16_t> DarkRaster(uint32_t W, uint32_t D, uint32_t rows) {
    std::vector<uint16_t> raster;
    for (uint32_t r = 0; r < rows; ++r) {
        // The hundreds digit rises with the row, so the second row starts at 200 and a sample
        // taken from the wrong row shows up.
        for (uint32_t c = 0; c < D; ++c) raster.push_back(static_cast<uint16_t>(100 * (r + 1) + c));
        for (uint32_t c = 0; c < W; ++c) raster.push_back(7);
    }
    return raster;
}

TEST(TrmDarkSamples, ThirtyTwoARowAtPitchThirtyTwo) {
    constexpr uint16_t kCanary = 0xEEEE;
    struct Case {
        const char* what;
        uint32_t D;
        std::vector<uint16_t> row0;  // the first row as kept (32 samples)
    };
    auto ramp = [](uint16_t from, uint32_t n) {
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(from + i));
        return v;
    };
    auto join = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With 64 dark samples the last 16 are columns 48 to 63, hence the ramp from 148. The first
    // kept sample repeats column 2, which holds 102.
    std::vector<uint16_t> wide = join(ramp(100, 16), ramp(148, 16));
    wide[0] = 102;
    std::vector<uint16_t> narrow = join(ramp(100, 24), std::vector<uint16_t>(8, 0));
    const Case cases[] = {
        {"64 dark samples: the first and last 16, the first from the third", 64, wide},
        {"32 dark samples as they are", 32, ramp(100, 32)},
        {"40 dark samples: the first 32", 40, ramp(100, 32)},
        {"24 dark samples, the rest of the row 0", 24, narrow},
    };
    for (const Case& c : cases) {
        // Room for two rows of three, and a canary behind.
        std::vector<uint16_t> xcal(2 * kXCalSamplesPerRow + 8, kCanary);
        const std::vector<uint16_t> raster = DarkRaster(5, c.D, 3);
        // The span covers two rows although the raster has three, so the store has to stop at the
        // span's end.
        TrmStoreDarkSamples({xcal.data(), 2 * kXCalSamplesPerRow}, raster.data(), 5, c.D, 3);
        const std::vector<uint16_t> row0(xcal.begin(), xcal.begin() + kXCalSamplesPerRow);
        EXPECT_EQ(row0, c.row0) << c.what;
        // The second row begins 32 samples in, with its own samples.
        std::vector<uint16_t> row1 = c.row0;
        // Every dark sample is at least 100, so a 0 in the expected row can only be padding and
        // stays 0 in the second row too.
        for (size_t i = 0; i < row1.size(); ++i)
            if (row1[i] != 0) row1[i] = static_cast<uint16_t>(row1[i] + 100);
        EXPECT_EQ(std::vector<uint16_t>(xcal.begin() + kXCalSamplesPerRow, xcal.begin() + 2 * kXCalSamplesPerRow), row1)
            << c.what;
        for (size_t i = 2 * kXCalSamplesPerRow; i < xcal.size(); ++i)
            ASSERT_EQ(xcal[i], kCanary) << c.what << ": the third row has no room";
    }
}

}  // namespace
