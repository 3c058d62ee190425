// Gains of hand-made flat-field averages: each site's level, the valid window,
// the 16-bit clamp, frames that show no level, and the columns the first QV3
// boards leave out.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "calibration/sensitivity_correction.h"
#include "tests/support/scripted_calibration_camera.h"

namespace {

using qvtest::CalibrationCameraSpec;
using qvtest::TestCalibrationCamera;

// A width x height average: `fill` everywhere, then the given pixels.
struct Pixel {
    uint32_t index;
    uint16_t value;
};
std::vector<uint16_t> Average(uint32_t width, uint32_t height, uint16_t fill, std::initializer_list<Pixel> pixels) {
    std::vector<uint16_t> a(size_t{width} * height, fill);
    for (const Pixel& p : pixels) a[p.index] = p.value;
    return a;
}

struct Gains {
    int result = -1;
    std::vector<uint16_t> gains;
};
Gains Compute(const CalibrationCameraSpec& spec, const std::vector<uint16_t>& average, uint32_t width, uint32_t height,
              int colour = 0, int equalise = 0, uint32_t pattern = 0) {
    TestCalibrationCamera camera(spec);
    camera.file.nBayerPattern = pattern;
    Gains out;
    out.gains.assign(average.size(), 0xBEEF);
    out.result = ComputeCoefficients(camera.cam, average.data(), out.gains.data(), width, height, colour, equalise);
    return out;
}

// Bayer phase p of a mosaic: (row & 1) x 2 + (column & 1).
std::vector<uint16_t> Mosaic(uint32_t width, uint32_t height, const std::array<uint16_t, 4>& byPhase) {
    std::vector<uint16_t> a(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) a[size_t{y} * width + x] = byPhase[(y & 1) * 2 + (x & 1)];
    return a;
}

TEST(SensitivityCoefficients, GreenSitesTakeTheBrighterGreenLevel) {
    // Phase averages 400, 300, 200, 500; each site's own brightest value is its
    // level (a 32-pixel frame counts no pixel as the brightest 0.1 %).
    const std::vector<uint16_t> avg = Mosaic(8, 4, {400, 300, 200, 500});
    struct Case {
        const char* what;
        uint32_t model;
        uint32_t pattern;
        int equalise;
        std::array<uint16_t, 4> gains;  // by phase
    };
    const Case cases[] = {
        // Greens at (even, even) and (odd, odd): both lifted to 500.
        {"pattern 0", 18, 0, 0, {1280, 1024, 1024, 1024}},
        {"pattern 3", 18, 3, 0, {1280, 1024, 1024, 1024}},
        // Greens at (even, odd) and (odd, even): both lifted to 300.
        {"pattern 1", 18, 1, 0, {1024, 1024, 1536, 1024}},
        {"pattern 2", 18, 2, 0, {1024, 1024, 1536, 1024}},
        // Equalised: every site to the brightest level, 500.
        {"equalised", 18, 0, 1, {1280, 1706, 2560, 1024}},
        // The J6 does not equalise: its greens only.
        {"J6 equalise ignored", 21, 0, 1, {1280, 1024, 1024, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Gains g = Compute({.model = c.model}, avg, 8, 4, 1, c.equalise, c.pattern);
        EXPECT_EQ(g.result, 1);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(g.gains[y * 8 + x], c.gains[(y & 1) * 2 + (x & 1)]) << "row " << y << " column " << x;
    }
}

TEST(SensitivityCoefficients, ValidWindowAndClampOnTenBitLevels) {
    // 1024 pixels: the level is where more than one pixel is counted from the
    // top; a single brighter pixel does not make the level.
    struct Case {
        const char* what;
        uint16_t fill;
        uint16_t value;
        uint16_t gain;
    };
    const Case cases[] = {
        {"dead", 600, 5, 1024},
        {"saturated", 600, 1000, 1024},
        {"past the last bin", 600, 5000, 1024},
        {"full scale", 600, 65535, 1024},
        {"half the level", 600, 300, 2048},
        {"at the level", 600, 600, 1024},
        {"lowest valid", 600, 10, 61440},
        {"below the window", 600, 9, 1024},
        {"highest valid", 600, 990, 620},
        {"above the window", 600, 991, 1024},
        // 980 x 1024 / 12 = 83626 does not fit 16 bits: clamped, not wrapped.
        {"clamped", 980, 12, 65535},
        {"clamped at the window", 980, 10, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Gains g = Compute({.model = 18}, Average(64, 16, c.fill, {{5, c.value}}), 64, 16);
        EXPECT_EQ(g.result, 1);
        EXPECT_EQ(g.gains[5], c.gain);
        EXPECT_EQ(g.gains[0], 1024);
    }
}

TEST(SensitivityCoefficients, TwelveBitLevelsOfTheJ6) {
    const Gains g =
        Compute({.model = 21}, Average(64, 16, 2000, {{0, 1000}, {1, 3970}, {2, 39}, {3, 4200}, {4, 40}}), 64, 16);
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.gains[0], 2048);  // a 10-bit window would leave 1000 alone
    EXPECT_EQ(g.gains[1], 1024);  // above 3960
    EXPECT_EQ(g.gains[2], 1024);  // below 40
    EXPECT_EQ(g.gains[3], 1024);  // past the last of the 4096 bins
    EXPECT_EQ(g.gains[4], 51200);
    EXPECT_EQ(g.gains[5], 1024);
}

TEST(SensitivityCoefficients, AFrameWithoutALevelGivesNeutralGains) {
    struct Case {
        const char* what;
        uint16_t fill;
        int colour;
    };
    // All dark: the level is bin 0. All saturated: no bin below the top one
    // holds anything (level -1), which is no level either.
    const Case cases[] = {{"dark", 0, 0}, {"saturated", 1023, 0}, {"dark colour", 0, 1}, {"saturated colour", 1023, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Gains g = Compute({.model = 18}, Average(32, 8, c.fill, {}), 32, 8, c.colour);
        EXPECT_EQ(g.result, 0);
        EXPECT_EQ(g.gains, std::vector<uint16_t>(32 * 8, 1024));
    }
}

TEST(SensitivityCoefficients, FirstQv3BoardsLeaveTheLastTwentyColumnsOut) {
    // Columns 20-39 are bright; on the first boards they carry no image, so
    // the level is 600 from the first 20 columns and they keep gain 1.0.
    std::vector<uint16_t> avg(40 * 4, 450);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 20; x < 40; ++x) avg[y * 40 + x] = 900;
    avg[0] = 600;
    avg[41] = 600;
    const Gains first = Compute({.model = 1, .hwRevision = 1}, avg, 40, 4);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.gains[0], 1024);
    EXPECT_EQ(first.gains[1], 600 * 1024 / 450);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 20; x < 40; ++x) EXPECT_EQ(first.gains[y * 40 + x], 1024) << y << ", " << x;
    // Later boards measure every column: the level is 900.
    const Gains later = Compute({.model = 1, .hwRevision = 2}, avg, 40, 4);
    EXPECT_EQ(later.gains[1], 2048);
    EXPECT_EQ(later.gains[0], 1536);
    EXPECT_EQ(later.gains[20], 1024);
}

}  // namespace
