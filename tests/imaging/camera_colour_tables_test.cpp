// The tone table and colour matrix a camera's frames are built with, and the
// white-balance matrix of its settings, over camera views of several models:
// the neutral settings, the gamma curve and its levels, the sample widths, the
// digital gain, white balance, hue and saturation, and the PCI-X paint.
#include <gtest/gtest.h>

#include "Pixform.h"

#include <array>
#include <cstdint>
#include <vector>

#include "QvImageFilters.h"
#include "imaging/colour/camera_colour_tables.h"
#include "imaging/colour/white_balance.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/neutral_colour.h"

namespace {

constexpr uint32_t kZ9 = 27, kBn = 15, kTr7m = 37, kW7 = 46, kW14 = 47;
constexpr uint32_t kTrMiniModels[] = {37, 41, 42, 43, 44, 45};
constexpr uint32_t kFixedOne = 0x10000;
constexpr size_t kFullTable = 65536;
constexpr uint16_t kStale = 0xBEEF;  // what a table held before

// A camera of `model` with neutral colour settings at pixel depth `depth`, and
// tables filled with stale values.
struct ColourCamera : qvtest::CameraFixture {
    ColourCamera(uint32_t model, uint32_t depth) {
        id.modelCode = model;
        qvtest::SetNeutralColour(S(), depth);
        matrix.fill(-9.0);
    }
    _CAMERA_SETTINGS& S() { return file.Settings; }
    void SetWhiteBalance(const std::array<uint32_t, 9>& w) {
        _CAMERA_SETTINGS& s = S();
        s.nWb11 = w[0], s.nWb12 = w[1], s.nWb13 = w[2];
        s.nWb21 = w[3], s.nWb22 = w[4], s.nWb23 = w[5];
        s.nWb31 = w[6], s.nWb32 = w[7], s.nWb33 = w[8];
    }
    void SetPaint(const std::array<uint16_t, 6>& paint) { std::copy(paint.begin(), paint.end(), S().awParam143); }
    void Build() { BuildCameraColourTables(View(), tone, matrix); }

    std::vector<uint16_t> tone = std::vector<uint16_t>(kFullTable, kStale);
    std::array<double, kColourMatrixElements> matrix{};
};

// Entries from `first` on equal their index.
void ExpectIndexFrom(const std::vector<uint16_t>& tone, size_t first, const char* what) {
    size_t wrong = 0;
    for (size_t i = first; i < tone.size(); ++i) wrong += tone[i] != i ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << what << ": entries from " << first << " not their index";
}

void ExpectMatrix(const std::array<double, kColourMatrixElements>& m, const std::array<double, 9>& expected,
                  const std::array<double, 3>& offsets, const char* what, double tolerance = 0) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], tolerance) << what << " element " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m[9 + i], offsets[i]) << what << " offset " << i;
}

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::array<double, 3> kNoOffsets = {0, 0, 0};

TEST(CameraColourTables, NeutralSettingsGiveTheIndexAndTheIdentity) {
    struct Variant {
        uint16_t gamma, gamma1;
        bool zeroWhiteBalance;
    };
    constexpr Variant kVariants[] = {{10, 10, false}, {0, 0, false}, {0, 10, true}, {10, 0, true}};
    for (const uint32_t model : {kZ9, kTr7m, kW7, kW14})
        for (const uint32_t depth : {8u, 12u, 16u, 24u, 36u})
            for (const Variant& v : kVariants) {
                ColourCamera c(model, depth);
                c.S().wGamma = v.gamma;
                c.S().wGamma1 = v.gamma1;
                if (v.zeroWhiteBalance) c.SetWhiteBalance({});
                c.S().awParam143[3] = 400;  // paint does not enter the neutral test
                c.Build();
                const std::string what = "model " + std::to_string(model) + " depth " + std::to_string(depth);
                ExpectIndexFrom(c.tone, 0, what.c_str());
                ExpectMatrix(c.matrix, kIdentity, kNoOffsets, what.c_str());
            }
}

// Gamma 2.0, the second gamma 0 (1.0), both levels 0, 8 bits: 64 becomes
// 255 x sqrt(64 / 255) = 127.75, truncated.
TEST(CameraColourTables, GreyGammaTwoAtEightBits) {
    ColourCamera c(kZ9, 8);
    c.S().wGamma = 20;
    c.S().wGamma1 = 0;
    c.Build();
    EXPECT_EQ(c.tone[0], 0);
    EXPECT_EQ(c.tone[64], 127);
    EXPECT_EQ(c.tone[255], 255);
    ExpectIndexFrom(c.tone, 256, "8 bits");
    ExpectMatrix(c.matrix, kIdentity, kNoOffsets, "grey builds no colour matrix");
}

