// Lookup tables and tone curves: the solvers, the predefined curves, the table
// generators and the camera's table, with a recording camera-side table.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"

#include "imagelib/tone_curve.h"
#include "imaging/colour/camera_lut.h"
#include "imaging/colour/lut_generators.h"

namespace {

// The camera's table behind a recording port: what was written, and reads
// served from `table` (or refused with `result`).
struct FakeLutPort {
    std::vector<uint16_t> table = std::vector<uint16_t>(kCameraLutMaxEntries, 0);
    int32_t result = 0;
    std::vector<uint32_t> reads;                 // entry counts read
    std::vector<std::vector<uint16_t>> written;  // tables written

    static int32_t Transfer(void* self, uint32_t direction, uint16_t* data, uint32_t count) {
        auto& p = *static_cast<FakeLutPort*>(self);
        if (p.result != 0) return p.result;
        if (direction == 1) {
            p.written.emplace_back(data, data + count);
        } else {
            p.reads.push_back(count);
            for (uint32_t i = 0; i < count && i < p.table.size(); ++i) data[i] = p.table[i];
        }
        return 0;
    }
    CameraLutPort Port() { return CameraLutPort{&FakeLutPort::Transfer, this}; }
};

// S(t) = ((a t + b) t + c) t + d of segment i at t.
double Segment(const double* coef, int i, double t) {
    const double* s = coef + 4 * i;
    return ((s[0] * t + s[1]) * t + s[2]) * t + s[3];
}

}  // namespace

TEST(ToneCurves, SplinesPassThroughTheirKnots) {
    // The knots of curve 2 in percent, as fractions.
    const double x[6] = {0, 0.16, 0.32, 0.56, 0.74, 1.0};
    const double y[6] = {0, 0.16, 0.38, 0.70, 0.88, 1.0};
    double coef[20];
    ASSERT_EQ(Resolve5thOrderSpline(x, y, coef), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(Segment(coef, i, 0.0), y[i]) << "segment " << i;
        EXPECT_NEAR(Segment(coef, i, x[i + 1] - x[i]), y[i + 1], 1e-12) << "segment " << i;
    }
    // Natural ends: no curvature at the first and the last knot.
    EXPECT_DOUBLE_EQ(coef[1], 0.0);
    const double h = x[5] - x[4];
    EXPECT_NEAR(6 * coef[16] * h + 2 * coef[17], 0.0, 1e-9);

    double coef4[16];
    ASSERT_EQ(Resolve4thOrderSpline(x, y, coef4), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Segment(coef4, i, x[i + 1] - x[i]), y[i + 1], 1e-12) << "segment " << i;
}

TEST(ToneCurves, SplinesRefuseKnotsThatDoNotRise) {
    // Knots come from a recording's file: equal or falling ones are refused and
    // the coefficients are left as they were.
    const double line[6] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    const double equal[6] = {0, 0.2, 0.2, 0.6, 0.8, 1.0};
    const double falling[6] = {0, 0.4, 0.3, 0.6, 0.8, 1.0};
    const double backwards[6] = {1.0, 0.8, 0.6, 0.4, 0.2, 0};
    for (const double* x : {equal, falling, backwards}) {
        std::vector<double> coef(20, 7.5);
        EXPECT_EQ(Resolve5thOrderSpline(x, line, coef.data()), 0);
        EXPECT_EQ(coef, std::vector<double>(20, 7.5));
        std::vector<double> coef4(16, 7.5);
        EXPECT_EQ(Resolve4thOrderSpline(x, line, coef4.data()), 0);
        EXPECT_EQ(coef4, std::vector<double>(16, 7.5));
    }
}

