// Step programs: the conversions between the host program and the camera's
// blocks (pure, over a camera view), and ConfigureAcquisitionSteps against a
// fake port that keeps the blocks sent and answers with a scripted program.
#include "camera/step_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/roi_ratio.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/camera_object_fixture.h"

namespace {

constexpr uint32_t kClockHz = 100000000;  // one step of 10 ns
// Bit 9 changes two things in the cases below: the default program has five steps instead of one,
// and a step's frame count goes out without two extra frames. Bit 14 makes
// ConfigureAcquisitionSteps refuse the camera, even on a model that otherwise runs programs.
constexpr uint32_t kCapsBit9 = 0x200, kCapsBit14 = 0x4000;
// The expected heights depend on this value: where dark rows are added, 1000 goes out as 1008 and
// 480 as 488. A bit 9 camera's AE window also starts 8 rows lower, 252 becoming 260.
constexpr uint32_t kDarkRows = 8;

// The current settings hold the whole image as their ROI and firmware 170 lies above the 150 at
// which the old block form ends. Without bit 9 the capability word is 0, so a case gets the two
// extra frames unless it asks for the bit.
qvtest::CameraFixture Recorder(uint32_t model, uint32_t subModel = 0, bool bit9 = false, uint32_t maxWidth = 4096,
                               uint32_t maxHeight = 4096) {
    qvtest::CameraFixture f;
    f.id.modelCode = model;
    f.id.subModel = subModel;
    f.id.capabilities = bit9 ? kCapsBit9 : 0;
    f.id.firmware = 170;
    f.file.nMaxWidth = maxWidth;
    f.file.nMaxHeight = maxHeight;
    f.file.nClockHz = kClockHz;
    f.file.nClockDivider = 1;
    f.file.Settings.nRoiWidth = maxWidth;
    f.file.Settings.nRoiHeight = maxHeight;
    f.file.Settings.nImgZoom = 100;
    f.darkRows = kDarkRows;
    return f;
}

// A step as an application writes one.
_ACQSTEP Step(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // The value-initialised record leaves the flags, value bits and resolution fields at 0, so a
    // case sets just what it looks at. With 1 ms per frame, 500 ms are 500 frames; a camera
    // without bit 9 is sent 502.
    _ACQSTEP H{};
    H.nDiskAddrLo = 0x1000;
    H.nPeriodNs = 1000000;
    H.nExposureNs = 500000;
    H.nRoiX = x;
    H.nRoiY = y;
    H.nRoiWidth = w;
    H.nRoiHeight = h;
    H.nDurationMs = 500;
    H.nAeRoiX = 16;
    H.nAeRoiY = 8;
    H.nAeRoiWidth = 128;
    H.nAeRoiHeight = 64;
    return H;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    // The word is copied out rather than read through a pointer because a byte buffer gives no
    // guarantee of alignment for a 32-bit read. It is taken in host byte order, the same way the
    // scripted answers below are filled in.
    uint32_t w = 0;
    std::memcpy(&w, &bytes.at(at), 4);
    return w;
}

// ---- Layouts and the two camera forms ----------------------------------------

TEST(StepBlocks, FlagsOfTheCallBecomeTheBlocksRequestBits) {
    struct Row {
        uint32_t flag, bit;
    };
    // The mapping is not one shift. Flags 0x1 to 0x4 move up 16 bits, but 0x8 and 0x10 land on
    // bits 22 and 23, and 0x20 to 0x80 on bits 19 to 21. Replacing the mapping with flag << 16
    // would ask the camera for the wrong thing from 0x8 on.
    constexpr Row kRows[] = {{0x1, 0x10000},  {0x2, 0x20000},  {0x4, 0x40000},  {0x8, 0x400000},
                             {0x10, 0x800000}, {0x20, 0x80000}, {0x40, 0x100000}, {0x80, 0x200000}};
    uint32_t all = 0;
    for (const Row& row : kRows) {
        EXPECT_EQ(StepRequestBits(row.flag), row.bit) << std::hex << row.flag;
        all |= row.bit;
    }
    // The flags combine freely, and bits above 0x80 are dropped. Dropping them matters because
    // bits 8 to 15 of the block's flags word hold the step count.
    EXPECT_EQ(StepRequestBits(0xFF), all);
    EXPECT_EQ(StepRequestBits(0xFFFFFF00), 0u);
}

// Both forms start with an 8-byte head followed by 60 steps, of 80 bytes in the new form and 44 in
// the old. The old steps therefore end at 8 + 60 x 44 = 2648, while the block still runs to 4808
// bytes. The magic is rewritten to match the form, and the flags word passes through in both
// directions.
TEST(StepBlocks, OldFormKeepsTheFirst44BytesOfEachStep) {
    _PROGSTEPS_DATA block{};
    block.nMagic = kStepsMagic;
    // The count says 3, yet the loops below expect 60 steps to be carried over: the conversion
    // does not look at the count.
    block.nFlags = 0x20000 | (3 << 8);
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    // The pattern runs from 1 to 251 and never gives 0, so a byte that was cleared cannot pass for
    // one that was copied. Because 251 shares no factor with the step sizes 80 and 44, a step
    // copied from the wrong place shows up as well.
    for (size_t i = 8; i < sizeof block; ++i) bytes[i] = static_cast<uint8_t>(i % 251 + 1);
    _PROGSTEPS_DATA_V1 old;
    // The target is filled with 0xEE first, so the zeros expected in the tail must have been
    // written by the conversion and were not there by chance.
    std::memset(&old, 0xEE, sizeof old);
    NewStepsToOldSteps(&old, &block);
    const auto* o = reinterpret_cast<const uint8_t*>(&old);
    EXPECT_EQ(old.nMagic, 0x12340001u);
    EXPECT_EQ(old.nFlags, block.nFlags);
    for (size_t step = 0; step < 60; ++step)
        for (size_t b = 0; b < 44; ++b)
            ASSERT_EQ(o[8 + 44 * step + b], bytes[8 + 80 * step + b]) << step << ":" << b;
    for (size_t i = 2648; i < 4808; ++i) ASSERT_EQ(o[i], 0) << i;

    _PROGSTEPS_DATA back;
    std::memset(&back, 0xEE, sizeof back);
    OldStepsToNewSteps(&back, &old);
    const auto* n = reinterpret_cast<const uint8_t*>(&back);
    EXPECT_EQ(back.nMagic, 0x12340002u);
    EXPECT_EQ(back.nFlags, block.nFlags);
    for (size_t step = 0; step < 60; ++step) {
        for (size_t b = 0; b < 44; ++b) ASSERT_EQ(n[8 + 80 * step + b], bytes[8 + 80 * step + b]);
        // The 36 bytes that the old form cannot carry must read as 0. Decoding looks at fields in
        // that range, such as the application's own ROI, and would otherwise take leftovers for
        // values.
        for (size_t b = 44; b < 80; ++b) ASSERT_EQ(n[8 + 80 * step + b], 0) << step << ":" << b;
    }
}

// ---- Default programs ----------------------------------------------------------

TEST(StepDefaults, FiveStepsWithCapabilityBit9) {
    // The image is 1016 x 1016 on a 1024 x 1024 sensor, 8 columns and 8 rows less. The 512 x 512
    // AE window is centred in height, (1016 - 512) / 2 = 252; in width it starts at 224, the
    // multiple of 32 just below 252.
    const auto f = Recorder(28, 0, true, 1024, 1024);
    const _ACQSTEP_CFG p = DefaultStepProgram(f.View());
    ASSERT_EQ(p.nSteps, 5u);
    constexpr uint32_t kPeriod[] = {1000000, 16666666, 2500000, 16666666, 33333333};
    constexpr uint32_t kDuration[] = {5500, 65000, 6000, 360000, 400000};
    constexpr uint32_t kFlag0[] = {1, 0, 1, 0, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        const _ACQSTEP& s = p.aSteps[i];
        EXPECT_EQ(s.nPeriodNs, kPeriod[i]) << i;
        EXPECT_EQ(s.nExposureNs, 500000u);
        EXPECT_EQ(s.nDurationMs, kDuration[i]);
        EXPECT_EQ(s.bFlagBit2, kFlag0[i]);
        EXPECT_EQ(s.nValueBits24, 1u);
        EXPECT_EQ(s.bFlagBit1, 1u);
        EXPECT_EQ(s.nValueBits8, 80u);
        EXPECT_EQ(s.nRoiX, 0u);
        EXPECT_EQ(s.nRoiY, 0u);
        EXPECT_EQ(s.nRoiWidth, 1016u);
        EXPECT_EQ(s.nRoiHeight, 1016u);
        EXPECT_EQ(s.nAeRoiX, 224u);
        EXPECT_EQ(s.nAeRoiY, 252u);
        EXPECT_EQ(s.nAeRoiWidth, 512u);
        EXPECT_EQ(s.nAeRoiHeight, 512u);
        // An OR of several words is 0 only when each of them is 0, so this one comparison covers
        // the whole group of fields that a default step leaves unset.
        EXPECT_EQ(s.nDiskAddrLo | s.nDiskAddrHi | s.nValueBits16 | s.nCameraWord | s.nFrameSize | s.nResIndex |
                      s.nSizeSelector | s.nPosX | s.nPosY | s.bRoiGiven,
                  0u);
    }
    const _ACQSTEP zero{};
    for (uint32_t i = 5; i < 60; ++i) EXPECT_EQ(std::memcmp(&p.aSteps[i], &zero, sizeof zero), 0) << i;
}

TEST(StepDefaults, OneStepOverTheWholeImageOtherwise) {
    // Without bit 9 the ROI and the AE window both cover the full 1920 x 1280, with nothing taken
    // off for columns or dark rows. Flag bit 1, which is set in the five-step program, is clear
    // here.
    const auto f = Recorder(31, 0, false, 1920, 1280);
    const _ACQSTEP_CFG p = DefaultStepProgram(f.View());
    ASSERT_EQ(p.nSteps, 1u);
    const _ACQSTEP& s = p.aSteps[0];
    EXPECT_EQ(s.nPeriodNs, 1000000u);
    EXPECT_EQ(s.nExposureNs, 500000u);
    EXPECT_EQ(s.nDurationMs, 500u);
    EXPECT_EQ(s.bFlagBit2, 0u);
    EXPECT_EQ(s.nValueBits24, 1u);
    EXPECT_EQ(s.bFlagBit1, 0u);
    EXPECT_EQ(s.nValueBits8, 80u);
    EXPECT_EQ(s.nRoiX, 0u);
    EXPECT_EQ(s.nRoiY, 0u);
    EXPECT_EQ(s.nRoiWidth, 1920u);
    EXPECT_EQ(s.nRoiHeight, 1280u);
    EXPECT_EQ(s.nAeRoiX, 0u);
    EXPECT_EQ(s.nAeRoiY, 0u);
    EXPECT_EQ(s.nAeRoiWidth, 1920u);
    EXPECT_EQ(s.nAeRoiHeight, 1280u);
    const _ACQSTEP zero{};
    EXPECT_EQ(std::memcmp(&p.aSteps[1], &zero, sizeof zero), 0);
}

// ---- Encoding --------------------------------------------------------------------

TEST(StepEncoding, FrameCountIsTheEvenCountOfTheDurationPlusTwoWithoutBit9) {
    struct Row {
        bool bit9;
        uint32_t durationMs, periodNs, frames;
    };
    // The duration over the period gives the frames, which are rounded, taken up to an even count,
    // and then raised by 2 without bit 9. So 1001 ms at 1 ms is 1001, then 1002, then 1004. A
    // duration of 0 still sends 2 frames on such a camera.
    constexpr Row kRows[] = {
        {true, 5500, 1000000, 5500}, {false, 5500, 1000000, 5502}, {true, 1001, 1000000, 1002},
        {false, 1001, 1000000, 1004}, {true, 0, 1000000, 0},       {false, 0, 1000000, 2},
        // 1 ms at 3 ms per frame: 0.33 frames rounds to 0, taken up to an even 0.
        {true, 1, 3000000, 0},
    };
    for (const Row& row : kRows) {
        const auto f = Recorder(28, 0, row.bit9, 1024, 1024);
        _ACQSTEP H = Step(0, 0, 512, 512);
        H.nDurationMs = row.durationMs;
        H.nPeriodNs = row.periodNs;
        _PROGSTEPS_STEP C{};
        ASSERT_TRUE(EncodeStep(f.View(), H, C));
        EXPECT_EQ(C.nFrames, row.frames) << row.durationMs << " ms, bit 9 " << row.bit9;
    }
}

TEST(StepEncoding, APeriodOf0IsRefused) {
    const auto f = Recorder(28);
    _ACQSTEP H = Step(0, 0, 512, 512);
    // The frame count is the duration over the period, so a period of 0 has no answer. EncodeStep
    // reports this by returning false, which ConfigureAcquisitionSteps turns into
    // QV_ERR_BAD_PARAMETER before anything is sent.
    H.nPeriodNs = 0;
    _PROGSTEPS_STEP C{};
    EXPECT_FALSE(EncodeStep(f.View(), H, C));
}

TEST(StepEncoding, TimesAndAddressInTheCamerasUnits) {
    const auto f = Recorder(31);
    _ACQSTEP H = Step(0, 0, 640, 480);
    // The low word is chosen to overflow: 0xFFFFF000 + 0x5000000 leaves 0x04FFF000 and carries 1,
    // so the high word goes from 1 to 2. Adding the offset to the low word alone would place the
    // recording 4 GB too early.
    H.nDiskAddrLo = 0xFFFFF000;
    H.nDiskAddrHi = 1;
    _PROGSTEPS_STEP C{};
    ASSERT_TRUE(EncodeStep(f.View(), H, C));
    EXPECT_EQ(C.nPeriodSteps, 100000u);  // 1,000,000 ns at 10 ns a step
    EXPECT_EQ(C.nExposureSteps, 50000u);
    // The device address is 0x5000000 further on.
    EXPECT_EQ(C.nDiskAddrLo, 0x04FFF000u);
    EXPECT_EQ(C.nDiskAddrHi, 2u);
    EXPECT_EQ(C.nAppRoiXY, 0u);
    // Pairs are packed with the first value in the upper 16 bits and the second in the lower. The
    // application's ROI travels beside the sensor window so that it can be read back exactly on
    // models whose ratio would not return the same numbers.
    EXPECT_EQ(C.nAppRoiWH, 640u << 16 | 480u);
    EXPECT_EQ(C.nCameraWord, 0u);
}

TEST(StepEncoding, FlagsAndValuesGoToTheirBitsCutToTheirWidth) {
    const auto f = Recorder(38);
    _ACQSTEP H = Step(0, 0, 640, 480);
    // Each value is wider than its field, so the expected word shows the cut: 0x1AB leaves 0xAB in
    // bits 8 to 15, 0x1CD leaves 0xCD in bits 16 to 23, and 0xF leaves 7 in bits 24 to 26. The two
    // flags make the final 6. Without the cut, a value would spill into its neighbour.
    H.nValueBits8 = 0x1AB;
    H.nValueBits16 = 0x1CD;
    H.nValueBits24 = 0xF;
    H.bFlagBit1 = 1;
    H.bFlagBit2 = 1;
    _PROGSTEPS_STEP C{};
    ASSERT_TRUE(EncodeStep(f.View(), H, C));
    EXPECT_EQ(C.nFlags, 0x07CDAB06u);
    // C still holds the word from the first encoding, so the 0 expected next proves that the flags
    // word is written afresh and not ORed into what was there.
    H.bFlagBit1 = H.bFlagBit2 = 0;
    H.nValueBits8 = H.nValueBits16 = H.nValueBits24 = 0;
    ASSERT_TRUE(EncodeStep(f.View(), H, C));
    EXPECT_EQ(C.nFlags, 0u);
}

TEST(StepEncoding, Bit9CamerasAddColumnsAndDarkRows) {
    const auto f = Recorder(28, 0, true, 1024, 1024);
    struct Row {
        uint32_t width, sentWidth;
    };
    // A width of 992 gains 32 columns and becomes 1024, but the maximum width of 1024 gains only 8
    // and becomes 1032. Reading back must undo a different amount for each, which is why both are
    // sent through the round trip below.
    for (const Row row : {Row{992, 1024}, Row{1024, 1032}}) {
        _ACQSTEP H = Step(0, 0, row.width, 1000);
        H.nAeRoiX = 224;
        H.nAeRoiY = 252;
        H.nAeRoiWidth = row.width;
        H.nAeRoiHeight = 512;
        _PROGSTEPS_STEP C{};
        ASSERT_TRUE(EncodeStep(f.View(), H, C));
        EXPECT_EQ(C.nRoiWH, row.sentWidth << 16 | 1008u) << row.width;
        EXPECT_EQ(C.nAeXY, 224u << 16 | 260u);
        // The window's width gains 8 columns only at the maximum width.
        EXPECT_EQ(C.nAeWH, (row.width == 1024 ? 1032u : row.width) << 16 | 512u);
        // The application's AE window is not carried for these cameras. Decoding therefore has to
        // reverse the sensor window itself: row 260 less 8 dark rows is 252 again, and a width of
        // 1032 returns to 1024.
        EXPECT_EQ(C.nAppAeXY | C.nAppAeWH, 0u);

        _PROGSTEPS_DATA block{};
        block.nFlags = 1 << 8;
        block.aSteps[0] = C;
        _ACQSTEP_CFG back{};
        DecodeSteps(f.View(), block, back);
        EXPECT_EQ(back.aSteps[0].nRoiWidth, row.width);
        EXPECT_EQ(back.aSteps[0].nRoiHeight, 1000u);
        EXPECT_EQ(back.aSteps[0].nAeRoiY, 252u);
        EXPECT_EQ(back.aSteps[0].nAeRoiWidth, row.width);
    }
}

TEST(StepEncoding, TheAeWindowFollowsTheStepsRoiNotTheCurrentSettings) {
    auto f = Recorder(31, 0, false, 1920, 1280);
    const _ACQSTEP H = Step(320, 256, 640, 480);
    _PROGSTEPS_STEP first{}, second{};
    ASSERT_TRUE(EncodeStep(f.View(), H, first));
    f.file.Settings.nRoiX = 0;
    f.file.Settings.nRoiY = 0;
    f.file.Settings.nRoiWidth = 1920;
    f.file.Settings.nRoiHeight = 1280;
    ASSERT_TRUE(EncodeStep(f.View(), H, second));
    EXPECT_EQ(first.nAeXY, second.nAeXY);
    EXPECT_EQ(first.nAeWH, second.nAeWH);
    // Two empty windows would also compare equal, so the window must be shown to hold something
    // for the comparisons above to mean anything.
    EXPECT_NE(first.nAeWH, 0u);
    // The application's window is kept exactly as written, next to the converted one, so that
    // reading back does not depend on reversing the ratio.
    EXPECT_EQ(first.nAppAeXY, 16u << 16 | 8u);
    EXPECT_EQ(first.nAppAeWH, 128u << 16 | 64u);
}

TEST(StepEncoding, ResolutionWordsOnlyWhereTheModelTakesThem) {
    struct Row {
        uint32_t model, subModel, resIndex, selector, given, posX, posY, word52, word56;
    };
    // Model 32 packs three fields into the first word: the index in the low byte, the selector
    // from bit 8 and the given flag at bit 16. Index 1 and selector 2 make 0x201, or 0x10201 with
    // the flag. Its positions 3 and 4 form the pair 0x30004. The other models get the bare index
    // or 0.
    constexpr Row kRows[] = {
        {29, 0, 1, 0, 0, 0, 0, 1, 0},   // P5: the index
        {29, 1, 1, 0, 0, 0, 0, 1, 0},   // Z5
        {30, 0, 1, 0, 0, 0, 0, 1, 0},   // J10 with windows by index
        {30, 5, 3, 0, 0, 0, 0, 3, 0},   // J10 without
        {36, 0, 3, 0, 0, 0, 0, 3, 0},
        {27, 0, 3, 0, 0, 0, 0, 0, 0},   // the others: not set
        {31, 0, 3, 0, 0, 0, 0, 0, 0},
        {40, 0, 3, 0, 0, 0, 0, 0, 0},
        {32, 0, 1, 2, 0, 3, 4, 0x201, 0x30004},
        {32, 0, 1, 2, 1, 3, 4, 0x10201, 0x30004},
    };
    for (const Row& row : kRows) {
        const auto f = Recorder(row.model, row.subModel);
        _ACQSTEP H = Step(0, 0, 640, 480);
        H.nResIndex = row.resIndex;
        H.nSizeSelector = row.selector;
        H.bRoiGiven = row.given;
        H.nPosX = row.posX;
        H.nPosY = row.posY;
        _PROGSTEPS_STEP C{};
        ASSERT_TRUE(EncodeStep(f.View(), H, C));
        EXPECT_EQ(C.nResIndex, row.word52) << row.model << "/" << row.subModel;
        EXPECT_EQ(C.nPositions, row.word56) << row.model;
    }
}

TEST(StepEncoding, SensorWindowRulesOfTheSimpleModels) {
    // 28 and 33: a width of 1016 is the sensor's 1024; 38, 39, 43 unchanged;
    // 30 above sub-model 4 and 36 gain the dark rows.
    struct Row {
        uint32_t model, subModel, width, height, sentWidth, sentHeight;
    };
    // The rule for 28 and 33 applies to the exact width 1016: a width of 1000 goes out unchanged.
    // Model 28 has no bit 9 here, so it gains no dark rows and its height of 1016 stays.
    constexpr Row kRows[] = {
        {28, 0, 1016, 1016, 1024, 1016}, {33, 0, 1016, 512, 1024, 512}, {28, 0, 1000, 512, 1000, 512},
        {38, 0, 1016, 700, 1016, 700},   {43, 0, 640, 480, 640, 480},   {30, 5, 640, 480, 640, 488},
        {36, 0, 640, 480, 640, 488},
    };
    for (const Row& row : kRows) {
        const auto f = Recorder(row.model, row.subModel);
        _PROGSTEPS_STEP C{};
        ASSERT_TRUE(EncodeStep(f.View(), Step(32, 16, row.width, row.height), C));
        EXPECT_EQ(C.nRoiXY, 32u << 16 | 16u) << row.model;
        EXPECT_EQ(C.nRoiWH, row.sentWidth << 16 | row.sentHeight) << row.model;
    }
    // 40: the J3S ratio, then the dark rows.
    const auto j3s = Recorder(40);
    uint32_t rx = 0, ry = 0, rw = 0, rh = 0;
    // The expected size comes from the ratio function itself, so this checks how the steps are put
    // together and not the ratio. The 8 dark rows are added after the conversion; added before it,
    // they would be scaled along with the image.
    J3SResizedToRealROI(0, 0, 1280, 1024, rx, ry, rw, rh);
    _PROGSTEPS_STEP C{};
    ASSERT_TRUE(EncodeStep(j3s.View(), Step(0, 0, 1280, 1024), C));
    EXPECT_EQ(C.nRoiWH, rw << 16 | (rh + kDarkRows));
}

// ---- Decoding --------------------------------------------------------------------

TEST(StepDecoding, CountsAbove60ReadAs60) {
    const auto f = Recorder(31);
    _PROGSTEPS_DATA block{};
    // The count is an 8-bit field and can hold up to 255, while the block and the program each
    // have room for 60 steps. Without the cap, decoding would read and write past both arrays.
    block.nFlags = 200 << 8;
    _ACQSTEP_CFG program{};
    DecodeSteps(f.View(), block, program);
    EXPECT_EQ(program.nSteps, 60u);
    // The request bit at 0x10000 lies directly above the count field and must not be read as part
    // of it.
    block.nFlags = 0x10000;  // count 0
    DecodeSteps(f.View(), block, program);
    EXPECT_EQ(program.nSteps, 0u);
}

TEST(StepDecoding, DurationOfFewerThanTwoFramesIs0) {
    const auto f = Recorder(31);
    struct Row {
        uint32_t frames, durationMs;
    };
    // Decoding takes off the two extra frames before multiplying by the period: 502 frames give
    // 500 ms and 3 give 1 ms. For 0 or 1 frame the unsigned subtraction would wrap to a huge
    // duration, so these counts give 0.
    for (const Row row : {Row{0, 0}, Row{1, 0}, Row{2, 0}, Row{3, 1}, Row{502, 500}}) {
        _PROGSTEPS_DATA block{};
        block.nFlags = 1 << 8;
        block.aSteps[0].nPeriodSteps = 100000;  // 1 ms
        block.aSteps[0].nFrames = row.frames;
        _ACQSTEP_CFG program{};
        DecodeSteps(f.View(), block, program);
        EXPECT_EQ(program.aSteps[0].nDurationMs, row.durationMs) << row.frames << " frames";
    }
}

TEST(StepDecoding, FlagsComeBackFromTheirBits) {
    const auto f = Recorder(31);
    _PROGSTEPS_DATA block{};
    block.nFlags = 2 << 8;
    block.aSteps[0].nFlags = 0x07CDAB06 | 0x1 | 0x8;  // bits 0 and 3 mean nothing to the host
    // The camera's own word reaches the host unchanged, although encoding leaves it at 0.
    block.aSteps[0].nCameraWord = 0xCAFE;
    block.aSteps[1].nFlags = 0x4;  // bit 1 clear
    _ACQSTEP_CFG program{};
    // The flag is set beforehand to show that decoding clears it when the bit is clear. Setting
    // flags without ever clearing them would leave the caller's old value in a program read back
    // from the camera.
    program.aSteps[1].bFlagBit1 = 1;
    DecodeSteps(f.View(), block, program);
    const _ACQSTEP& s = program.aSteps[0];
    EXPECT_EQ(s.nValueBits8, 0xABu);
    EXPECT_EQ(s.nValueBits16, 0xCDu);
    EXPECT_EQ(s.nValueBits24, 7u);
    EXPECT_EQ(s.bFlagBit1, 1u);
    EXPECT_EQ(s.bFlagBit2, 1u);
    EXPECT_EQ(s.nCameraWord, 0xCAFEu);
    EXPECT_EQ(program.aSteps[1].bFlagBit1, 0u);
    EXPECT_EQ(program.aSteps[1].bFlagBit2, 1u);
}

TEST(StepDecoding, FrameSizeOfTheSensorWindowIn10BitSamples) {
    const auto f = Recorder(28, 0, true, 1024, 1024);
    _PROGSTEPS_DATA block{};
    block.nFlags = 1 << 8;
    // The frame size is computed from the window as sent, 1024 x 1008, and not from the ROI handed
    // back, which for this width is 992 x 1000. A size taken from the smaller ROI would fall short
    // of what the sensor delivers.
    block.aSteps[0].nRoiWH = 1024u << 16 | 1008u;
    _ACQSTEP_CFG program{};
    DecodeSteps(f.View(), block, program);
    // ((1024 x 10 + 320) x 1008 + 7) >> 3
    EXPECT_EQ(program.aSteps[0].nFrameSize, 1330560u);
}

// Every model row: what an application sends comes back as it sent it.
TEST(StepDecoding, EncodeThenDecodeForEveryModelRow) {
    struct Row {
        uint32_t model, subModel, width, height, backWidth;
    };
    // Model 28 is the exception: its 1016 goes out as 1024, and 1024 is what comes back. Model 33
    // shares that rule but is given 512, which it leaves alone. Model 32 is not listed because its
    // ROI depends on the resolution words; it has its own case below.
    constexpr Row kRows[] = {
        {27, 0, 1280, 720, 1280}, {28, 0, 1016, 1016, 1024}, {29, 0, 1280, 720, 1280}, {29, 1, 1280, 720, 1280},
        {30, 0, 1280, 720, 1280}, {30, 5, 1280, 720, 1280},  {31, 0, 1280, 720, 1280}, {33, 0, 512, 512, 512},
        {34, 0, 1280, 720, 1280}, {35, 0, 1280, 720, 1280},  {36, 0, 1280, 720, 1280}, {37, 0, 1280, 720, 1280},
        {38, 0, 1280, 720, 1280}, {39, 0, 1280, 720, 1280},  {40, 0, 1280, 720, 1280}, {41, 0, 1280, 720, 1280},
        {42, 0, 1280, 720, 1280}, {43, 0, 1280, 720, 1280},  {44, 0, 1280, 720, 1280}, {45, 0, 1280, 720, 1280},
    };
    for (const Row& row : kRows) {
        const auto f = Recorder(row.model, row.subModel);
        _ACQSTEP H = Step(64, 32, row.width, row.height);
        H.nValueBits8 = 80;
        H.nValueBits24 = 1;
        H.bFlagBit2 = 1;
        _PROGSTEPS_DATA block{};
        block.nMagic = kStepsMagic;
        block.nFlags = 1 << 8;
        ASSERT_TRUE(EncodeStep(f.View(), H, block.aSteps[0]));
        _ACQSTEP_CFG back{};
        DecodeSteps(f.View(), block, back);
        ASSERT_EQ(back.nSteps, 1u);
        const _ACQSTEP& b = back.aSteps[0];
        const std::string at = std::to_string(row.model) + "/" + std::to_string(row.subModel);
        EXPECT_EQ(b.nRoiX, 64u) << at;
        EXPECT_EQ(b.nRoiY, 32u) << at;
        EXPECT_EQ(b.nRoiWidth, row.backWidth) << at;
        EXPECT_EQ(b.nRoiHeight, row.height) << at;
        EXPECT_EQ(b.nAeRoiX, 16u) << at;
        EXPECT_EQ(b.nAeRoiY, 8u) << at;
        EXPECT_EQ(b.nAeRoiWidth, 128u) << at;
        EXPECT_EQ(b.nAeRoiHeight, 64u) << at;
        EXPECT_EQ(b.nPeriodNs, 1000000u) << at;
        EXPECT_EQ(b.nExposureNs, 500000u) << at;
        // What encoding adds has to come off again: 502 frames less 2 give back 500 ms, and device
        // address 0x5001000 less 0x5000000 gives back 0x1000. Changing one direction without the
        // other breaks these lines for the models in the table.
        EXPECT_EQ(b.nDurationMs, 500u) << at;
        EXPECT_EQ(b.nDiskAddrLo, 0x1000u) << at;
        EXPECT_EQ(b.nDiskAddrHi, 0u) << at;
        EXPECT_EQ(b.nValueBits8, 80u) << at;
        EXPECT_EQ(b.nValueBits24, 1u) << at;
        EXPECT_EQ(b.bFlagBit2, 1u) << at;
        EXPECT_EQ(b.bFlagBit1, 0u) << at;
    }
}

TEST(StepDecoding, J8WordsComeBack) {
    const auto f = Recorder(32);
    for (const uint32_t given : {0u, 1u}) {
        _ACQSTEP H = Step(0, 0, 1280, 960);
        H.nResIndex = 1;
        H.nSizeSelector = 2;
        // The index, selector and given flag share one word, 0x201 or 0x10201, so decoding has to
        // mask each field. An unmasked index would read as 0x201 instead of 1.
        H.bRoiGiven = given;
        H.nPosX = 3;
        H.nPosY = 4;
        _PROGSTEPS_DATA block{};
        block.nFlags = 1 << 8;
        ASSERT_TRUE(EncodeStep(f.View(), H, block.aSteps[0]));
        _ACQSTEP_CFG back{};
        DecodeSteps(f.View(), block, back);
        const _ACQSTEP& b = back.aSteps[0];
        EXPECT_EQ(b.nResIndex, 1u);
        EXPECT_EQ(b.nSizeSelector, 2u);
        EXPECT_EQ(b.bRoiGiven, given);
        EXPECT_EQ(b.nPosX, 3u);
        EXPECT_EQ(b.nPosY, 4u);
        // Output class 1 is 1280 x 960 wide either way.
        EXPECT_EQ(b.nRoiWidth, 1280u) << given;
        EXPECT_EQ(b.nRoiHeight, 960u) << given;
    }
}

// The old form carries neither the application's ROI nor its window.
TEST(StepDecoding, OldFormReadBackFollowsTheRowsWithoutTheApplicationValues) {
    // Sends a step through the path of an older camera: encoded, cut to the old form, widened
    // again and decoded. The encoded step is handed out through sent before the cut, so the cases
    // can work out their expected values from the sensor windows. EXPECT is used because a fatal
    // ASSERT cannot stand in a function that returns a value.
    const auto readBack = [](const qvtest::CameraFixture& f, const _ACQSTEP& H, _PROGSTEPS_STEP& sent) {
        _PROGSTEPS_DATA block{};
        block.nMagic = kStepsMagic;
        block.nFlags = 1 << 8;
        EXPECT_TRUE(EncodeStep(f.View(), H, block.aSteps[0]));
        sent = block.aSteps[0];
        _PROGSTEPS_DATA_V1 old{};
        NewStepsToOldSteps(&old, &block);
        _PROGSTEPS_DATA camera{};
        OldStepsToNewSteps(&camera, &old);
        _ACQSTEP_CFG back{};
        DecodeSteps(f.View(), camera, back);
        return back.aSteps[0];
    };
    _PROGSTEPS_STEP sent{};
    // Model 40 takes the application ROI even when it is 0 x 0.
    const _ACQSTEP j3s = readBack(Recorder(40), Step(64, 32, 1280, 720), sent);
    EXPECT_EQ(j3s.nRoiX, 0u);
    EXPECT_EQ(j3s.nRoiY, 0u);
    EXPECT_EQ(j3s.nRoiWidth, 0u);
    EXPECT_EQ(j3s.nRoiHeight, 0u);
    // Model 38 reads the sensor window, and the window in sensor coordinates.
    const _ACQSTEP plain = readBack(Recorder(38), Step(64, 32, 1280, 720), sent);
    EXPECT_EQ(plain.nRoiWidth, 1280u);
    EXPECT_EQ(plain.nAeRoiX, PairFirst(sent.nAeXY));
    EXPECT_EQ(plain.nAeRoiY, PairSecond(sent.nAeXY));
    EXPECT_EQ(plain.nAeRoiWidth, PairFirst(sent.nAeWH));
    EXPECT_EQ(plain.nAeRoiHeight, PairSecond(sent.nAeWH));
    // Model 31 converts the sensor window back by its ratio.
    const _ACQSTEP z7 = readBack(Recorder(31), Step(64, 32, 1280, 720), sent);
    uint32_t x = 0, y = 0, w = 0, h = 0;
    Z7RealToResizedROI(PairFirst(sent.nRoiXY), PairSecond(sent.nRoiXY), PairFirst(sent.nRoiWH),
                       PairSecond(sent.nRoiWH), 0, 0, x, y, w, h);
    EXPECT_EQ(z7.nRoiWidth, w);
    EXPECT_EQ(z7.nRoiHeight, h);
    // For model 31 the fallback converts the ROI alone; the AE window is returned in sensor
    // coordinates as it was sent.
    EXPECT_EQ(z7.nAeRoiWidth, PairFirst(sent.nAeWH));
    // Model 29 with a sub-model converts the window from the sensor's coordinates.
    const _ACQSTEP z5 = readBack(Recorder(29, 1), Step(64, 32, 1280, 720), sent);
    // This conversion needs the ROI size already read back, so the AE window can be right only if
    // the ROI was decoded first.
    Z5RealToResizedAutoROI(PairFirst(sent.nAeXY), PairSecond(sent.nAeXY), PairFirst(sent.nAeWH),
                           PairSecond(sent.nAeWH), z5.nRoiWidth, z5.nRoiHeight, x, y, w, h);
    EXPECT_EQ(z5.nAeRoiX, x);
    EXPECT_EQ(z5.nAeRoiY, y);
    EXPECT_EQ(z5.nAeRoiWidth, w);
    EXPECT_EQ(z5.nAeRoiHeight, h);
    // The window must differ from the one sent; otherwise a decoder that merely passed the sensor
    // window through could go unnoticed.
    EXPECT_NE(z5.nAeRoiWidth, PairFirst(sent.nAeWH));
}

// ---- ConfigureAcquisitionSteps ------------------------------------------------------

class StepProgramCamera : public ::testing::Test {
protected:
    // The default argument lets the test framework construct the fixture, which it does without
    // arguments. Resolve comes last, after the identity and file fields are set, and the cases
    // that change the model or firmware call it again. The capability word is changed without it.
    explicit StepProgramCamera(uint32_t model = 31) : camera(model, 1920, 1280) {
        camera.cam.m_Id.m_nFirmware = 170;
        camera.File().nClockHz = kClockHz;
        camera.File().nClockDivider = 1;
        camera.Resolve();
    }
    void Firmware(uint32_t firmware) {
        camera.cam.m_Id.m_nFirmware = firmware;
        camera.Resolve();
    }
    static _ACQSTEP_CFG Program(uint32_t steps) {
        _ACQSTEP_CFG p{};
        p.nSteps = steps;
        // The loop stops at 60 even when a larger count is asked for, so the record can carry a
        // bad count without its array being overrun.
        for (uint32_t i = 0; i < steps && i < 60; ++i) p.aSteps[i] = Step(0, 0, 640, 480);
        return p;
    }
    qvtest::CameraObjectFixture camera;
};

TEST_F(StepProgramCamera, OnlyRecorderCamerasRunPrograms) {
    _ACQSTEP_CFG p = Program(1);
    // Bit 14 alone is enough for a refusal, since the model is still 31 here. The second refusal
    // has the capabilities cleared, so there it is model 20 that decides.
    camera.cam.m_Id.m_nCapabilities = kCapsBit14;
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_NOT_SUPPORTED);
    camera.cam.m_Id.m_nCapabilities = 0;
    camera.cam.m_Id.m_nModelCode = 20;
    camera.Resolve();
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(camera.fake.stepBlocks.empty());
    camera.cam.m_Id.m_nModelCode = 31;
    camera.Resolve();
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, nullptr), QV_ERR_BAD_PARAMETER);
    // A null program is refused with flags 0 as well, because that call writes the default program
    // into the caller's record.
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0, nullptr), QV_ERR_BAD_PARAMETER);
    EXPECT_TRUE(camera.fake.stepBlocks.empty());
}