// The second gamma (here 1.0) below L1, the first (2.0) from L0 on; between
// them, when L1 < L0, a straight blend; with L1 >= L0 no blend.
TEST(CameraColourTables, GammaLevels) {
    struct Case {
        uint16_t level0, level1;  // in 1/1024: x 256 / 1024 entries
        uint32_t entry;
        uint16_t out;
    };
    constexpr Case kCases[] = {
        // L0 = 64, L1 = 128: the second gamma up to 127, the first from 128.
        {256, 512, 63, 63},
        {256, 512, 100, 100},
        {256, 512, 127, 127},
        {256, 512, 128, 180},  // 255 x sqrt(128 / 255) = 180.66
        {256, 512, 255, 255},
        // L1 = 64, L0 = 192: blended exponents between.
        {768, 256, 63, 63},
        {768, 256, 64, 64},    // the blend starts at the second gamma
        {768, 256, 100, 122},  // exponent 1 + (100 - 64) / 128 = 1.28125
        {768, 256, 128, 161},  // exponent 1.5: 255 x (128 / 255)^(2/3) = 161.06
        {768, 256, 192, 221},  // the first gamma: 255 x sqrt(192 / 255) = 221.27
    };
    for (const Case& k : kCases) {
        ColourCamera c(kZ9, 8);
        c.S().wGamma = 20;
        c.S().wGamma1 = 10;
        c.S().wGammaLevel = k.level0;
        c.S().wGammaLevel1 = k.level1;
        c.Build();
        EXPECT_EQ(c.tone[k.entry], k.out) << k.level0 << "/" << k.level1 << " entry " << k.entry;
    }
}

// The curve covers 2^bits entries: the pixel depth for grey, a third of it for
// colour; the rest keep their index.
TEST(CameraColourTables, SampleWidthSetsTheEntriesBuilt) {
    struct Case {
        uint32_t depth;
        uint32_t entries;
        uint32_t quarter;  // entry N / 4 with gamma 2.0 gives (N - 1) x sqrt(N / 4 / (N - 1))
        uint16_t quarterOut;
    };
    constexpr Case kCases[] = {
        {8, 256, 64, 127},      {24, 256, 64, 127},     {30, 1024, 256, 511},      {32, 1024, 256, 511},
        {36, 4096, 1024, 2047}, {12, 4096, 1024, 2047}, {16, 65536, 16384, 32767}, {48, 65536, 16384, 32767},
    };
    for (const Case& k : kCases) {
        ColourCamera c(kZ9, k.depth);
        c.S().wGamma = 20;
        c.Build();
        EXPECT_EQ(c.tone[0], 0) << k.depth;
        EXPECT_EQ(c.tone[k.quarter], k.quarterOut) << k.depth;
        EXPECT_EQ(c.tone[k.entries - 1], k.entries - 1) << k.depth;
        ExpectIndexFrom(c.tone, k.entries, std::to_string(k.depth).c_str());
        ExpectMatrix(c.matrix, kIdentity, kNoOffsets, "no colour adjustment");
    }
    // The 32-bit formats' channels are bytes: the curve of 8 bits, as for 24.
    for (const uint32_t format : {uint32_t{IMG_FMT_XRGB32}, uint32_t{IMG_FMT_XRGB32B}}) {
        ColourCamera c(kZ9, 32);
        c.S().nImgFormat = format;
        c.S().wGamma = 20;
        c.Build();
        EXPECT_EQ(c.tone[64], 127) << "format " << format;
        EXPECT_EQ(c.tone[255], 255) << "format " << format;
        ExpectIndexFrom(c.tone, 256, "32-bit format");
    }
}

// Never beyond the table: samples wider than 16 bits get the 16-bit curve, and
// a smaller table the widest curve it holds (the sanitizer tree checks the
// bounds).
TEST(CameraColourTables, WidthsBeyondTheTableStayInside) {
    for (const uint32_t depth : {60u, 0xFFFFFFFFu}) {
        ColourCamera wide(kZ9, depth);
        wide.S().wGamma = 20;
        wide.Build();
        EXPECT_EQ(wide.tone[16384], 32767) << depth;
        EXPECT_EQ(wide.tone[65535], 65535) << depth;
    }

    ColourCamera small(kZ9, 16);
    small.tone.assign(4096, kStale);
    small.S().wGamma = 20;
    small.Build();
    EXPECT_EQ(small.tone[1024], 2047);
    EXPECT_EQ(small.tone[4095], 4095);

    ColourCamera none(kZ9, 16);
    none.tone.clear();
    none.S().wGamma = 20;
    none.Build();
    EXPECT_EQ(none.matrix[0], 1.0);
}