TEST(ToneCurves, PredefinedTablesAtTheirKnots) {
    // 12 bits in and out: entry (X x 4096) / 100 of a knot is trunc(4096 x Y / 100).
    struct Case {
        int curve, entry, value;
    };
    const Case cases[] = {
        {2, 0, 0},     {2, 655, 655}, {2, 1310, 1556}, {2, 2293, 2867}, {2, 3031, 3604}, {3, 901, 1392},
        {4, 409, 983}, {5, 819, 491}, {6, 327, 163},   {7, 4095, 4095}, {0, 1000, 1000},
    };
    std::vector<uint16_t> t(4096);
    for (const Case& c : cases) {
        GeneratePredefinedLut(c.curve, 12, 12, t.data());
        EXPECT_EQ(t[c.entry], c.value) << "curve " << c.curve << " entry " << c.entry;
    }
    int x[6], y[6];
    NormalizePredefinedLutPoints(4, x, y);
    EXPECT_EQ(std::vector<int>(x, x + 6), (std::vector<int>{0, 10, 26, 50, 76, 100}));
    EXPECT_EQ(std::vector<int>(y, y + 6), (std::vector<int>{0, 24, 54, 76, 90, 100}));
    NormalizePredefinedLutPoints(9, x, y);
    EXPECT_EQ(std::vector<int>(y, y + 6), (std::vector<int>{0, 20, 40, 60, 80, 100}));
}

TEST(ToneCurves, FourthOrderPolynomialThroughFivePoints) {
    // y = x^4 - 2 x^2 + 3 at 0 .. 4.
    const double x[5] = {0, 1, 2, 3, 4};
    const double y[5] = {3, 2, 11, 66, 227};
    double coef[5];
    ASSERT_EQ(Resolve4thOrderPolynomium(x, y, coef), 1);
    const double expected[5] = {1, 0, -2, 0, 3};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(coef[i], expected[i], 1e-9) << "power " << 4 - i;
    const double twice[5] = {0, 1, 1, 3, 4};
    std::vector<double> untouched(5, 9.0);
    EXPECT_EQ(Resolve4thOrderPolynomium(twice, y, untouched.data()), 0);
    EXPECT_EQ(untouched, std::vector<double>(5, 9.0));
}

TEST(LutGenerators, UnityExpLogAndGamma) {
    std::vector<uint16_t> t(4096, 1);
    UnityLut(12, 8, t.data());
    EXPECT_EQ(t[4095], 255);
    EXPECT_EQ(t[16], 1);
    EXPECT_EQ(t[15], 0);
    GenerateExpLut(1, 10, 8, t.data());
    EXPECT_EQ(t[1023], 255);
    EXPECT_EQ(t[0], 0);
    // d = 1: 1023 ln(1 + i) / ln(1024).
    GenerateLogLut(100, 10, 10, t.data());
    EXPECT_EQ(t[1], 102);
    EXPECT_EQ(t[1023], 1023);
    ResetLut(t.data(), 10);
    EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 10), std::vector<uint16_t>(10, 0));
    EXPECT_EQ(t[10], 353);  // entry 10 kept: 1023 ln 11 / ln 1024
    // Gamma 2.00 over 256 entries: 256 (64 / 256)^(1 / 2) = 128; gamma 1.00 gives i.
    GenerateGammaLut(200, 256, t.data());
    EXPECT_EQ(t[64], 128);
    EXPECT_EQ(t[0], 0);
    GenerateGammaLut(100, 256, t.data());
    EXPECT_EQ(t[77], 77);
    // Gamma 1.0 below 100, 2.0 from 200 on, 1.5 halfway.
    GenerateGammaLut(10, 20, 100, 200, 10, 10, t.data());
    EXPECT_EQ(t[50], 50);
    EXPECT_EQ(t[150], 284);
    EXPECT_EQ(t[512], 723);
}

TEST(LutGenerators, CompanderPieces) {
    struct Case {
        int linear, log;
    };
    const Case cases[] = {{600, 350}, {100, 50}, {900, 800}, {700, 450}};
    for (const Case& c : cases) {
        EXPECT_EQ(LinearToLog(c.linear, 0, 1000), c.log) << c.linear;
        EXPECT_EQ(LogToLinear(c.log, 0, 1000), c.linear) << c.log;
    }
}

