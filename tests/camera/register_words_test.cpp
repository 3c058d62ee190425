// The register words of the QV and D cameras: the settings list, the memory
// counters, the exposure, timing and sensor-module registers.
#include <gtest/gtest.h>

#include <vector>

#include "camera/register_words.h"
#include "tests/camera/camera_fixture.h"

namespace {

using Words = std::vector<uint16_t>;

// A register-word camera with the read-out constants the cases use.
qvtest::CameraFixture Camera(uint32_t model, uint32_t hwRevision = 1, uint32_t firmware = 10) {
    qvtest::CameraFixture f;
    f.id.modelCode = model;
    f.id.hwRevision = hwRevision;
    f.id.firmware = firmware;
    f.file.nReg50Value = 0x11;
    f.file.nReg51Value = 0x22;
    f.file.nReg30Value = 0x33;
    f.file.nMaxWidth = 1280;
    return f;
}

_CAMERA_SETTINGS Record(uint32_t rows, uint32_t exposure, uint32_t period) {
    _CAMERA_SETTINGS s{};
    s.nSize = sizeof s;
    s.nRoiHeight = rows;
    s.nExposureSteps = exposure;
    s.nPeriodSteps = period;
    return s;
}

Words Slice(const Words& w, size_t from, size_t n) { return Words(w.begin() + from, w.begin() + from + n); }

// The example of a QV7: 512 rows, no binning, no plus mode, exposure 1000 and
// period 5000 steps, hardware revision 1. Every word of the list.
TEST(RegisterWordList, Qv7ListWordForWord) {
    auto cam = Camera(5);
    _CAMERA_SETTINGS s = Record(512, 1000, 5000);
    const SettingsWordList list = BuildSettingsWords(cam.View(), s, 5000);
    const Words expected = {
        0x5011, 0x5122, 0x3033,          // the sensor's registers 0x50, 0x51, 0x30
        0x049E, 0x050F, 0x0600, 0x0700,  // exposure: 5000 - 2 - 1000 = 3998
        0x0C00, 0x0D00, 0x10FF, 0x1101,  // rows 0 to 511
        0x0100,                          // flag word
        0x2885, 0x2913, 0x2A00, 0x2B00,  // period: 5000 - 3 = 4997
        0x2C02,                          // pixel gain: 2 - 0
    };
    EXPECT_EQ(list.words, expected);
    EXPECT_EQ(list.rows, 512u);
    EXPECT_EQ(list.writtenPeriod, 5000u);
    EXPECT_EQ(s.nExposureSteps, 1000u);
}

// The exposure is limited to the period first: an exposure equal to the
// period stays in the record as the period less 2 and sends 0.
TEST(RegisterWordList, ExposureIsLimitedToThePeriodBeforeItIsCounted) {
    struct Case {
        uint32_t hwRevision, exposure, period;
        uint32_t recordExposure, sent;
    };
    constexpr Case kCases[] = {
        {1, 5000, 5000, 4998, 0},  // the edge: E = P
        {1, 6000, 5000, 4998, 0},  // beyond the period
        {1, 4998, 5000, 4998, 0},    {1, 4997, 5000, 4997, 1},
        {0, 6000, 5000, 6000, 6000},  // the first hardware takes the exposure as it is
        {0, 1000, 5000, 1000, 1000},
    };
    for (const Case& c : kCases) {
        auto cam = Camera(3, c.hwRevision);
        _CAMERA_SETTINGS s = Record(100, c.exposure, c.period);
        const Words w = BuildSettingsWords(cam.View(), s, c.period).words;
        // After 0x50, 0x51, 0x30: registers 0x04-0x07.
        const Words exposure = {RegisterWord(4, c.sent), RegisterWord(5, c.sent >> 8), RegisterWord(6, c.sent >> 16),
                                RegisterWord(7, c.sent >> 24)};
        EXPECT_EQ(Slice(w, 3, 4), exposure) << c.exposure << " of " << c.period;
        EXPECT_EQ(s.nExposureSteps, c.recordExposure) << c.exposure << " of " << c.period;
    }
}

// What each family puts at the head of its list.
TEST(RegisterWordList, SensorRegistersAndIdleStartByFamily) {
    struct Case {
        const char* what;
        uint32_t model, hwRevision;
        Words head;
    };
    const Case kCases[] = {
        {"QV3", 1, 2, {0x5011, 0x5122, 0x0400}},
        {"first QV3", 1, 1, {0x0400}},
        {"QV5", 3, 1, {0x5011, 0x5122, 0x3033, 0x0400}},
        {"QV6", 4, 1, {0x0400}},
        {"D3 (firmware 10)", 6, 1, {0x5011, 0x5122, 0x3033, 0x0400}},
        {"D (firmware 10)", 7, 1, {0x0400}},
        {"unknown", 0, 1, {0x0400}},
    };
    for (const Case& c : kCases) {
        auto cam = Camera(c.model, c.hwRevision);
        _CAMERA_SETTINGS s = Record(100, 1000, 1002);  // exposure value 0
        const Words w = BuildSettingsWords(cam.View(), s, 1002).words;
        EXPECT_EQ(Slice(w, 0, c.head.size()), c.head) << c.what;
    }
    // The QV4's idle start: idle 40000 steps, 1024 + 1 rows of 84 clocks, divider 8 start at 21547.
    auto cam = Camera(2, 1, 21);
    cam.file.nExtraRows = 1;
    cam.file.nClocksPerRow = 84;
    cam.file.nClockDivider = 8;
    _CAMERA_SETTINGS s = Record(1024, 10000, 50000);
    const Words w = BuildSettingsWords(cam.View(), s, 50000).words;
    EXPECT_EQ(Slice(w, 0, 5), (Words{0x5011, 0x5122, 0x382B, 0x3954, 0x3A00}));
}

// The D cameras' idle window in eighths of a step from firmware 18.
TEST(RegisterWordList, DCamerasIdleWindow) {
    struct Case {
        const char* what;
        uint32_t model, firmware, flags;
        Words words;  // registers 0x4C-0x4E
    };
    // c = 100 rows, 10 clocks a row, P = 10000, E = 2000.
    const Case kCases[] = {
        // Q = 200 + 101 x 10 = 1210; 8 x 8000 - 2420 - 32 = 61548
        {"D5", 8, 18, 0, {0x4C6C, 0x4DF0, 0x4E00}},
        // Q = 8 + 1010 = 1018; 64000 - 2036 - 32 = 61932
        {"D", 7, 18, 0, {0x4CEC, 0x4DF1, 0x4E00}},
        // double exposures take one Q more: 61932 - 1018 = 60914
        {"D, pairs", 7, 18, 0x8, {0x4CF2, 0x4DED, 0x4E00}},
        {"D3 sends -1", 6, 18, 0, {0x4CFF, 0x4DFF, 0x4EFF}},
    };
    for (const Case& c : kCases) {
        auto cam = Camera(c.model, 1, c.firmware);
        cam.file.nClocksPerRow = 10;
        _CAMERA_SETTINGS s = Record(100, 2000, 10000);
        s.nFlags1 = c.flags;
        const Words w = BuildSettingsWords(cam.View(), s, 10000).words;
        const size_t at = c.model == 6 ? 3 : 0;
        EXPECT_EQ(Slice(w, at, 3), c.words) << c.what;
    }
    // A window that would be negative is sent as -1; up to firmware 17 none is sent.
    auto cam = Camera(8, 1, 18);
    cam.file.nClocksPerRow = 1000;
    _CAMERA_SETTINGS s = Record(100, 2000, 10000);
    EXPECT_EQ(Slice(BuildSettingsWords(cam.View(), s, 10000).words, 0, 3), (Words{0x4CFF, 0x4DFF, 0x4EFF}));
    auto early = Camera(8, 1, 17);
    EXPECT_EQ(BuildSettingsWords(early.View(), s, 10000).words[0] >> 8, 0x04) << "no idle window";
}

// The D cameras read a table of rows in plus mode: one sensor row of every two,
// or pairs of rows in colour; the list grows with the rows.
TEST(RegisterWordList, PlusModeRowTableOfTheDCameras) {
    auto cam = Camera(6);
    cam.id.plusCapable = 1;
    _CAMERA_SETTINGS s = Record(4, 100, 1000);
    s.bPlus = 1;
    s.nRoiY = 5;
    s.nBinning = 1;  // rows 2 x 4 / 2 = 4, first sensor row 2 x 5 = 10
    Words w = BuildSettingsWords(cam.View(), s, 1000).words;
    const Words mono = {0x6801, 0x690A, 0x6A00, 0x690C, 0x6A00, 0x690E, 0x6A00,
                        0x6910, 0x6A00, 0x0C00, 0x0D00, 0x1003, 0x1100};
    EXPECT_EQ(Slice(w, 7, mono.size()), mono);
    EXPECT_EQ(s.nFlags1 & 0x80, 0x80u) << "the row-table flag stays in the record";
    EXPECT_EQ(w[7 + mono.size()], 0x0180) << "and goes out in the flag word";

    cam.id.color = 1;
    s.nFlags1 = 0;
    w = BuildSettingsWords(cam.View(), s, 1000).words;
    const Words colour = {0x6801, 0x690A, 0x6A00, 0x690B, 0x6A00, 0x690E, 0x6A00,
                          0x690F, 0x6A00, 0x0C00, 0x0D00, 0x1003, 0x1100};
    EXPECT_EQ(Slice(w, 7, colour.size()), colour);

    // A D5 frame of 1728 rows in plus mode from 3456 sensor rows: every pair is there.
    auto d5 = Camera(8);
    d5.id.plusCapable = 1;
    _CAMERA_SETTINGS tall = Record(3456, 100, 100000);
    tall.bPlus = 1;
    const SettingsWordList list = BuildSettingsWords(d5.View(), tall, 100000);
    EXPECT_EQ(list.rows, 1728u);
    size_t pairs = 0;
    uint32_t lastRow = 0;
    for (size_t i = 0; i + 1 < list.words.size(); ++i) {
        if (list.words[i] >> 8 == 0x69 && list.words[i + 1] >> 8 == 0x6A) {
            ++pairs;
            lastRow = (list.words[i] & 0xFF) | (list.words[i + 1] & 0xFF) << 8;
        }
    }
    EXPECT_EQ(pairs, 1728u);
    EXPECT_EQ(lastRow, 2u * 1727) << "the last row of the table";

    // Without the capability the flag is cleared and a window is sent.
    cam.id.plusCapable = 0;
    s.nFlags1 = 0x80;
    w = BuildSettingsWords(cam.View(), s, 1000).words;
    EXPECT_EQ(s.nFlags1 & 0x80, 0u);
    // first row 2 x 5 / 2 = 5, last 5 + 4 - 1 = 8
    EXPECT_EQ(Slice(w, 7, 4), (Words{0x0C05, 0x0D00, 0x1008, 0x1100}));
}

TEST(RegisterWordList, TailWordsByFamilyAndFirmware) {
    struct Case {
        const char* what;
        uint32_t model, hwRevision, firmware, color, hasFlash, plus, gain, pixGain;
        Words tail;  // from the flag word on
    };
    const Case kCases[] = {
        {"QV5", 3, 1, 10, 0, 0, 0, 0, 0, {0x0100, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C02}},
        {"second flag word from firmware 13",
         3,
         1,
         13,
         0,
         0,
         0,
         0,
         1,
         {0x0100, 0x0207, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C01}},
        {"first QV3 hardware: no period, no pixel gain", 1, 0, 10, 0, 0, 0, 0, 0, {0x0100}},
        {"QV3: no pixel gain", 1, 2, 10, 0, 0, 0, 0, 0, {0x0100, 0x28E5, 0x2903, 0x2A00, 0x2B00}},
        // QV4 firmware 43-49: period less 2; gain level 1 adds 3 << 2
        {"QV4 firmware 45", 2, 1, 45, 0, 0, 0, 1, 0, {0x0100, 0x0207, 0x28E6, 0x2903, 0x2A00, 0x2B00, 0x2C0E}},
        {"QV4 firmware 50", 2, 1, 50, 0, 0, 0, 3, 1, {0x0100, 0x0207, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C11}},
        {"video mode from firmware 42 with flash",
         3,
         1,
         42,
         0,
         1,
         0,
         0,
         0,
         {0x0100, 0x0207, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C02, 0x6C09}},
        {"plus mode, monochrome QV5",
         3,
         1,
         10,
         0,
         0,
         1,
         0,
         0,
         {0x1201, 0x0100, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C02}},
        {"plus mode, colour QV5", 3, 1, 10, 1, 0, 1, 0, 0, {0x1202, 0x0100, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C02}},
        {"plus mode, QV4", 2, 1, 10, 0, 0, 1, 0, 0, {0x1202, 0x0100, 0x28E5, 0x2903, 0x2A00, 0x2B00, 0x2C06}},
    };
    for (const Case& c : kCases) {
        auto cam = Camera(c.model, c.hwRevision, c.firmware);
        cam.id.color = c.color;
        cam.id.hasFlash = c.hasFlash;
        cam.id.plusCapable = c.plus;
        _CAMERA_SETTINGS s = Record(100, 100, 1000);
        s.bPlus = c.plus;
        s.nFlags2 = 7;
        s.nGain = c.gain;
        s.nPixGain = c.pixGain;
        s.nVideoMode = 9;
        const Words w = BuildSettingsWords(cam.View(), s, 1000).words;
        ASSERT_GE(w.size(), c.tail.size()) << c.what;
        EXPECT_EQ(Slice(w, w.size() - c.tail.size(), c.tail.size()), c.tail) << c.what;
    }
}

// Double exposures read out within the period: the period registers carry the
// period less one read-out of the rows.
TEST(RegisterWordList, DoubleExposuresShortenThePeriod) {
    auto cam = Camera(3);
    cam.file.nExtraRows = 4;
    cam.file.nClocksPerRow = 10;
    cam.file.nClockDivider = 2;
    _CAMERA_SETTINGS s = Record(96, 100, 5000);
    s.nFlags1 = 0x8;
    // read-out (96 + 4) x 10 / 2 = 500 steps
    const SettingsWordList list = BuildSettingsWords(cam.View(), s, 5000);
    EXPECT_EQ(list.writtenPeriod, 4500u);
    const Words w = list.words;
    EXPECT_EQ(Slice(w, 3, 4), (Words{0x042E, 0x0511, 0x0600, 0x0700})) << "4500 - 2 - 100 = 4398";
    EXPECT_EQ(Slice(w, w.size() - 5, 4), (Words{0x2891, 0x2911, 0x2A00, 0x2B00})) << "4500 - 3 = 4497";
}

// The memory counters: start and stop addresses, frames and post-trigger count.
TEST(MemoryCounters, WordsByFamily) {
    struct Case {
        const char* what;
        uint32_t model, hwRevision, flags;
        int64_t a, b;
        int32_t post;
        Words words;
    };
    const Case kCases[] = {
        // m = 0x12345670 / 16 = 0x1234567: ((m >> 10) << 13) | (m & 0x3FF) = 0x091A2167
        {"QV5 open-ended", 3, 1, 0, 0x12345670, -1, -1, {0x1A13, 0x1C67, 0x1D21, 0x1E1A, 0x1F09}},
        // h = 74565 = 0x12345: ((h >> 11) << 14) | (h & 0x7FF) = 0x90345
        {"first QV3 open-ended", 1, 1, 0, 745650, -1, -1, {0x1807, 0x191F, 0x1A12, 0x1C45, 0x1D03, 0x1E09, 0x1F00}},
        // the QV3 counts tens of bytes too, in the later layout: m = h = 2047 gives 0x23FF
        {"QV3", 1, 2, 0, 20470, -1, -1, {0x1A13, 0x1CFF, 0x1D23, 0x1E00, 0x1F00}},
        // the QV6 counts 148 blocks in 147: m = 1470 / 147 x 148 = 1480 = 0x5C8, L = 0x21C8
        {"QV6", 4, 1, 0, 1470 * 16, -1, -1, {0x1A13, 0x1CC8, 0x1D21, 0x1E00, 0x1F00}},
        // frames of 10 x 100 bytes: (1000 + 2500 - 1) / 1000 = 3 frames, u = 2
        {"bounded",
         3,
         1,
         0,
         0,
         2500,
         5,
         {0x1A13, 0x1C00, 0x1D00, 0x1E00, 0x1F00, 0x2002, 0x2100, 0x2200, 0x2402, 0x2500, 0x2600}},
        {"bounded pairs: (3 + 1) / 2 - 1",
         3,
         1,
         0x8,
         0,
         2500,
         5,
         {0x1A13, 0x1C00, 0x1D00, 0x1E00, 0x1F00, 0x2001, 0x2100, 0x2200, 0x2401, 0x2500, 0x2600}},
        {"post-trigger count",
         3,
         1,
         0x40,
         0,
         2500,
         5,
         {0x1A13, 0x1C00, 0x1D00, 0x1E00, 0x1F00, 0x2002, 0x2100, 0x2200, 0x2404, 0x2500, 0x2600}},
        // r = 20500 / 10 - 1 = 0x801: bits 0-10 stay, bit 11 moves to 14: 0x4001
        {"first QV3 bounded",
         1,
         1,
         0,
         0,
         10 * (1 + 0x801),
         7,
         {0x1807, 0x191F, 0x1A12, 0x1C00, 0x1D00, 0x1E00, 0x1F00, 0x2001, 0x2140, 0x2200, 0x2300, 0x2406, 0x2500,
          0x2600}},
    };
    for (const Case& c : kCases) {
        auto cam = Camera(c.model, c.hwRevision);
        cam.file.nMaxWidth = 100;
        _CAMERA_SETTINGS s = Record(10, 0, 0);
        s.nFlags1 = c.flags;
        const auto w = MemoryCounterWords(cam.View(), s, true, c.a, c.b, c.post);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(*w, c.words) << c.what;
    }
    // The QV4 keeps a margin of 3 from firmware 52 and hardware version 5.
    auto qv4 = Camera(2, 1, 52);
    qv4.id.hwVersion = 5;
    qv4.file.nMaxWidth = 100;
    _CAMERA_SETTINGS s = Record(10, 0, 0);
    s.nFlags1 = 0x40;
    for (const auto& [post, sent] : {std::pair{10, 7}, std::pair{2, 0}}) {
        const auto w = MemoryCounterWords(qv4.View(), s, false, 0, 2500, post);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->front(), 0x1A10) << "stopped counters";
        EXPECT_EQ(Slice(*w, w->size() - 3, 3), (Words{RegisterWord(0x24, sent), 0x2500, 0x2600})) << post;
    }
}