// Brightness moves the curve by 1 % of the table per unit, contrast turns it
// about mid-grey by 0.05 per unit; results below 0 and above the top are held.
TEST(CameraColourTables, BrightnessAndContrast) {
    struct Case {
        int32_t brightness, contrast;
        uint32_t entry;
        uint16_t out;
    };
    constexpr Case kCases[] = {
        {35, 10, 0, 25},     // 0 + 25.6
        {35, 10, 240, 255},  // 265.6, held
        {15, 10, 10, 0},     // -15.6, held
        {15, 10, 100, 74},   // 74.4
        {25, 12, 0, 0},      // (0 - 128) x 1.1 + 128 = -12.8
        {25, 12, 128, 128},  // mid-grey stays
        {25, 12, 200, 207},  // 72 x 1.1 + 128 = 207.2
        {25, 8, 0, 12},      // slope 0.9: 12.8
    };
    for (const Case& k : kCases) {
        ColourCamera c(kZ9, 8);
        c.S().nBrightness = static_cast<uint32_t>(k.brightness);
        c.S().nContrast = static_cast<uint32_t>(k.contrast);
        c.Build();
        EXPECT_EQ(c.tone[k.entry], k.out) << k.brightness << " " << k.contrast << " entry " << k.entry;
    }
}

// Digital gain 1, 2, 3 multiply by 1.41, 2.0, 2.82 before the gamma; other
// values by 1. The TR-M cameras apply the gain in their own tables, so the
// driver's curve leaves it out.
TEST(CameraColourTables, DigitalGainAndTheCamerasThatApplyItThemselves) {
    struct Case {
        uint32_t gain;
        uint16_t at64, at200;
    };
    constexpr Case kCases[] = {{1, 90, 255}, {2, 128, 255}, {3, 180, 255}, {4, 64, 200}, {100, 64, 200}};
    for (const Case& k : kCases) {
        ColourCamera c(kZ9, 8);
        c.S().nGain = k.gain;
        c.Build();
        EXPECT_EQ(c.tone[64], k.at64) << "gain " << k.gain;
        EXPECT_EQ(c.tone[200], k.at200) << "gain " << k.gain;
        for (const uint32_t model : kTrMiniModels) {
            ColourCamera t(model, 8);
            t.S().nGain = k.gain;
            t.Build();
            EXPECT_EQ(t.tone[64], 64) << "model " << model << " gain " << k.gain;
        }
    }
}

// Nine words in row order from their settings offsets; the BN cameras turn a
// neutral white balance into their default colour correction.
TEST(WhiteBalanceMatrix, WordsInRowOrderAndTheBnCorrection) {
    ColourCamera c(kZ9, 24);
    c.SetWhiteBalance({11, 12, 13, 21, 22, 23, 31, 32, 33});
    uint32_t out[9];
    MakeWhiteBalanceMatrix(c.View(), out);
    const uint32_t rows[9] = {11, 12, 13, 21, 22, 23, 31, 32, 33};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], rows[i]) << i;

    for (const uint32_t model : {15u, 16u, 17u}) {
        ColourCamera bn(model, 24);
        MakeWhiteBalanceMatrix(bn.View(), out);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(static_cast<int32_t>(out[i]), static_cast<int32_t>(g_KF_CCM_Default[i] * 65536))
                << model << " " << i;
    }
}

// A BN camera's neutral colour settings are not neutral: its matrix is the
// default correction, the tone curve the identity.
TEST(CameraColourTables, BnNeutralColourGetsTheDefaultCorrection) {
    ColourCamera c(kBn, 24);
    c.Build();
    std::array<double, 9> table{};
    std::copy(g_KF_CCM_Default, g_KF_CCM_Default + 9, table.begin());
    ExpectMatrix(c.matrix, table, kNoOffsets, "BN");
    ExpectIndexFrom(c.tone, 0, "BN");
}

std::array<double, 9> HueMatrix(float hue, float saturation) {
    std::array<double, 9> h{};
    InitHueMatrix(h.data(), hue, saturation);
    return h;
}

std::array<double, 9> Product(const std::array<double, 9>& a, const std::array<double, 9>& b) {
    std::array<double, 9> c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) c[3 * r + k] += a[3 * r + j] * b[3 * j + k];
    return c;
}