TEST_F(StepProgramCamera, Flags0GiveTheDefaultProgramWithoutAnExchange) {
    // Starting from seven filled steps shows that the default replaces the whole record: step 1
    // had a period of 1000000 and must read 0 afterwards. The program is made in the host, so
    // neither the port nor its lock is touched.
    _ACQSTEP_CFG p = Program(7);
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0, &p), QV_ERR_NONE);
    EXPECT_EQ(p.nSteps, 1u);
    EXPECT_EQ(p.aSteps[0].nRoiWidth, 1920u);
    EXPECT_EQ(p.aSteps[0].nRoiHeight, 1280u);
    EXPECT_EQ(p.aSteps[1].nPeriodNs, 0u) << "the whole record is the default";
    camera.cam.m_Id.m_nCapabilities = kCapsBit9;
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0, &p), QV_ERR_NONE);
    EXPECT_EQ(p.nSteps, 5u);
    EXPECT_EQ(p.aSteps[4].nDurationMs, 400000u);
    EXPECT_TRUE(camera.fake.stepBlocks.empty());
    EXPECT_EQ(camera.fake.locks, 0);
}

TEST_F(StepProgramCamera, Firmware150SendsTheOldFormAnd151TheNew) {
    _ACQSTEP_CFG p = Program(2);
    // 1001 ms become 1004 frames, a number that step 0 with its 502 does not have, so finding it
    // at the expected offset proves which step lies there.
    p.aSteps[1].nDurationMs = 1001;
    Firmware(150);
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_NONE);
    Firmware(151);
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.stepBlocks.size(), 2u);
    const auto& old = camera.fake.stepBlocks[0];
    const auto& now = camera.fake.stepBlocks[1];
    EXPECT_EQ(Word(old, 0), 0x12340001u);
    EXPECT_EQ(Word(now, 0), 0x12340002u);
    EXPECT_EQ(Word(old, 4), 0x20000u | 2 << 8);
    EXPECT_EQ(Word(now, 4), 0x20000u | 2 << 8);
    // Step 1's frame count (offset 28): at 8 + 44 in the old form, 8 + 80 in the new.
    EXPECT_EQ(Word(old, 8 + 44 + 28), 1004u);
    EXPECT_EQ(Word(now, 8 + 80 + 28), 1004u);
    EXPECT_EQ(Word(old, 8 + 88 + 28), 0u) << "old steps end after 44 bytes";
    for (size_t i = 2648; i < 4808; ++i) ASSERT_EQ(old[i], 0) << i;
    // Two calls give two locks and two unlocks: each exchange takes the port lock once and gives
    // it back.
    EXPECT_EQ(camera.fake.locks, 2);
    EXPECT_EQ(camera.fake.unlocks, 2);
}