// A window of no rows or a camera of no width has frames of no bytes: the
// count of frames between two addresses is refused, nothing is divided.
TEST(MemoryCounters, AFrameLengthOfZeroIsRefused) {
    for (const auto& [rows, width] : {std::pair{0u, 100u}, std::pair{10u, 0u}}) {
        auto cam = Camera(3);
        cam.file.nMaxWidth = width;
        const _CAMERA_SETTINGS s = Record(rows, 0, 0);
        EXPECT_FALSE(MemoryCounterWords(cam.View(), s, true, 0, 2500, 5)) << rows << " x " << width;
        EXPECT_TRUE(MemoryCounterWords(cam.View(), s, true, 0, -1, -1)) << "an open-ended recording counts nothing";
    }
}

TEST(RegisterWords, ExposureTimingAndModuleRegisters) {
    EXPECT_EQ(ExposureRegisterValue(5000, 1000, true), 4900u) << "long: the period less 100";
    EXPECT_EQ(ExposureRegisterValue(5000, 1000, false), 3998u);
    EXPECT_EQ(ExposureRegisterValue(5000, 4996, false), 3u) << "never below 3";
    EXPECT_EQ(ExposureRegisterValue(5000, 9000, false), 3u);
    EXPECT_EQ(ExposureRegisterWords(0x01020304), (Words{0x0404, 0x0503, 0x0602, 0x0701}));

    const uint16_t timing[8] = {0x1234, 0x00FF, 0x0100, 0, 0xABCD, 0x7777, 0x7777, 0x7777};
    EXPECT_EQ(TimingWords(timing),
              (Words{0x5434, 0x5512, 0x56FF, 0x5700, 0x5800, 0x5901, 0x5A00, 0x5B00, 0x5CCD, 0x5DAB}));
    EXPECT_EQ(D3RowOffsetWords(13), (Words{0x480A}));
    EXPECT_EQ(D5Words(),
              (Words{0x5400, 0x5564, 0x56AA, 0x57BE, 0x580A, 0x59A0, 0x5AFF, 0x5B02, 0x5CFF, 0x5DFF, 0x5EC8, 0x5FC8}));
}

}  // namespace
