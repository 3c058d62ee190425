// Extended-dynamic-range depth and ratio, and the two information items camera
// control reads itself.
#include <gtest/gtest.h>

#include "camera/info_values.h"
#include "camera/xdr_ratio.h"
#include "camera/xedr.h"
#include "camera_fixture.h"

namespace {

using qvtest::CameraFixture;

// Top bit of nPipeFlags. The cases below pair it with a second condition: bFwXdrMerge in mode 3,
// bFwPipe12 in mode 2, and byte 74 of fwInfo for the sensor bits.
constexpr uint32_t kPipe12Bit = 0x80000000u;

TEST(XdrRatio, ClassOfTheTwoExposures) {
    // x is (first + second) / first. 1000 and 200 give 1.2, still code 1, while 201 gives 1.201
    // and code 2; 3500 gives 4.5, still code 4, and 3501 moves on to 8. A limit therefore belongs
    // to the lower class.
    constexpr struct {
        int first, second, code;
    } kCases[] = {
        {1000, 200, 1},                    // x = 1.2
        {1000, 201, 2},  {1000, 1500, 2},  // 2.5
        {1000, 3500, 4},                   // 4.5
        {1000, 3501, 8}, {0, 1000, 8},     // no first exposure: infinite
        {0, 0, 8},                         // not a number
    };
    for (const auto& k : kCases) EXPECT_EQ(XdrRatioCode(k.first, k.second), k.code) << k.first << ", " << k.second;
}

TEST(XedrRatio, ModeTwoByPixelDepth) {
    // Code 0: 10 sensor bits.
    struct Case {
        // The returned ratio and the stored one are checked apart because only the stored one is
        // capped. Depth 14 over 10 sensor bits gives 2^4 = 16 to the caller, but 8 in S.
        uint32_t depth, returned, stored;
    };
    constexpr Case kCases[] = {
        {12, 4, 4},
        {14, 16, 8},  // stored at most 8
        {36, 4, 4},   // colour: 12 bits per channel
        {10, 2, 99},  // not above the sensor's bits: the mode, S unchanged
    };
    for (const Case& k : kCases) {
        CameraFixture c;
        _CAMERA_SETTINGS S{};
        S.nExpMode = 2;
        S.nPixDepth = k.depth;
        // 99 is no ratio the function stores, so finding it afterwards proves that S was left
        // alone.
        S.nXdrRatio = 99;
        EXPECT_EQ(ComputeXEDRRatio(c.View(), S), k.returned) << k.depth;
        EXPECT_EQ(S.nXdrRatio, k.stored) << k.depth;
    }
    // A depth far above the sensor's bits does not shift past 31 bits.
    CameraFixture c;
    _CAMERA_SETTINGS S{};
    S.nExpMode = 2;
    S.nPixDepth = 16;
    // 16 - 8 = 8 extra bits give 2^8 = 256.
    c.id.modelCode = 2;  // 8 bits
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 256u);
    // The difference is held at 31, which gives 1 << 31 = 0x80000000; the stored ratio still stops
    // at 8.
    S.nPixDepth = 0xFFFFFFF0u;
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 0x80000000u);
    EXPECT_EQ(S.nXdrRatio, 8u);
}

TEST(XedrRatio, ModeThreeByTheExposures) {
    // Code 0 at 100 MHz: the second image is 10 rows x 100 clocks = 10 us.
    CameraFixture c;
    c.file.nClockHz = 100000000;
    c.file.nClocksPerRow = 100;
    _CAMERA_SETTINGS S{};
    S.nExpMode = 3;
    S.nRoiHeight = 10;
    S.nExposureNs = 50000;  // (50 + 10) / 50 = 1.2
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 1u);
    EXPECT_EQ(S.nXdrRatio, 1u);
    // (10 + 10) / 10 = 2 lies above 1.2 and not above 2.5, hence code 2. In this mode the returned
    // and the stored value are the same code.
    S.nExposureNs = 10000;  // 2
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 2u);
    S.nExposureNs = 0;
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 8u);
    // In mode 0 the result is 0 and S keeps what it had, here the 5 that is no valid code.
    S.nExpMode = 0;
    S.nXdrRatio = 5;
    EXPECT_EQ(ComputeXEDRRatio(c.View(), S), 0u);
    EXPECT_EQ(S.nXdrRatio, 5u);
}

TEST(XedrDepth, SensorBitsOrThreeTimesForColour) {
    struct Case {
        // A request of 24 asks for colour. The field current is the depth before the call and
        // matters in the merge rows: 36 survives against 30 and 16 against 10, but with the pipe
        // flag clear 36 drops to 30.
        uint32_t model, expMode, requested, current, xdrMerge, pipe, depth, format;
    };
    constexpr Case kCases[] = {
        {0, 0, 24, 8, 0, 0, 30, 7},                                         // 10 bits, colour
        {0, 0, 8, 8, 0, 0, 10, 1},   {0, 2, 24, 8, 0, 0, 10, 1},            // mode 2 never takes the colour depth
        {2, 0, 24, 8, 0, 0, 24, 2},                                         // 8 bits
        {2, 0, 16, 8, 0, 0, 8, 0},   {0, 3, 24, 36, 1, kPipe12Bit, 36, 7},  // the camera merges: keep the larger
        {0, 3, 24, 36, 1, 0, 30, 7}, {0, 3, 8, 16, 1, kPipe12Bit, 16, 1},
    };
    for (const Case& k : kCases) {
        CameraFixture c;
        c.id.modelCode = k.model;
        c.file.bFwXdrMerge = k.xdrMerge;
        // S is the fixture's own settings here, not a separate struct as in the ratio tests.
        _CAMERA_SETTINGS& S = c.file.Settings;
        S.nExpMode = k.expMode;
        S.nPixDepth = k.current;
        S.nPipeFlags = k.pipe;
        SetXEDRPixelDepth(c.View(), S, k.requested);
        EXPECT_EQ(S.nPixDepth, k.depth) << "model " << k.model << ", requested " << k.requested;
        EXPECT_EQ(S.nImgFormat, k.format) << "model " << k.model << ", requested " << k.requested;
    }
}

