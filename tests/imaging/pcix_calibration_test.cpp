// The PCI-X read-out's pure steps: the leading dark bytes by board date code,
// the degamma of the picture's bytes, the dark samples kept for calibration,
// the current-conditions and polynomial corrections with the read-out's own
// examples, the undecoded size, and the rotation and demosaic codes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "QvImageFilters.h"
#include "calibration/calibration_store.h"
#include "camera/models/model_table.h"
#include "imaging/colour/degamma_table.h"
#include "imaging/readout/pcix_calibration.h"

namespace {

// Checks the arithmetic of the PCI-X read-out one step at a time on small buffers. Steps that
// depend on the model get their rules through RulesOf. The degamma and dark-sample tests read the
// global table g_anDeG, which InitDegammaTable has to fill first. The two corrections change the
// samples in place and walk their calibration frames by a width and a row step, so frames may have
// longer rows than the picture.
constexpr uint32_t kW7 = 46, kW14 = 47;
// In hexadecimal the code's digits are the year, month and day, so comparing codes as plain
// integers orders the boards by date.
constexpr uint32_t kSecondBoard = 538315010;  // 2016-09-02
constexpr uint32_t kThirdBoard = 538378528;   // 2017-01-20

const PciXRules& RulesOf(uint32_t model) { return PciXRulesOf(ModelRowOf(model).pciX); }

// Each limit already belongs to the newer board: on kW14 one below kSecondBoard skips 16 bytes,
// kSecondBoard itself 32, and kThirdBoard none. kW7 skips half as many.
TEST(PciXCalibration, LeadingDarkBytesFollowTheBoardsDateCode) {
    struct Case {
        uint32_t model, hwVersion, skip;
    };
    const Case cases[] = {
        {kW14, kSecondBoard - 1, 16}, {kW14, kSecondBoard, 32}, {kW14, kThirdBoard - 1, 32}, {kW14, kThirdBoard, 0},
        {kW7, kSecondBoard - 1, 8},   {kW7, kSecondBoard, 16},  {kW7, kThirdBoard - 1, 16},  {kW7, kThirdBoard, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PciXLeadingSkip(RulesOf(c.model), c.hwVersion), c.skip) << c.model << " hw " << c.hwVersion;
}

// The last argument, 100, is added only below kSecondBoard: 100 + 18 = 118 on kW14, then 18 alone.
// That 18 differs from the 16 bytes skipped there, so neither offset can be derived from the
// other.
TEST(PciXCalibration, SecondDarkGroupTrailsThePictureOnlyOnTheFirstBoards) {
    EXPECT_EQ(PciXSecondDarkGroup(RulesOf(kW7), kSecondBoard - 1, 100), 108u);
    EXPECT_EQ(PciXSecondDarkGroup(RulesOf(kW14), kSecondBoard - 1, 100), 118u);
    EXPECT_EQ(PciXSecondDarkGroup(RulesOf(kW7), kSecondBoard, 100), 8u);
    EXPECT_EQ(PciXSecondDarkGroup(RulesOf(kW14), kThirdBoard, 100), 18u);
}

// Input rows advance by 6 bytes while the output is packed 3 samples to a row. The bytes around
// the picture are all below 46 and pass the table unchanged, so a misplaced start shows up
// directly.
TEST(PciXCalibration, DegammaTakesEachRowsPictureBehindTheSkippedBytes) {
    InitDegammaTable();
    // Two rows of 6 bytes: 2 skipped, 3 of picture, 1 trailing.
    const uint8_t transfer[] = {1, 2, 46, 128, 254, 9, 3, 4, 0, 255, 45, 9};
    uint16_t samples[6] = {};
    PciXDegammaRows(transfer, 6, 2, samples, 3, 2);
    // The table's own checked values: 46 -> 47, 128 -> 296, 254 -> 1016; below 46 as is.
    const uint16_t expected[] = {47, 296, 1016, 0, 1023, 45};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(samples[i], expected[i]) << i;
}

// Each row keeps N samples from its start, then N from offset T, then zeros. The bytes equal their
// positions, so row 1 takes bytes 12, 13, 14 and 19, 20, 21.
TEST(PciXCalibration, DarkSamplesKeepBothGroupsAtThirtyTwoARow) {
    InitDegammaTable();
    constexpr uint32_t N = 3, T = 7, pitch = 12, rows = 3;
    std::vector<uint8_t> transfer(pitch * rows);
    for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<uint8_t>(i);
    // Room for two rows only: the third is not written.
    std::vector<uint16_t> xcal(2 * kXCalSamplesPerRow + 5, 0xBEEF);
    // The room in `xcal` limits the rows written: five spare samples cannot hold a row, so no part
    // of the third is stored.
    PciXKeepDarkSamples(transfer.data(), pitch, rows, N, T, xcal);
    for (uint32_t r = 0; r < 2; ++r) {
        const uint16_t* row = &xcal[r * kXCalSamplesPerRow];
        for (uint32_t j = 0; j < N; ++j) {
            EXPECT_EQ(row[j], g_anDeG[r * pitch + j]) << r << " " << j;
            EXPECT_EQ(row[N + j], g_anDeG[r * pitch + T + j]) << r << " " << j;
        }
        for (uint32_t j = 2 * N; j < kXCalSamplesPerRow; ++j) EXPECT_EQ(row[j], 0) << r << " " << j;
    }
    for (size_t i = 2 * kXCalSamplesPerRow; i < xcal.size(); ++i) EXPECT_EQ(xcal[i], 0xBEEF) << i;

    // A second group that would run past the transfer row gives 0 there.
    std::vector<uint16_t> one(kXCalSamplesPerRow, 0xBEEF);
    // The group starts at byte 11 of a 12-byte row. More rows follow in the buffer, so the zeros
    // come from the row's limit, not from the end of the data.
    PciXKeepDarkSamples(transfer.data(), pitch, 1, N, pitch - 1, one);
    EXPECT_EQ(one[N], g_anDeG[pitch - 1]);
    EXPECT_EQ(one[N + 1], 0);
    EXPECT_EQ(one[N + 2], 0);
}

// ---- The current conditions: u = v + pedestal against b, K and g.

TEST(PciXCalibration, CurrentConditionsFormula) {
    // In the worked example 500 + 8 - 100 = 408, and a gain of 2048 over 1024 doubles it to 816.
    // Saturation is decided before the background comes off: 1015 + 8 = 1023 stays 1023 rather
    // than becoming 923, while 1014 + 8 = 1022 gives 922.
    struct Case {
        const char* what;
        uint16_t v, b, g;
        uint32_t pedestal, K;
        bool apsc;
        uint16_t expected;
    };
    const Case cases[] = {
        {"the worked example with the gain", 500, 100, 2048, 8, 1024, true, 816},
        {"without the gain", 500, 100, 2048, 8, 1024, false, 408},
        {"the background gain stretches", 500, 100, 1024, 8, 2048, false, 816},
        {"u at 1023 saturates", 1015, 100, 1024, 8, 1024, true, 1023},
        {"u at 1022 is still scaled", 1014, 100, 1024, 8, 1024, true, 922},
        {"u at the background gives 0", 92, 100, 1024, 8, 1024, true, 0},
        {"the gain never goes past 1023", 900, 0, 4096, 0, 1024, true, 1023},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v{c.v}, b{c.b}, g{c.g};
        PciXCurrentCalibration(v, {.p = b.data(), .W = 1}, {.p = g.data(), .W = 1}, c.pedestal, c.K, c.apsc);
        EXPECT_EQ(v[0], c.expected) << c.what;
    }
}

TEST(PciXCalibration, MissingFramesCountAsZeroBackgroundAndNoGain) {
    std::vector<uint16_t> v{500, 100};
    std::vector<uint16_t> g{2048, 2048};
    PciXCurrentCalibration(v, {}, {.p = g.data(), .W = 2}, 8, 1024, true);
    EXPECT_EQ(v, (std::vector<uint16_t>{1016, 216}));  // 508 x 2; 108 x 2
    std::vector<uint16_t> w{500};
    std::vector<uint16_t> b{100};
    PciXCurrentCalibration(w, {.p = b.data(), .W = 1}, {}, 8, 1024, true);
    EXPECT_EQ(w[0], 408);
}

TEST(PciXCalibration, CurrentConditionsWalkSkipsTheFramesRowEnds) {
    // A 2 x 2 region in frames of rows 3 long.
    std::vector<uint16_t> v{200, 200, 200, 200};
    const std::vector<uint16_t> b{10, 20, 999, 30, 40, 999};
    // Without the row step the third sample would meet the 999 and fall to 0 instead of 170.
    PciXCurrentCalibration(v, {.p = b.data(), .W = 2, .rowStep = 1}, {}, 0, 1024, false);
    EXPECT_EQ(v, (std::vector<uint16_t>{190, 180, 170, 160}));
}

// ---- The polynomial response, plane 0 the highest power.

struct Planes {
    // Each plane holds one constant throughout. The tests pass pointers into these vectors, so the
    // object must outlive the call.
    explicit Planes(size_t n, float c0, float c1, float c2, float c3)
        : p{std::vector<float>(n, c0), std::vector<float>(n, c1), std::vector<float>(n, c2),
            std::vector<float>(n, c3)} {}
    std::vector<float> p[4];
};

uint16_t Respond(uint16_t v, float c0, float c1, float c2, float c3) {
    const Planes planes(1, c0, c1, c2, c3);
    const float* const p[4] = {planes.p[0].data(), planes.p[1].data(), planes.p[2].data(), planes.p[3].data()};
    std::vector<uint16_t> samples{v};
    PciXPolynomial(samples, p, {.W = 1});
    return samples[0];
}

// With the other planes at 0 the response ignores the sample, whose value then matters only to the
// protection above 800. The added half keeps float error in c3 from carrying a response across a
// whole number: 650.5 comes out as 650.
TEST(PciXCalibration, PolynomialKeepsBrightSamplesFromDarkening) {
    struct Case {
        const char* what;
        uint16_t v;
        float y;  // the constant term's value: y = 1023 c3
        uint16_t expected;
    };
    const Case cases[] = {
        {"a sample of 900 whose response is 850 stays 900", 900, 850.5f, 900},
        {"a sample of 700 whose response is 650 becomes 650", 700, 650.5f, 650},
        {"above 800 a brighter response is taken", 900, 950.5f, 950},
        {"exactly 800 is not protected", 800, 650.5f, 650},
        {"a negative response is 0", 100, -5.0f, 0},
        {"a response past 1023 is 1023", 100, 2000.0f, 1023},
    };
    for (const Case& c : cases) EXPECT_EQ(Respond(c.v, 0, 0, 0, c.y / 1023.0f), c.expected) << c.what;
}

// The variable x is v / 1023, about 0.5005 for 512, and a single plane set to 1 picks out its
// power. As 512 lies below the protected range, the darker results are accepted.
TEST(PciXCalibration, PlaneZeroIsTheHighestPower) {
    // y = 1023 x^3 with c0 = 1: v 512 gives 1023 (512/1023)^3 = 128.2...
    EXPECT_EQ(Respond(512, 1, 0, 0, 0), 128);
    // The same plane read as the constant term would give 1023.
    EXPECT_EQ(Respond(512, 0, 0, 0, 1), 1023);
    // y = 1023 x^2 with c1 = 1: 256 (512/1023)^... = 256.2...
    EXPECT_EQ(Respond(512, 0, 1, 0, 0), 256);
}

// With c2 = 1 the response is 1023 x (v / 1023), the sample itself, and the ramp tries each 10-bit
// value once.
TEST(PciXCalibration, NeutralPlanesLeaveEverySampleAsItIs) {
    std::vector<uint16_t> v(1024);
    for (uint32_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i);
    const Planes planes(v.size(), 0.0f, 0.0f, 1.0f, 0.0f);
    const float* const p[4] = {planes.p[0].data(), planes.p[1].data(), planes.p[2].data(), planes.p[3].data()};
    PciXPolynomial(v, p, {.W = 32});
    for (uint32_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], i);
}

TEST(PciXCalibration, PolynomialPlanesStepOverTheirRowEnds) {
    // Rows of 2 samples in planes of rows 3 long: the skipped value would darken.
    std::vector<uint16_t> v{500, 500, 500, 500};
    Planes planes(6, 0, 0, 0, 100.5f / 1023.0f);
    // A zero constant here turns a sample read against it into 0, and 500 is not protected, so a
    // missed row end would show.
    planes.p[3][2] = 0;
    planes.p[3][5] = 0;
    const float* const p[4] = {planes.p[0].data(), planes.p[1].data(), planes.p[2].data(), planes.p[3].data()};
    PciXPolynomial(v, p, {.W = 2, .rowStep = 1});
    EXPECT_EQ(v, (std::vector<uint16_t>{100, 100, 100, 100}));
}

// One null plane cancels the whole correction. Reading it as zeros would give 0, since the other
// three are zero as well.
TEST(PciXCalibration, MissingPlaneLeavesTheSamples) {
    std::vector<uint16_t> v{500};
    const std::vector<float> c(1, 0.0f);
    const float* const p[4] = {c.data(), c.data(), nullptr, c.data()};
    PciXPolynomial(v, p, {.W = 1});
    EXPECT_EQ(v[0], 500);
}

// ---- Sizes and codes.

TEST(PciXCalibration, UndecodedFrameIsTwoBytesASensorSample) {
    // A binning of b multiplies each side by b + 1: 10 x 3 at binning 2 is 30 x 9 samples, 540
    // bytes.
    struct Case {
        uint32_t w, h, binning, bytes;
    };
    const Case cases[] = {{64, 32, 0, 2 * 64 * 32}, {64, 32, 1, 2 * 128 * 64}, {10, 3, 2, 2 * 30 * 9}};
    for (const Case& c : cases) {
        _CAMERA_FILE file{};
        file.Settings.nRoiWidth = c.w;
        file.Settings.nRoiHeight = c.h;
        file.Settings.nBinning = c.binning;
        const std::array<uint8_t, kFwInfoBytes> fw{};
        const std::array<uint8_t, kSensorRegBytes> regs{};
        const CameraView cam{.id = {}, .traits = {}, .file = file, .fwInfo = fw, .sensorRegs = regs};
        EXPECT_EQ(PciXUndecodedBytes(cam, file), c.bytes) << c.w << "x" << c.h << " bin " << c.binning;
    }
}

// Indexes 0 to 3 follow (r + 2) mod 4, but the formula does not extend further: 7 would give 1,
// where the fallback to entry 0 gives 2.
TEST(PciXCalibration, RotationAlwaysAddsHalfATurn) {
    const uint32_t expected[] = {2, 3, 0, 1, 2};
    for (uint32_t r = 0; r < 5; ++r) EXPECT_EQ(PciXRotationIndex(r), expected[r]) << r;
    EXPECT_EQ(PciXRotationIndex(7), 2u);  // outside the table: as 0
}

// With 1 as the first argument, 0 and 2 come back unchanged and 1 becomes 3. With 0 first, the 2
// becomes 3 as well.
TEST(PciXCalibration, DemosaicCodeIsTheSettingOnlyWithRealSizes) {
    EXPECT_EQ(PciXDemosaicCode(0, 2), 3);
    EXPECT_EQ(PciXDemosaicCode(1, 1), 3);
    EXPECT_EQ(PciXDemosaicCode(1, 2), 2);
    EXPECT_EQ(PciXDemosaicCode(1, 0), 0);
}

}  // namespace