TEST(LutGenerators, FourByFourInverse) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double inv[16];
    ASSERT_EQ(Invert4x4Matrix(identity, inv), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv[i], identity[i]);
    const double diagonal[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 8};
    ASSERT_EQ(Invert4x4Matrix(diagonal, inv), 1);
    EXPECT_DOUBLE_EQ(inv[0], 0.5);
    EXPECT_DOUBLE_EQ(inv[5], 0.25);
    EXPECT_DOUBLE_EQ(inv[10], 0.2);
    EXPECT_DOUBLE_EQ(inv[15], 0.125);
    const double twoEqualRows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 2, 0, 1, 3};
    std::vector<double> out(16, -1.0);
    EXPECT_EQ(Invert4x4Matrix(twoEqualRows, out.data()), 0);
    EXPECT_EQ(out, std::vector<double>(16, -1.0));
}

TEST(CameraLut, ApplicationTableWidenedUnderInCameraMerge) {
    std::vector<uint16_t> app(1024);
    for (int i = 0; i < 1024; ++i) app[i] = static_cast<uint16_t>(i * 3);
    std::vector<uint16_t> wide(4096, 0);
    uint16_t* send = nullptr;
    CameraLutView merged;
    merged.inCameraMerge = true;
    ASSERT_EQ(CameraTableToLoad(merged, app.data(), 1024, wide.data(), &send), 4096u);
    ASSERT_EQ(send, wide.data());
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(wide[i], app[i / 4]) << i;  // each entry four times in a row
    // Without the merge the table goes as it is.
    CameraLutView plain;
    EXPECT_EQ(CameraTableToLoad(plain, app.data(), 1024, wide.data(), &send), 1024u);
    EXPECT_EQ(send, app.data());
    // A table shorter than 1024 entries repeats its last entry instead of
    // reading past its end.
    std::vector<uint16_t> shortTable = {5, 6, 7};
    ASSERT_EQ(CameraTableToLoad(merged, shortTable.data(), 3, wide.data(), &send), 4096u);
    EXPECT_EQ(wide[0], 5);
    EXPECT_EQ(wide[4], 6);
    EXPECT_EQ(wide[8], 7);
    EXPECT_EQ(wide[12], 7);
    EXPECT_EQ(wide[4095], 7);
}

TEST(CameraLut, PredefinedCurveForTheCamera) {
    struct Case {
        uint32_t lut, sensorBits, pixDepth;
        bool merge, rawPlayer;
        uint32_t entries;
        std::vector<std::pair<int, int>> values;  // entry, value
        uint32_t format = IMG_FMT_MONO8;
    };
    const Case cases[] = {
        // The 32-bit formats: byte channels, as at 24 bits (a depth of 32 in
        // another format is three 10-bit words).
        {7, 10, 32, false, false, 1024, {{1023, 255}, {4, 1}}, IMG_FMT_XRGB32},
        {7, 10, 32, false, false, 1024, {{1023, 255}, {4, 1}}, IMG_FMT_XRGB32B},
        {7, 10, 32, false, false, 1024, {{1023, 1023}, {4, 4}}, IMG_FMT_BGR48},
        {0, 10, 8, false, false, 0, {}},  // below 2: nothing for the camera
        {1, 10, 8, false, false, 0, {}},
        {2, 10, 8, false, false, 1024, {{0, 0}, {100, 23}, {500, 156}, {1023, 255}}},
        {2, 10, 24, false, false, 1024, {{100, 23}, {1023, 255}}},  // B, G, R: 8 bits a channel
        {7, 10, 8, false, false, 1024, {{1023, 255}, {4, 1}}},      // linear: j >> 2
        {7, 10, 8, false, true, 1024, {{1023, 1023}, {4, 4}}},      // raw-file player: the sensor's depth
        {7, 10, 8, true, false, 4096, {{4095, 255}, {16, 1}}},      // in-camera merge: 12 bits
        {7, 12, 16, false, false, 4096, {{4095, 4095}, {16, 16}}},  // deeper output than the table: no shift
        {7, 12, 48, false, false, 4096, {{4095, 4095}}},
    };
    for (const Case& c : cases) {
        CameraLutView cam;
        cam.sensorBits = c.sensorBits;
        cam.inCameraMerge = c.merge;
        cam.rawPlayer = c.rawPlayer;
        _CAMERA_SETTINGS s{};
        s.nLut = c.lut;
        s.nPixDepth = c.pixDepth;
        s.nImgFormat = c.format;
        std::vector<uint16_t> t(kCameraLutMaxEntries, 0xEEEE);
        ASSERT_EQ(CameraCurveTable(cam, s, t.data()), c.entries) << "curve " << c.lut;
        for (const auto& [entry, value] : c.values)
            EXPECT_EQ(t[entry], value) << "curve " << c.lut << " depth " << c.pixDepth << " entry " << entry;
    }
}