TEST_F(StepProgramCamera, ReadBackAloneSendsCount0AndConvertsTheAnswer) {
    std::vector<uint8_t> answer(4808);
    const uint32_t head[] = {0x12340002, 0x10000 | 2 << 8};
    std::memcpy(answer.data(), head, sizeof head);
    const uint32_t roiWH = 640u << 16 | 480u, frames = 502, period = 100000;
    for (size_t step = 0; step < 2; ++step) {
        // The answer fills in the sensor window but leaves the application's ROI at 0, so model 31
        // converts the window by its ratio: 640 x 15 / 10 = 960. The 502 frames at 100000 steps of
        // 10 ns come back as 500 ms.
        std::memcpy(&answer[8 + 80 * step + 24], &roiWH, 4);
        std::memcpy(&answer[8 + 80 * step + 28], &frames, 4);
        std::memcpy(&answer[8 + 80 * step + 12], &period, 4);
    }
    camera.fake.stepAnswer = answer;
    // The caller's five steps must not reach the camera, because flag 0x2 is what sends them. The
    // block goes out with count 0 and empty steps, and the record then takes its count from the
    // answer, 2.
    _ACQSTEP_CFG p = Program(5);
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x1, &p), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.stepBlocks.size(), 1u);
    const auto& sent = camera.fake.stepBlocks[0];
    EXPECT_EQ(Word(sent, 0), 0x12340002u);
    EXPECT_EQ(Word(sent, 4), 0x10000u) << "count 0";
    for (size_t i = 8; i < sent.size(); ++i) ASSERT_EQ(sent[i], 0) << i;
    EXPECT_EQ(p.nSteps, 2u);
    EXPECT_EQ(p.aSteps[1].nRoiWidth, 960u) << "640 sensor columns by the Z7 ratio of 15/10";
    EXPECT_EQ(p.aSteps[1].nDurationMs, 500u);
}

