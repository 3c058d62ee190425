// The repairs of P-family rasters before their calibration: the P5 edge rows,
// and the P4 rows with their dark samples: which samples form the image, the
// dark rows dropped, the rows and columns standing in for spoiled ones, the
// levels kept for the calibration and the levelling made at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/dark_columns/dark_level_scratch.h"
#include "imaging/filters/p_repairs.h"
#include "tests/camera/camera_fixture.h"

namespace {

constexpr uint32_t kRepairsP4Model = 19;

// A distinct value per position of a row-major raster.
uint16_t At(uint32_t row, uint32_t column) { return static_cast<uint16_t>(row * 64 + column); }

TEST(P5EdgeRows, FirstAndLastRowsTakeTheRowsTwoIn) {
    struct Case {
        uint32_t W, H;
    };
    for (const Case c : {Case{4, 6}, Case{1, 5}, Case{5, 7}}) {
        std::vector<uint16_t> raster(c.W * c.H);
        for (uint32_t r = 0; r < c.H; ++r)
            for (uint32_t x = 0; x < c.W; ++x) raster[r * c.W + x] = At(r, x);
        RepairP5EdgeRows(raster.data(), c.W, c.H);
        for (uint32_t x = 0; x < c.W; ++x) {
            EXPECT_EQ(raster[x], At(2, x)) << c.W << " x " << c.H;
            EXPECT_EQ(raster[(c.H - 1) * c.W + x], At(c.H - 3, x)) << c.W << " x " << c.H;
            for (uint32_t r = 1; r + 1 < c.H; ++r) EXPECT_EQ(raster[r * c.W + x], At(r, x)) << "row " << r;
        }
    }
}

TEST(P5EdgeRows, RastersOfFewerThanThreeRowsAreLeft) {
    std::vector<uint16_t> raster = {1, 2, 3, 4};
    RepairP5EdgeRows(raster.data(), 2, 2);
    EXPECT_EQ(raster, (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST(P4Layout, FitsWhenTheImageLiesWithinTheRow) {
    struct Case {
        const char* what;
        P4Layout l;
        bool fits;
    };
    const Case cases[] = {
        {"image after the dark samples", {.R = 42, .W = 8, .H = 4}, true},
        {"one sample short", {.R = 41, .W = 8, .H = 4}, false},
        {"levelled rows: image after the dark samples", {.R = 42, .W = 8, .H = 4, .darkColumns = true}, true},
        {"levelled rows too short", {.R = 41, .W = 8, .H = 4, .darkColumns = true}, false},
        {"three rows", {.R = 42, .W = 8, .H = 3}, false},
        {"two columns", {.R = 42, .W = 2, .H = 4}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(P4LayoutFits(c.l), c.fits) << c.what;
}

TEST(P4Layout, SourceSamplesCountTheDarkRowsDropped) {
    EXPECT_EQ(P4SourceSamples({.R = 50, .W = 8, .H = 10}), 500u);
    EXPECT_EQ(P4SourceSamples({.R = 50, .W = 8, .H = 10, .darkRows = true}), 900u);
    EXPECT_EQ(P4SourceSamples({.R = 50, .W = 8, .H = 10, .plus = true, .darkRows = true}), 700u);
}

// A P4 camera with no timing: no shutter line is predicted.
struct P4Rig {
    P4Rig() { fixture.id.modelCode = kRepairsP4Model; }
    qvtest::CameraFixture fixture;
    DarkLevelScratch scratchLevels;
};

struct P4Frame {
    explicit P4Frame(const P4Layout& layout) : l(layout), raster(P4SourceSamples(l) + 16, 0), scratch(l.H * l.R) {}
    // Transferred sample `s` of the transferred row r (after any dark rows).
    uint16_t& Sample(uint32_t r, uint32_t s) {
        const uint64_t skipped = P4SourceSamples(l) - uint64_t{l.H} * l.R;
        return raster[skipped + uint64_t{r} * l.R + s];
    }
    uint16_t Image(uint32_t r, uint32_t x) const { return raster[r * l.W + x]; }
    P4Layout l;
    std::vector<uint16_t> raster, scratch;
};

TEST(P4Columns, WithoutDarkColumnCorrectionTheImageStillFollowsTheDarkSamplesAndItsBordersAreRepeated) {
    // The camera sends its rows alike whatever the host does with their dark
    // samples: 34 of them before the image, six after it.
    P4Rig rig;
    const CameraView view = rig.fixture.View();
    const P4Layout l{.R = 48, .W = 8, .H = 6};
    P4Frame f(l);
    for (uint32_t r = 0; r < l.H; ++r)
        for (uint32_t s = 0; s < l.R; ++s) f.Sample(r, s) = At(r, s);
    const P4Repair repair = RepairP4Columns(view, f.raster.data(), f.scratch.data(), l, rig.scratchLevels.Rows(l.H));
    EXPECT_EQ(repair.shutterLine, 0);
    EXPECT_EQ(repair.pedestal, 0u);
    for (uint32_t r = 0; r < l.H; ++r) {
        // Rows 0 and 1 come from rows 2 and 3: there are no dark rows.
        const uint32_t from = r < 2 ? r + 2 : r;
        for (uint32_t x = 1; x + 1 < l.W; ++x) EXPECT_EQ(f.Image(r, x), At(from, 34 + x)) << r << "," << x;
        EXPECT_EQ(f.Image(r, 0), f.Image(r, 2)) << "row " << r;
        EXPECT_EQ(f.Image(r, l.W - 1), f.Image(r, l.W - 3)) << "row " << r;
    }
}

TEST(P4Columns, DarkRowsAreDroppedAndInPlusModeTheLastTwoRowsRepeatTheTwoBefore) {
    struct Case {
        bool plus;
        uint32_t dropped;  // rows of dark samples before the image rows
    };
    for (const Case c : {Case{false, 8}, Case{true, 4}}) {
        P4Rig rig;
        const CameraView view = rig.fixture.View();
        const P4Layout l{.R = 48, .W = 8, .H = 8, .plus = c.plus, .darkRows = true};
        P4Frame f(l);
        // Rows as transferred, dark rows included.
        for (uint32_t r = 0; r < l.H + c.dropped; ++r)
            for (uint32_t s = 0; s < l.R; ++s) f.raster[r * l.R + s] = At(r, s);
        RepairP4Columns(view, f.raster.data(), f.scratch.data(), l, rig.scratchLevels.Rows(l.H));
        for (uint32_t r = 0; r < l.H; ++r) {
            uint32_t from = r + c.dropped;
            if (c.plus && r >= l.H - 2) from -= 2;
            EXPECT_EQ(f.Image(r, 3), At(from, 34 + 3)) << "plus " << c.plus << " row " << r;
        }
    }
}

// Rows of 34 leading samples (dark at 12-15, 32, 33), the image, six dark samples.
constexpr uint32_t kLevelledWidth = 101;
constexpr P4Layout kLevelled{.R = 34 + kLevelledWidth + 6, .W = kLevelledWidth, .H = 4, .darkColumns = true};

void LayDarkSamples(P4Frame& f, uint16_t left, uint16_t right, uint16_t image) {
    for (uint32_t r = 0; r < f.l.H; ++r) {
        for (uint32_t s : {12, 13, 14, 15, 32, 33}) f.Sample(r, s) = left;
        for (uint32_t s = f.l.R - 6; s < f.l.R; ++s) f.Sample(r, s) = right;
        for (uint32_t x = 0; x < f.l.W; ++x) f.Sample(r, 34 + x) = image;
    }
}

TEST(P4Columns, ImmediateLevellingTakesTheRampBetweenTheRowsDarkLevelsFromThePedestal) {
    P4Rig rig;
    const CameraView view = rig.fixture.View();
    P4Frame f(kLevelled);
    LayDarkSamples(f, 100, 200, 400);
    for (uint32_t r = 0; r < kLevelled.H; ++r) f.Sample(r, 34 + 50) = 500;
    f.Sample(2, 34 + 10) = 1000;  // far above its dark level: limited
    f.Sample(2, 34 + 20) = 0;     // the pedestal alone stands above its dark level
    const P4Repair repair =
        RepairP4Columns(view, f.raster.data(), f.scratch.data(), kLevelled, rig.scratchLevels.Rows(kLevelled.H));
    EXPECT_EQ(repair.pedestal, 0u) << "levelled already: nothing left to the calibration";
    // Column 50 of 101: dark = 100 + 100 x 50 / 100 = 150; 500 + 256 - 150.
    EXPECT_EQ(f.Image(1, 50), 606);
    // Column 10: dark 110; 1000 + 256 - 110 = 1146, limited.
    EXPECT_EQ(f.Image(2, 10), 1023);
    // Column 20: dark 120; 0 + 256 - 120.
    EXPECT_EQ(f.Image(2, 20), 136);
    // Column 1 (dark 101) and column 99 (dark 199) of a 400 image.
    EXPECT_EQ(f.Image(0, 1), 400 + 256 - 101);
    EXPECT_EQ(f.Image(0, 99), 400 + 256 - 199);
    // The border columns repeat columns 2 and 98 after the levelling.
    EXPECT_EQ(f.Image(0, 0), f.Image(0, 2));
    EXPECT_EQ(f.Image(0, 100), f.Image(0, 98));
}

TEST(P4Columns, ImmediateLevellingGivesZeroWhereTheDarkLevelReachesTheSample) {
    P4Rig rig;
    const CameraView view = rig.fixture.View();
    P4Frame f(kLevelled);
    // dark 600 everywhere; 344 + 256 = 600 is at the level, 345 above it.
    LayDarkSamples(f, 600, 600, 344);
    f.Sample(3, 34 + 5) = 345;
    RepairP4Columns(view, f.raster.data(), f.scratch.data(), kLevelled, rig.scratchLevels.Rows(kLevelled.H));
    EXPECT_EQ(f.Image(3, 4), 0);
    EXPECT_EQ(f.Image(3, 5), 1);
}

TEST(P4Columns, DeferredLevellingKeepsTheSamplesAndHandsTheLevelsOn) {
    P4Rig rig;
    const CameraView view = rig.fixture.View();
    P4Layout l = kLevelled;
    l.deferred = true;
    P4Frame f(l);
    LayDarkSamples(f, 100, 200, 400);
    // Trimmed means: the smallest and largest of six dropped. Transferred
    // row 2 is image rows 0 and 2 (rows 0 and 1 repeat rows 2 and 3).
    const uint32_t leftAt[] = {12, 13, 14, 15, 32, 33};
    const uint16_t left[] = {90, 100, 100, 104, 108, 500};  // mean of 100, 100, 104, 108 = 103
    for (uint32_t i = 0; i < 6; ++i) f.Sample(2, leftAt[i]) = left[i];
    const DarkLevelArrays levels = rig.scratchLevels.Rows(l.H);
    const P4Repair repair = RepairP4Columns(view, f.raster.data(), f.scratch.data(), l, levels);
    EXPECT_EQ(repair.pedestal, kP4DeferredPedestal);
    EXPECT_EQ(f.Image(1, 50), 400);
    const DarkLevels kept[] = {{103, 103, 200, 200}, {100, 100, 200, 200}, {103, 103, 200, 200}, {100, 100, 200, 200}};
    for (uint32_t r = 0; r < l.H; ++r) EXPECT_EQ(levels.Get(r), kept[r]) << "row " << r;
}

}  // namespace