TEST(CameraLut, AppliedToOutputCodes) {
    FakeLutPort port;
    for (int i = 0; i < 4096; ++i) port.table[i] = static_cast<uint16_t>(i / 2);
    CameraLutView cam;
    // 8 bits: 256 entries read; each sample its entry, at most 255.
    std::vector<uint8_t> bytes = {0, 100, 255};
    ApplyCameraLutToOutput(cam, port.Port(), bytes.data(), 3, 1, 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 50, 127}));
    EXPECT_EQ(port.reads.back(), 256u);
    // 16 bits: the maximum is held at 4095, so 4096 entries are read; samples
    // beyond them take the last.
    std::vector<uint16_t> words = {100, 5000, 65535};
    ApplyCameraLutToOutput(cam, port.Port(), words.data(), 3, 1, 16);
    EXPECT_EQ(words, (std::vector<uint16_t>{50, 2047, 2047}));
    EXPECT_EQ(port.reads.back(), 4096u);
    // B, G, R words of 10 bits: three samples a pixel, 1024 entries.
    std::vector<uint16_t> bgr = {10, 20, 30, 1023, 1022, 0};
    ApplyCameraLutToOutput(cam, port.Port(), bgr.data(), 2, 1, 30);
    EXPECT_EQ(bgr, (std::vector<uint16_t>{5, 10, 15, 511, 511, 0}));
    EXPECT_EQ(port.reads.back(), 1024u);
    // A table that cannot be read leaves the image as it was.
    port.result = 7;
    std::vector<uint8_t> kept = {1, 2, 3};
    ApplyCameraLutToOutput(cam, port.Port(), kept.data(), 3, 1, 8);
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CameraLut, AppliedToRawCodes) {
    FakeLutPort port;
    CameraLutView cam;
    cam.sensorBits = 12;
    // A camera's table of output codes: entry (s << 4) of an 8-bit sample.
    for (int i = 0; i < 4096; ++i) port.table[i] = static_cast<uint16_t>((i >> 4) + 1);
    std::vector<uint8_t> bytes = {0, 100, 255};
    EXPECT_EQ(ApplyCameraLutToRaw(cam, port.Port(), bytes.data(), 3, 1, 8), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 101, 255}));
    EXPECT_EQ(port.reads.back(), 4096u);
    // On the raw-file player the table holds sensor codes, shifted to the depth.
    cam.rawPlayer = true;
    for (int i = 0; i < 4096; ++i) port.table[i] = static_cast<uint16_t>(4095 - i);
    bytes = {0, 16};
    ApplyCameraLutToRaw(cam, port.Port(), bytes.data(), 2, 1, 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 239}));
    // Samples deeper than the table come down to its bits instead of reaching
    // past it.
    cam.rawPlayer = false;
    std::vector<uint16_t> deep = {65535, 16, 0};
    ApplyCameraLutToRaw(cam, port.Port(), deep.data(), 3, 1, 16);
    EXPECT_EQ(deep, (std::vector<uint16_t>{0, 4094, 4095}));
    // Under in-camera merge the table has 12 bits whatever the sensor.
    cam.sensorBits = 10;
    cam.inCameraMerge = true;
    std::vector<uint16_t> ten = {1023};
    ApplyCameraLutToRaw(cam, port.Port(), ten.data(), 1, 1, 10);
    EXPECT_EQ(port.reads.back(), 4096u);
    EXPECT_EQ(ten[0], 3);  // entry 1023 << 2 = 4092 holds 3
    // A table that cannot be read: the port's result, the image untouched.
    port.result = 9;
    std::vector<uint8_t> kept = {4, 5};
    EXPECT_EQ(ApplyCameraLutToRaw(cam, port.Port(), kept.data(), 2, 1, 8), 9);
    EXPECT_EQ(kept, (std::vector<uint8_t>{4, 5}));
}