TEST_F(StepProgramCamera, OldFormAnswerIsConvertedBeforeReadingBack) {
    Firmware(150);
    std::vector<uint8_t> answer(4808);
    const uint32_t head[] = {0x12340001, 0x10000 | 2 << 8};
    std::memcpy(answer.data(), head, sizeof head);
    const uint32_t frames = 1004, period = 100000;
    // Taken as the new form, these bytes would fall inside step 0 and step 1 would read as empty.
    // The duration expected in step 1 therefore shows that the answer was widened before it was
    // decoded.
    std::memcpy(&answer[8 + 44 + 28], &frames, 4);  // step 1 of the old form
    std::memcpy(&answer[8 + 44 + 12], &period, 4);
    camera.fake.stepAnswer = answer;
    _ACQSTEP_CFG p{};
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x1, &p), QV_ERR_NONE);
    EXPECT_EQ(Word(camera.fake.stepBlocks.at(0), 0), 0x12340001u);
    EXPECT_EQ(p.nSteps, 2u);
    EXPECT_EQ(p.aSteps[1].nDurationMs, 1002u);  // (1004 - 2) frames of 1 ms
}

TEST_F(StepProgramCamera, ACountAbove60OrAPeriodOf0SendsNothing) {
    _ACQSTEP_CFG p = Program(60);
    p.nSteps = 61;
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_BAD_PARAMETER);
    p.nSteps = 60;
    // The fault sits in the last step, so the whole program has to be encoded before the port is
    // used. A refusal halfway through sending would leave the camera with part of a program.
    p.aSteps[59].nPeriodNs = 0;
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x3, &p), QV_ERR_BAD_PARAMETER);
    EXPECT_TRUE(camera.fake.stepBlocks.empty());
    EXPECT_EQ(camera.fake.locks, 0);
    // Flags that do not send the steps never read the count.
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x8, &p), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.stepBlocks.size(), 1u);
    EXPECT_EQ(Word(camera.fake.stepBlocks[0], 4), 0x400000u);
}