TEST(XedrDepth, TwelveBitPipelineInModeTwoChangesNothing) {
    CameraFixture c;
    c.file.bFwPipe12 = 1;
    _CAMERA_SETTINGS& S = c.file.Settings;
    S.nExpMode = 2;
    S.nPipeFlags = kPipe12Bit;
    // Depth 16 and format 6 differ from the 10 and 1 that mode 2 would otherwise store for code 0,
    // so a write could not go unnoticed.
    S.nPixDepth = 16;
    S.nImgFormat = 6;
    SetXEDRPixelDepth(c.View(), S, 24);
    EXPECT_EQ(S.nPixDepth, 16u);
    EXPECT_EQ(S.nImgFormat, 6u);
    c.id.interfaceType = 4;  // the raw-file player sets the depth anyway
    SetXEDRPixelDepth(c.View(), S, 8);
    EXPECT_EQ(S.nPixDepth, 10u);
    EXPECT_EQ(S.nImgFormat, 1u);
}

TEST(InfoValues, SensorBits) {
    struct Case {
        const char* what;
        uint32_t model, subModel, firmware, newGen, interfaceType;
        // Goes into byte 9 of fwInfo. Model 2 has 8 bits in the tests above; with interface 3 and
        // the value 7 here it has 12.
        uint8_t variantByte;
        bool trmh, pipe12;
        uint32_t bits;
    };
    constexpr Case kCases[] = {
        {"flash-file player, variant 7", 2, 0, 0, 0, 3, 7, false, false, 12},
        {"TR mini", 37, 0, 0, 1, 1, 0, false, false, 12},
        {"TR mini 43 with TRMH", 43, 0, 0, 1, 1, 0, true, false, 10},
        {"J6", 21, 0, 0, 0, 1, 0, false, false, 12},
        {"12-bit pipeline", 28, 0, 0, 1, 1, 0, false, true, 12},
        {"code 1", 1, 0, 0, 0, 1, 0, false, false, 10},
        {"code 10 old generation", 10, 0, 0, 0, 1, 0, false, false, 8},
        {"code 10 new generation", 10, 0, 0, 1, 1, 0, false, false, 10},
        {"code 9 below firmware 67", 9, 0, 66, 0, 1, 0, false, false, 8},
        {"code 9 from firmware 67", 9, 0, 67, 0, 1, 0, false, false, 10},
        {"KF", 13, 0, 0, 0, 1, 0, false, false, 8},
        {"code 0", 0, 0, 0, 0, 1, 0, false, false, 10},
    };
    for (const Case& k : kCases) {
        CameraFixture c;
        c.id.modelCode = k.model;
        c.id.subModel = k.subModel;
        c.id.firmware = k.firmware;
        c.id.newGen = k.newGen;
        c.id.interfaceType = k.interfaceType;
        c.fwInfo[9] = k.variantByte;
        if (k.trmh) {
            c.SetProductCodeTrmh();
        }
        if (k.pipe12) {
            // The firmware byte and the settings flag are set together; this case covers the pair,
            // not either one alone.
            c.fwInfo[74] = 0x80;
            c.file.Settings.nPipeFlags = kPipe12Bit;
        }
        EXPECT_EQ(SensorBits(c.View()), k.bits) << k.what;
    }
}

TEST(InfoValues, PeriodQuantum) {
    struct Case {
        uint32_t model, firmware, sensorType;
        // Two rows differ in this byte alone: model 11, firmware 200, sensor type 7 gives 3 with
        // the byte at 0, and 0 with it at 4.
        uint8_t regByte16;
        uint32_t quantum;
    };
    constexpr Case kCases[] = {
        {46, 200, 11, 0, 0}, {11, 168, 0, 0, 1}, {28, 168, 11, 0, 0},
        {28, 178, 12, 0, 2},  // Z group above firmware 177
        {28, 178, 9, 0, 0},  {28, 170, 9, 0, 2}, {11, 171, 11, 0, 3},
        {11, 200, 7, 0, 3},  {11, 200, 7, 4, 0},  // low bits of sensor register byte 16 set
        {11, 200, 5, 0, 0},
    };
    for (const Case& k : kCases) {
        CameraFixture c;
        c.id.modelCode = k.model;
        c.id.firmware = k.firmware;
        c.id.sensorType = k.sensorType;
        c.sensorRegs[16] = k.regByte16;
        EXPECT_EQ(PeriodQuantum(c.View()), k.quantum) << "model " << k.model << ", firmware " << k.firmware;
    }
}

}  // namespace
