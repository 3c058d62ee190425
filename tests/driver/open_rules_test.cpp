// The rules by which a camera's constants are fixed while it opens: 1024-row
// and real-size modes, processing level, calibration layout, private
// parameters, the master clock, the shortest exposure and the PCI-X limit.
#include <gtest/gtest.h>

#include <string>

#include "camera/models/model_traits.h"
#include "driver/camera_object/open_rules.h"
#include "platform/byte_order.h"

namespace {

// Word 18 starts at byte 4 * 18 = 72 of the firmware block. It is stored little-endian, so the
// rules read back the number a table row names.
FirmwareInfo Fw(uint32_t word18 = 0) {
    FirmwareInfo fw;
    StoreLE32(&fw.m_abBlock[4 * 18], word18);
    return fw;
}

// Gives the traits nothing but the model and sub-model, so a table row that names no sub-model is
// tested as sub-model 0.
CameraTraits TraitsOf(uint32_t model, uint32_t subModel = 0) {
    return ResolveCameraTraits({.model = model, .subModel = subModel});
}

// Bit 20 of firmware word 18 turns the 1024 mode on. The application's disable choice turns it off
// for model 10 on interface 1 and for model 33, but interface 4 and model 18 keep the mode in
// spite of it.
TEST(OpenRules, SizeModesFromFirmwareCapabilitiesAndTheApplicationsChoices) {
    constexpr uint32_t kSuper1024 = 1u << 20;
    struct Case {
        uint32_t model, interfaceType, capabilities, fw18;
        int disable, calibration;
        uint32_t super1024, realSize;
    };
    // clang-format off
    const Case cases[] = {
        {10, 1, 0, kSuper1024, 0, 0, 1, 0},      {10, 1, 0, kSuper1024, 1, 0, 0, 0},
        {33, 0, 0, kSuper1024, 1, 0, 0, 0},      {10, 4, 0, kSuper1024, 1, 0, 1, 0},
        {18, 1, 0, kSuper1024, 1, 0, 1, 0},      {19, 1, 0, 0, 0, 0, 0, 0},
        {19, 1, 0x4000, kSuper1024, 0, 0, 0, 1}, {19, 1, 0x200, 0, 0, 1, 0, 1},
        {19, 1, 0, 0, 0, 1, 0, 1},               {19, 1, 0, 0, 0, 5, 0, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CameraIdentity id{.modelCode = c.model, .interfaceType = c.interfaceType, .capabilities = c.capabilities};
        // Real size comes from capability 0x4000 or from the calibration choice, whose value is
        // passed through: 1 gives 1 and 5 gives 5. In the 0x4000 row the firmware also offers the
        // 1024 mode, yet super1024 is 0.
        const SizeModes m = SizeModesAtOpen(TraitsOf(c.model), id, Fw(c.fw18), c.disable, c.calibration);
        EXPECT_EQ(m.super1024, c.super1024) << c.model << " interface " << c.interfaceType;
        EXPECT_EQ(m.realSize, c.realSize) << c.model << " interface " << c.interfaceType;
    }
}

// The level turns on exact firmware numbers. Model 19 goes from 0 to 1 between 163 and 164. Model
// 31 does not rise steadily: 197 gives 2, 201 and 207 give 1, and 208 gives 2 again, so a plain
// "at least" test would break it.
TEST(OpenRules, ProcessingLevelAndCalibrationLayout) {
    constexpr uint32_t kFormat2 = 1u << 25;
    struct Case {
        uint32_t model, firmware, sensorType, fw18;
        uint32_t level, format2;
    };
    // clang-format off
    const Case cases[] = {
        {19, 163, 8, 0, 0, 0},         {19, 164, 8, 0, 1, 0},        {19, 164, 8, kFormat2, 1, 1},
        {23, 200, 8, 0, 1, 0},         {9, 200, 5, kFormat2, 0, 0},  {37, 163, 12, 0, 0, 0},
        {37, 164, 12, 0, 1, 1},        {45, 170, 13, 0, 1, 1},       {46, 0, 12, 0, 1, 1},
        {47, 0, 11, 0, 1, 1},          {31, 197, 12, 0, 2, 0},       {31, 201, 12, 0, 1, 0},
        {31, 207, 12, 0, 1, 0},        {31, 208, 12, 0, 2, 0},       {30, 197, 11, 0, 2, 0},
        {27, 196, 13, 0, 1, 0},        {26, 197, 11, 0, 2, 0},       {18, 164, 5, 0, 1, 0},
        {12, 300, 4, kFormat2, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CameraIdentity id{.modelCode = c.model, .firmware = c.firmware, .sensorType = c.sensorType};
        EXPECT_EQ(ProcessingLevel(TraitsOf(c.model), id), c.level) << c.model << " fw " << c.firmware;
        // Bit 25 of word 18 selects the second layout on model 19 but is ignored on models 9 and
        // 12. Models 37, 45, 46 and 47 take that layout without the bit, and model 37 does so at
        // firmware 164 but not at 163.
        EXPECT_EQ(CalibrationFormat2(TraitsOf(c.model), id, Fw(c.fw18)), c.format2) << c.model << " fw " << c.firmware;
    }
}

// A stored word counts when its high half is 0x5555, and its low half is then the value:
// 0x5555000C gives 12. Any other high half in the table, such as 0x4444 or 0x0055, falls back to
// the default, which for word 0 depends on the model (3 for 31, 36 and 44, 0 for 19 and 42).
TEST(OpenRules, PrivateParametersTakeTheVendorsValueOnlyWithItsTag) {
    struct Case {
        uint32_t model, stored, n, value;
    };
    // clang-format off
    const Case cases[] = {
        {31, 0x55550007, 0, 7}, {31, 0x44440007, 0, 3}, {19, 0, 0, 0},          {36, 0, 0, 3},
        {44, 0, 0, 3},          {42, 0, 0, 0},          {19, 0, 1, 8},          {19, 0x5555000C, 1, 12},
        {19, 0, 2, 64},         {19, 0x55550020, 2, 32}, {19, 0x00550020, 2, 64},
    };
    // clang-format on
    for (const Case& c : cases) {
        VendorInfo vendor;
        // The words lie one after another from byte 464, so word 2 is at 472.
        StoreLE32(&vendor.bytes[464 + 4 * c.n], c.stored);
        EXPECT_EQ(PrivateParameterDefault(vendor, c.n, TraitsOf(c.model)), c.value) << c.model << " word " << c.n;
    }
}

struct ClockCase {
    const char* what;
    CameraIdentity id;
    // The clock is in units of 10 kHz, so 9000 means 90 MHz. The extra rows count together with
    // it: in the first row the clock is 0 and the 7 rows beside it are ignored.
    uint16_t vendorClock10kHz, vendorExtraRows;
    uint32_t fwWord7;
    uint16_t fwMhz;
    // The firmware clock is fwMhz * fwMul / fwDiv, as in 100 * 9 / 5 = 180 MHz. With a multiplier
    // of 0 it is not used, and the clock from before goes through the model's table instead.
    uint8_t fwMul, fwDiv;
    uint32_t variant;
    // What the clock holds before the call. It differs from the expected value wherever a row must
    // show that the clock was replaced.
    uint32_t clockBefore;
    uint32_t clockHz, extraRows;
};

// A vendor clock replaces the one held before, and for the new generation the result then goes
// through the model's table: model 10 turns 90 MHz into 104 MHz. A complete firmware clock or a
// recording's own clock skips the table, since 180 MHz on model 19 would otherwise become
// 128571428 Hz.
TEST(OpenRules, MasterClockFromVendorFirmwareAndTheModelsTable) {
    // clang-format off
    const ClockCase cases[] = {
        {"vendor clock 0 keeps the default", {.modelCode = 1}, 0, 7, 0, 0, 0, 0, 0, 77500000, 77500000, 1},
        {"vendor clock", {.modelCode = 1}, 9000, 3, 0, 0, 0, 0, 0, 77500000, 90000000, 3},
        {"vendor clock, then the table", {.modelCode = 10, .newGen = 1}, 9000, 3, 0, 0, 0, 0, 0, 0, 104000000, 3},
        {"vendor clock inside the table", {.modelCode = 19, .newGen = 1}, 9000, 0, 0, 0, 0, 0, 0, 0, 90000000, 0},
        {"firmware clock", {.modelCode = 19, .newGen = 1}, 9000, 0, 0, 100, 9, 5, 0, 0, 180000000, 0},
        {"firmware clock incomplete", {.modelCode = 19, .newGen = 1}, 0, 0, 0, 100, 0, 5, 0, 47000000, 45000000, 1},
        // A recording's block holds its clock in word 7, over the bytes a camera
        // gives its clock in; the multiplier and divider bytes do not count.
        {"recording's clock", {.modelCode = 19, .interfaceType = 4, .newGen = 1}, 0, 0, 123456789, 0, 9, 5, 0,
         50000000, 123456789, 1},
        {"recording without a clock", {.modelCode = 19, .interfaceType = 4, .newGen = 1}, 0, 0, 0, 0, 9, 5, 0,
         46000000, 45000000, 1},
        {"J5 recording rounded to 150 MHz", {.modelCode = 11, .interfaceType = 4, .newGen = 1}, 0, 0, 149500000, 0,
         0, 0, 1, 0, 150000000, 1},
        {"J5 recording rounded to 200 MHz", {.modelCode = 11, .interfaceType = 4, .newGen = 1}, 0, 0, 199999999, 0,
         0, 0, 1, 0, 200000000, 1},
        {"J5 recording outside the bands", {.modelCode = 11, .interfaceType = 4, .newGen = 1}, 0, 0, 149000000, 0, 0,
         0, 1, 0, 149000000, 1},
        {"J5 recording without the variant", {.modelCode = 11, .interfaceType = 4, .newGen = 1}, 0, 0, 149500000, 0,
         0, 0, 0, 0, 149500000, 1},
        {"PCI-X revision 7", {.modelCode = 46, .hwRevision = 7}, 0, 0, 0, 0, 0, 0, 0, 1, 133333333, 1},
        {"PCI-X", {.modelCode = 47, .hwRevision = 6}, 0, 0, 0, 0, 0, 0, 0, 1, 125000000, 1},
        {"old generation keeps its clock", {.modelCode = 19}, 0, 0, 0, 100, 9, 5, 0, 50000000, 50000000, 1},
    };
    // clang-format on
    for (const ClockCase& c : cases) {
        VendorInfo vendor;
        StoreLE16(&vendor.bytes[184], c.vendorClock10kHz);
        StoreLE16(&vendor.bytes[186], c.vendorExtraRows);
        FirmwareInfo fw;
        StoreLE32(&fw.m_abBlock[28], c.fwWord7);
        // Bytes 30 and 31 are also the high half of word 7. Storing a zero here would cut a
        // recording's clock of 123456789 down to its low half, 52501.
        if (c.fwMhz != 0) StoreLE16(&fw.m_abBlock[30], c.fwMhz);
        fw.m_abBlock[32] = c.fwMul;
        fw.m_abBlock[33] = c.fwDiv;
        // The extra rows start at 1, so an expected 1 means they were left alone, while 0 or 3
        // must have come from the vendor block.
        uint32_t clock = c.clockBefore, extraRows = 1;
        ClockAtOpen({.traits = TraitsOf(c.id.modelCode, c.id.subModel),
                     .id = c.id,
                     .fw = fw,
                     .vendor = vendor,
                     .sensorVariant = c.variant},
                    clock, extraRows);
        EXPECT_EQ(clock, c.clockHz) << c.what;
        EXPECT_EQ(extraRows, c.extraRows) << c.what;
    }
}

// Rows stand on both sides of a band's edge, and the edge itself belongs to the lower band: model
// 19 gives 90 MHz at 100000000 and 128571428 Hz one hertz higher. On model 9 the sub-model picks
// the bands, and its sub-model 4, like models 27, 11 and 21, returns the input unchanged.
TEST(OpenRules, NewGenerationClockTable) {
    struct Case {
        uint32_t model, subModel, f, clockHz;
    };
    // clang-format off
    const Case cases[] = {
        {19, 0, 100000001, 128571428}, {19, 0, 100000000, 90000000}, {23, 0, 89000001, 90000000},
        {25, 0, 89000000, 88000000},   {28, 0, 65000001, 88000000},  {32, 0, 65000000, 60000000},
        {33, 0, 55000001, 60000000},   {40, 0, 55000000, 50000000},  {18, 3, 47000001, 50000000},
        {19, 0, 47000000, 45000000},   {18, 2, 65000000, 50000000},  {18, 0, 65000001, 90000000},
        {9, 0, 1, 90000000},           {9, 3, 200000000, 90000000},  {9, 1, 150000000, 104000000},
        {9, 2, 150000001, 176470588},  {10, 0, 175000001, 185714286}, {22, 0, 175000000, 166666666},
        {24, 0, 162000001, 166666666}, {10, 0, 162000000, 157142857}, {10, 0, 135000001, 157142857},
        {10, 0, 135000000, 127272727}, {10, 0, 110000001, 127272727}, {10, 0, 110000000, 104000000},
        {20, 0, 100000000, 90000000},  {20, 0, 100000001, 200000000}, {9, 4, 12345, 12345},
        {27, 0, 12345, 12345},         {11, 0, 12345, 12345},        {21, 0, 12345, 12345},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(NewGenerationClock(TraitsOf(c.model, c.subModel), c.f), c.clockHz)
            << c.model << " sub " << c.subModel << " at " << c.f;
}

TEST(OpenRules, ShortestExposureIsOneNanosecondShortOutsideTheTextProtocolCameras) {
    struct Case {
        uint32_t model;
        uint16_t vendor100ns;
        uint32_t defaultSteps;
        uint32_t ns, steps;
    };
    // clang-format off
    const Case cases[] = {
        {19, 0, 1, 999, 90},  {12, 0, 1, 1000, 90}, {17, 0, 1, 1000, 90},
        {19, 25, 1, 2499, 225}, {19, 0, 200, 999, 200},
    };
    // clang-format on
    for (const Case& c : cases) {
        VendorInfo vendor;
        StoreLE16(&vendor.bytes[196], c.vendor100ns);
        // The steps go in as a lower bound. At 90 MHz and a divider of 1, 1000 ns are 90 steps,
        // but a default of 200 stays 200.
        uint32_t ns = 0, steps = c.defaultSteps;
        // The vendor word counts 100 ns: 25 gives 2500 ns, reported as 2499 on model 19, and 225
        // steps. A word of 0 falls back to 1000 ns, which models 12 and 17 report in full.
        MinimumExposureAtOpen(TraitsOf(c.model), vendor, 90000000, 1, ns, steps);
        EXPECT_EQ(ns, c.ns) << c.model;
        EXPECT_EQ(steps, c.steps) << c.model;
    }
}

// The limit starts at 1700 for model 46 and 420 for model 47. It doubles when the revision is 7,
// the register was read and it holds 0x30 or 0xB0. Revision 6 or a register of 0x20 leaves it
// single.
TEST(OpenRules, PciXSpeedLimit) {
    struct Case {
        uint32_t model, revision;
        // When false, the register value must not be used: 0x30 still gives 1700.
        bool read;
        uint32_t reg;
        uint32_t limit;
    };
    // clang-format off
    const Case cases[] = {
        {47, 7, false, 0, 420}, {46, 7, false, 0x30, 1700}, {46, 7, true, 0x30, 3400},
        {47, 7, true, 0xB0, 840}, {46, 6, true, 0x30, 1700}, {46, 7, true, 0x20, 1700},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(PcxSpeedLimit(TraitsOf(c.model), c.revision, c.read, c.reg), c.limit)
            << c.model << " " << std::hex << c.reg;
}

}  // namespace