TEST_F(StepProgramCamera, AnAnsweredCountAbove60ReadsAs60) {
    std::vector<uint8_t> answer(4808);
    const uint32_t head[] = {0x12340002, 0x10000 | 200 << 8};
    std::memcpy(answer.data(), head, sizeof head);
    camera.fake.stepAnswer = answer;
    _ACQSTEP_CFG p{};
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x1, &p), QV_ERR_NONE);
    EXPECT_EQ(p.nSteps, 60u);
}

TEST_F(StepProgramCamera, AFailedExchangeStillRewritesTheProgramFromTheBlock) {
    camera.fake.failing.insert("PoConfigureSteps");
    _ACQSTEP_CFG p = Program(1);
    // The caller's record changes even though the call fails: 1001 ms are taken up to 1002 frames,
    // sent as 1004, and decoded from the unanswered block as 1002 ms. A caller that wants to retry
    // with its own numbers has to keep a copy. The lock is released on this path too.
    p.aSteps[0].nDurationMs = 1001;
    EXPECT_EQ(camera.cam.ConfigureAcquisitionSteps(0x3, &p), QV_ERR_FAILED);
    EXPECT_EQ(p.nSteps, 1u);
    EXPECT_EQ(p.aSteps[0].nDurationMs, 1002u) << "1004 frames sent, less the 2 extra ones";
    EXPECT_EQ(camera.fake.locks, camera.fake.unlocks);
}

TEST_F(StepProgramCamera, TheCamerasSettingsStayAsTheyWere) {
    // These values differ from those in the steps, whose ROI starts at 0 and AE window at 16. If
    // the conversion borrowed the camera's settings and did not put them back, the comparison
    // below would show it.
    camera.Settings().nRoiX = 32;
    camera.Settings().nAeRoiX = 8;
    const _CAMERA_SETTINGS before = camera.Settings();
    _ACQSTEP_CFG p = Program(3);
    ASSERT_EQ(camera.cam.ConfigureAcquisitionSteps(0x2, &p), QV_ERR_NONE);
    EXPECT_EQ(std::memcmp(&before, &camera.Settings(), sizeof before), 0);
}

}  // namespace