// Hue and saturation alone: the hue matrix of (hue - 180, saturation / 10);
// a white balance alone: its words as numbers; both: the white balance first.
TEST(CameraColourTables, HueSaturationAndWhiteBalance) {
    ColourCamera hue(kZ9, 24);
    hue.S().nHue = 300;
    hue.S().nSaturation = 5;
    hue.Build();
    ExpectMatrix(hue.matrix, HueMatrix(120.0f, 0.5f), kNoOffsets, "hue and saturation");
    ExpectIndexFrom(hue.tone, 0, "hue leaves the curve");

    const std::array<uint32_t, 9> balance = {kFixedOne, kFixedOne / 2, 0, 0, 2 * kFixedOne, 0, 0, 0, kFixedOne};
    const std::array<double, 9> balanceNumbers = {1, 0.5, 0, 0, 2, 0, 0, 0, 1};
    ColourCamera wb(kZ9, 24);
    wb.SetWhiteBalance(balance);
    wb.Build();
    ExpectMatrix(wb.matrix, balanceNumbers, kNoOffsets, "white balance");

    ColourCamera both(kZ9, 24);
    both.SetWhiteBalance(balance);
    both.S().nHue = 300;
    both.Build();
    ExpectMatrix(both.matrix, Product(HueMatrix(120.0f, 1.0f), balanceNumbers), kNoOffsets, "both", 1e-12);

    // Paint words count on the PCI-X cameras only.
    ColourCamera painted(kZ9, 24);
    painted.S().nHue = 300;
    painted.SetPaint({200, 50, 120, 300, 400, 0});
    painted.Build();
    ExpectMatrix(painted.matrix, HueMatrix(120.0f, 1.0f), kNoOffsets, "paint on another camera");
}

// PCI-X: settings whose only change is in the paint words stay neutral.
TEST(CameraColourTables, PciXPaintAloneStaysNeutral) {
    for (const uint32_t model : {kW7, kW14}) {
        ColourCamera c(model, 24);
        c.SetPaint({150, 80, 120, 300, 200, 100});
        c.Build();
        ExpectIndexFrom(c.tone, 0, "paint alone");
        ExpectMatrix(c.matrix, kIdentity, kNoOffsets, "paint alone");
    }
}

// PCI-X with contrast 12 and only paint word 1 changed: offsets from words 5,
// 4, 3 and the tone curve, but no colour matrix (word 1 alone is no paint).
TEST(CameraColourTables, PciXContrastWithPaintWordOneWritesOffsetsOnly) {
    for (const uint32_t model : {kW7, kW14}) {
        ColourCamera c(model, 24);
        c.S().nContrast = 12;
        c.SetPaint({100, 80, 100, 300, 250, 200});
        c.Build();
        EXPECT_EQ(c.tone[200], 207);
        ExpectIndexFrom(c.tone, 256, "8-bit samples");
        ExpectMatrix(c.matrix, kIdentity, {-0.05, 0, 0.05}, "paint word 1");
    }
}

// Paint gains of words 0 and 2 scale rows 2 and 0 of the white balance, then
// the smallest row sum becomes 1; a smallest sum of 0 leaves the rows as scaled.
// (Contrast 12 makes the settings other than neutral: paint alone does not.)
TEST(CameraColourTables, PciXPaintGainsScaleTheWhiteBalance) {
    struct Case {
        const char* what;
        std::array<uint32_t, 9> balance;
        std::array<uint16_t, 6> paint;
        std::array<double, 9> matrix;
    };
    const Case kCases[] = {
        {"word 0 doubles row 2",
         {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne},
         {200, 100, 100, 250, 250, 250},
         {1, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"word 2 halves row 0",
         {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne},
         {100, 100, 50, 250, 250, 250},
         {1, 0, 0, 0, 2, 0, 0, 0, 2}},
        {"smallest sum 0",
         {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne},
         {100, 100, 0, 250, 250, 250},
         {0, 0, 0, 0, 1, 0, 0, 0, 1}},
        // An all-zero white balance was never set: the gains act on the
        // identity, not on a matrix that blacks the picture out.
        {"unset white balance", {}, {200, 100, 100, 250, 250, 250}, {1, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"white balance and gain",
         {2 * kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne},
         {300, 100, 100, 250, 250, 250},
         {2, 0, 0, 0, 1, 0, 0, 0, 3}},
    };
    for (const Case& k : kCases) {
        ColourCamera c(kW7, 24);
        c.S().nContrast = 12;
        c.SetWhiteBalance(k.balance);
        c.SetPaint(k.paint);
        c.Build();
        ExpectMatrix(c.matrix, k.matrix, kNoOffsets, k.what);
        EXPECT_EQ(c.tone[200], 207) << k.what;
    }

    // With hue: the hue matrix after the painted white balance.
    ColourCamera c(kW14, 24);
    c.S().nHue = 240;
    c.SetPaint({200, 100, 100, 250, 250, 250});
    c.Build();
    ExpectMatrix(c.matrix, Product(HueMatrix(60.0f, 1.0f), {1, 0, 0, 0, 1, 0, 0, 0, 2}), kNoOffsets, "hue", 1e-12);
}

}  // namespace
