// DAC sets: the port's word counts, the chip frames of the register-word
// cameras and the re-adjustment values.
#include <gtest/gtest.h>

#include <vector>

#include "camera/dac_programming.h"
#include "tests/camera/camera_fixture.h"

namespace {

// A chip word holds the channel number plus one in its top four bits and a 10-bit code shifted
// left by two below it. The code is mv x 1024 / fullScale: 1650 of 3300 gives 512, and 512 x 4 +
// 0x1000 = 0x1800.
TEST(DacChips, ChipWordOfAValue) {
    struct Case {
        uint32_t channel, mv, fullScale;
        uint16_t word;
    };
    // The quotient is truncated, not rounded: 3296 x 1024 / 3300 is 1022.8 and gives code 1022.
    // Codes above 1023 are capped, as they would spill into the channel bits, and a full scale of
    // 0 must not lead to a division.
    constexpr Case kCases[] = {
        {0, 1650, 3300, 0x1800},  // code 512
        {0, 3400, 3300, 0x1FFC},  // above full scale: code 1023
        {0, 3300, 3300, 0x1FFC},  // full scale itself is code 1024, above 1023
        {0, 3296, 3300, 0x1FF8},  // code 1022
        {0, 0, 3300, 0x1000},
        {7, 1650, 3300, 0x8800},  // channel 8 of the chip
        {2, 2500, 5000, 0x3800},
        {0, 4000000000u, 3300, 0x1FFC},  // a value beyond 32-bit products is still above full scale
        {3, 1650, 0, 0x4000},            // no full scale known: code 0
    };
    for (const Case& c : kCases)
        EXPECT_EQ(DacChipWord(c.channel, c.mv, c.fullScale), c.word) << c.mv << " mV of " << c.fullScale;
}

// The chain word shifted out of a frame: the data bit of each clock.
uint32_t ShiftedOut(const RegisterWords& frame) {
    uint32_t chain = 0;
    // Skips the two opening words, then takes steps of three words per bit and reads the middle
    // one. The bound leaves out the two closing words: with 100 words the last step starts at 95,
    // which makes 32 bits and just fills the chain word.
    for (size_t i = 2; i + 2 < frame.size(); i += 3) chain = chain << 1 | (frame[i + 1] & 1u);
    return chain;
}

TEST(DacChips, FrameShiftsBothChipsMostSignificantBitFirst) {
    DacSet set{};
    set[0] = 1650;  // chip 0, channel 0
    // 825 x 1024 / 3300 = 256, so chip 1's word is 0x1000 + 256 x 4 = 0x1400.
    set[8] = 825;   // chip 1, channel 0: code 256
    const RegisterWords frame = DacChannelFrame(set, 0, 3300, 2);
    // Two opening words, 32 bits of three words each and two closing words. The checks below index
    // up to 99, so a wrong size has to end the test here.
    ASSERT_EQ(frame.size(), 100u);
    EXPECT_EQ(frame[0], 0x0800);
    EXPECT_EQ(frame[1], 0x0804);
    EXPECT_EQ(frame[98], 0x0804);
    EXPECT_EQ(frame[99], 0x0800);
    // Bit 0 carries the data and holds still over all three words, while bit 1 is set in the
    // middle word only. The data is therefore steady before, during and after each clock pulse.
    for (size_t i = 2; i < 98; i += 3) {
        const uint16_t d = frame[i] & 1u;
        EXPECT_EQ(frame[i], 0x0804 | d) << i;
        EXPECT_EQ(frame[i + 1], 0x0806 | d) << i;
        EXPECT_EQ(frame[i + 2], 0x0804 | d) << i;
    }
    // Chip 1's word leaves first and chip 0's last.
    EXPECT_EQ(ShiftedOut(frame), 0x14001800u) << "chip 1 in the high half";
    // The first bits out are chip 1's channel number 0001.
    EXPECT_EQ(frame[2], 0x0804);
    // The fourth data bit starts at word 2 + 3 x 3 = 11 and is the lowest bit of the channel
    // number, here 1.
    EXPECT_EQ(frame[11], 0x0805);
}

TEST(DacChips, LastChipUsesItsFirstChannelsOnly) {
    DacSet set{};
    // All sixteen values are nonzero, so a channel whose value is withheld stands out as code 0.
    for (uint32_t i = 0; i < 16; ++i) set[i] = 1650;
    struct Case {
        RegisterWordModel model;
        uint32_t channels;
    };
    for (const Case c :
         {Case{RegisterWordModel::Qv4, 6}, Case{RegisterWordModel::Qv6, 8}, Case{RegisterWordModel::D5, 8},
          Case{RegisterWordModel::Qv5, 2}, Case{RegisterWordModel::Qv3, 2}, Case{RegisterWordModel::D3, 2}}) {
        ASSERT_EQ(LastChipChannels(c.model), c.channels);
        for (uint32_t channel = 0; channel < 8; ++channel) {
            const uint32_t chip1 = ShiftedOut(DacChannelFrame(set, channel, 3300, c.channels)) >> 16;
            // 0x800 is code 512 moved up by two bits. Beyond the model's channel count the frame
            // still addresses the channel but sends code 0: with 2 channels, channel 3 gives
            // 0x4000.
            const uint32_t code = channel < c.channels ? 0x800u : 0u;
            EXPECT_EQ(chip1, ((channel + 1) << 12) + code) << c.channels << " channels, channel " << channel;
        }
    }
}

// The count depends on more than the model. Sub-model and variant split model 9 into 17, 10 and 16
// words, the variant moves model 11 from 16 to 19, and firmware 171 moves model 27 from 25 to 27.
// Models 1 and 12 have no words at all.
TEST(DacSets, WordCountOfThePortsDacWrite) {
    struct Case {
        uint32_t model, subModel, variant, firmware;
        // Passed as the second argument of DacWordCount. It is true in one row only, where model
        // 30 stays at 25 words although its firmware is 171.
        bool equal;
        uint32_t words;
    };
    constexpr Case kCases[] = {
        {9, 1, 0, 100, false, 17},  {9, 2, 0, 100, false, 17},  {10, 0, 0, 100, false, 17}, {19, 0, 0, 100, false, 17},
        {28, 0, 0, 100, false, 17}, {33, 0, 0, 100, false, 17}, {18, 3, 0, 100, false, 17}, {22, 0, 0, 100, false, 17},
        {25, 0, 0, 100, false, 17}, {32, 0, 0, 100, false, 17}, {40, 0, 0, 100, false, 17}, {9, 0, 1, 100, false, 10},
        {9, 3, 1, 100, false, 10},  {9, 0, 2, 100, false, 16},  {9, 3, 5, 100, false, 16},  {9, 4, 5, 100, false, 10},
        {18, 0, 0, 100, false, 10}, {18, 2, 0, 100, false, 10}, {26, 0, 0, 100, false, 10}, {11, 0, 0, 100, false, 16},
        {11, 0, 1, 100, false, 19}, {20, 0, 1, 100, false, 19}, {29, 0, 0, 100, false, 16}, {21, 0, 0, 100, false, 24},
        {27, 0, 0, 170, false, 25}, {27, 0, 0, 171, false, 27}, {30, 0, 0, 171, true, 25},  {31, 0, 0, 200, false, 27},
        {34, 0, 0, 200, false, 27}, {36, 0, 0, 200, false, 27}, {38, 0, 0, 200, false, 27}, {39, 0, 0, 170, false, 25},
        {37, 0, 0, 200, false, 18}, {41, 0, 0, 200, false, 18}, {45, 0, 0, 200, false, 18}, {46, 0, 0, 0, false, 20},
        {47, 0, 0, 0, false, 20},   {1, 0, 0, 0, false, 0},     {12, 0, 0, 0, false, 0},
    };
    for (const Case& c : kCases) {
        // A new fixture for each case. View resolves the traits from the values present when it is
        // called, so identity and variant have to be set before it.
        qvtest::CameraFixture f;
        f.id.modelCode = c.model;
        f.id.subModel = c.subModel;
        f.id.firmware = c.firmware;
        f.file.nSensorVariant = c.variant;
        EXPECT_EQ(DacWordCount(f.View(), c.equal), c.words) << "code " << c.model << " sub-model " << c.subModel
                                                            << " variant " << c.variant << " firmware " << c.firmware;
    }
}

TEST(DacSets, SetOfAGainLevel) {
    // Marks the edges of both source arrays with values that also name their set, so a wrong set
    // or a shifted join is visible in the result.
    _CAMERA_SETTINGS s{};
    for (uint32_t set = 0; set < 4; ++set) {
        s.anDacSets[set][0] = 100 + set;
        s.anDacSets[set][19] = 200 + set;
        s.anDacExSets[set][7] = 300 + set;
    }
    // Levels 0 to 3 pick the set of the same number; a higher level, up to the largest 32-bit
    // value, falls back to set 0.
    for (const auto& [level, set] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 2u}, {3u, 3u}, {4u, 0u}, {0xFFFFFFFFu, 0u}}) {
        const DacSet words = DacSetOf(s, level);
        EXPECT_EQ(words[0], 100 + set) << level;
        EXPECT_EQ(words[19], 200 + set) << level;
        // The extension words follow the 20 words of the main set, so extension word 7 lands at 20
        // + 7 = 27.
        EXPECT_EQ(words[27], 300 + set) << level;
    }
}

// The J4 reference voltage by period in read-outs.
TEST(DacAdjust, J4ReferenceZones) {
    // The zone is the number of thresholds the period has reached, with the table in tenths of a
    // read-out. A period of 2500 against 1000 is 25 tenths, which reaches 11, 13, 15, 19 and 25:
    // zone 5, where the reference is scaled by 942 / 1000.
    struct Case {
        uint64_t period, readOut;
        uint32_t zone;
        uint32_t vref;  // of 1000 mV
    };
    constexpr Case kCases[] = {
        {1000, 1000, 0, 1200},     // 1.0 read-out
        {1099, 1000, 0, 1200},     // below 1.1
        {1100, 1000, 1, 1174},     // 1.1
        {2500, 1000, 5, 942},      // 2.5 read-outs
        {300000, 1000, 13, 1230},  // beyond the last threshold
    };
    for (const Case& c : kCases) {
        const uint32_t zone = VrefZone(c.period, c.readOut, g_anTblPerJ4, 10);
        EXPECT_EQ(zone, c.zone) << c.period;
        EXPECT_EQ(ScaleVref(1000, g_anTblVrfJ4[zone], 1000), c.vref) << c.period;
    }
}

// The new generation's zones in hundredths: 100 x the period is taken in 64
// bits, so long periods stay in the last zone.
TEST(DacAdjust, J4NewGenerationZonesIn64Bits) {
    struct Case {
        uint64_t period, readOut;
        uint32_t zone;
    };
    constexpr Case kCases[] = {
        {1000, 1000, 0},                               // 1.00
        {1100, 1000, 1},                               // 1.10
        {2100, 1000, 5},                               // 2.10
        {309000, 1000, 12},                            // 309 read-outs
        {42949673, 1000, 12},                          // 100 x period is 2^32 + 4
        {50000000, 1000, 12},      {1000, 139000, 0},  // 30900 x the read-out is beyond 32 bits too
        {4294967295u, 139000, 12},
    };
    // Cut to 32 bits, 100 x 42949673 would be 4, which lies below every threshold and would give
    // zone 0 instead of 12.
    for (const Case& c : kCases) EXPECT_EQ(VrefZone(c.period, c.readOut, g_anTblPerJ4x, 100), c.zone) << c.period;
    // This table holds percentages, so the divisor is 100: 1000 x 124 / 100 = 1240.
    EXPECT_EQ(ScaleVref(1000, g_anTblVrfJ4x[0], 100), 1240u);
}

// The closing 0 of a period table is not a threshold. The 13 real ones in g_anTblPerJ4 give zones
// 0 to 13, which is why g_anTblVrfJ4 needs 14 entries; the new generation's 12 thresholds need 13.
// A change in length must keep each pair in step.
TEST(DacAdjust, ExportedTables) {
    constexpr int32_t kPerJ4[14] = {11, 13, 15, 19, 25, 38, 49, 58, 250, 300, 700, 1000, 3000, 0};
    constexpr int32_t kVrfJ4[14] = {1200, 1174, 1130, 1043, 1000, 942, 884, 869, 855, 870, 884, 928, 980, 1230};
    constexpr int32_t kPerJ4x[13] = {110, 125, 145, 171, 210, 290, 386, 3310, 5100, 11600, 23200, 30900, 0};
    constexpr int32_t kVrfJ4x[13] = {124, 116, 112, 106, 100, 96, 92, 88, 93, 95, 104, 113, 136};
    constexpr int32_t kVrefP4[5] = {1000, 1038, 1065, 1108, 1134};
    // The arrays are compared as vectors because == on two built-in arrays compares their
    // addresses, not their contents.
    EXPECT_EQ(std::vector<int32_t>(std::begin(g_anTblPerJ4), std::end(g_anTblPerJ4)),
              std::vector<int32_t>(std::begin(kPerJ4), std::end(kPerJ4)));
    EXPECT_EQ(std::vector<int32_t>(std::begin(g_anTblVrfJ4), std::end(g_anTblVrfJ4)),
              std::vector<int32_t>(std::begin(kVrfJ4), std::end(kVrfJ4)));
    EXPECT_EQ(std::vector<int32_t>(std::begin(g_anTblPerJ4x), std::end(g_anTblPerJ4x)),
              std::vector<int32_t>(std::begin(kPerJ4x), std::end(kPerJ4x)));
    EXPECT_EQ(std::vector<int32_t>(std::begin(g_anTblVrfJ4x), std::end(g_anTblVrfJ4x)),
              std::vector<int32_t>(std::begin(kVrfJ4x), std::end(kVrfJ4x)));
    EXPECT_EQ(std::vector<int32_t>(std::begin(g_anVrefP4), std::end(g_anVrefP4)),
              std::vector<int32_t>(std::begin(kVrefP4), std::end(kVrefP4)));
}

// The value ramps from m, three times word 5 but at most 600, to word 5 itself. Between 50 and 350
// us it moves by (us - 50) / 300 of the difference, downwards if word 5 is below m and upwards if
// it is above. Without the automatic mode word 5 is returned as it is.
TEST(DacAdjust, VablByExposure) {
    struct Case {
        uint32_t word5, us;
        bool automatic;
        uint32_t value;
    };
    constexpr Case kCases[] = {
        {150, 100, true, 400},   // m = 450, 450 - 300 x 50 / 300
        {150, 49, true, 450},    // m whole up to 49 us
        {150, 50, true, 450},    // the ramp starts at 50 us
        {150, 349, true, 151},   // 450 - 300 x 299 / 300
        {150, 350, true, 150},   // from 350 us the set's own value
        {150, 100, false, 150},  // not automatic
        {250, 200, true, 425},   // m = min(750, 600) = 600: 600 - 350 x 150 / 300
        {700, 200, true, 650},   // above m: 600 + 100 x 150 / 300
    };
    for (const Case& c : kCases) EXPECT_EQ(VablValue(c.word5, c.us, c.automatic), c.value) << c.word5 << ", " << c.us;
}

// Three timing cases choose the source words. Open keeps word 13 and builds on word 7; short takes
// words d and d + 2; long takes d + 1 and d + 3. Word 7 then gets an addition that grows with the
// time, which the short case reads from periodUs and the others from us. With firmware 20 the open
// and long cases get no addition.
TEST(DacAdjust, Qv4WordsByTiming) {
    DacSet set{};
    // The base values all differ, so a result shows which word of the set it was built from.
    set[7] = 1000;
    set[13] = 1300;
    const uint32_t d = 15;  // the DAC index: words 15-18 hold the period values
    set[15] = 2000;
    set[16] = 2100;
    set[17] = 2200;
    set[18] = 2300;
    struct Case {
        const char* what;
        uint32_t gain, firmware, us, periodUs;
        bool open, shortPeriod;
        Qv4Dacs dacs;
    };
    const Case kCases[] = {
        {"open, 3000 us", 0, 21, 3000, 0, true, false, {1350, 1300, 0}},
        {"open, 2999 us", 0, 21, 2999, 0, true, false, {1300, 1300, 0}},
        {"open, gain 2", 2, 21, 150, 0, true, false, {1060, 1300, 0}},  // a(30) = 200 x 30 / 100
        {"open, gain 1", 1, 21, 99, 0, true, false, {1000, 1300, 0}},
        {"open, firmware 20", 0, 20, 3000, 0, true, false, {1000, 1300, 0}},
        {"open, gain 3", 3, 21, 5000, 0, true, false, {2400, 1300, 0}},  // 1000 + 400 x 350 / 100
        {"short, 500 us", 0, 21, 0, 500, false, true, {2200, 2200, 1}},
        {"short, 333 us", 1, 21, 0, 333, false, true, {2186, 2200, 1}},  // a(140) = 133 x 140 / 100 = 186
        {"short, 332 us", 0, 21, 0, 332, false, true, {2070, 2200, 1}},
        {"short, 221 us", 0, 21, 0, 221, false, true, {2000, 2200, 1}},
        {"long, 300 us", 0, 21, 300, 0, false, false, {2350, 2300, 2}},
        {"long, 5 us", 0, 21, 5, 0, false, false, {2110, 2300, 2}},
        {"long, 4 us", 0, 21, 4, 0, false, false, {2100, 2300, 2}},
        {"long, firmware 20", 0, 20, 300, 0, false, false, {2100, 2300, 2}},
    };
    for (const Case& c : kCases) {
        const Qv4Dacs r = Qv4Adjust(set, d, c.gain, c.firmware, c.us, c.periodUs, c.open, c.shortPeriod);
        EXPECT_EQ(r.word7, c.dacs.word7) << c.what;
        EXPECT_EQ(r.word13, c.dacs.word13) << c.what;
        EXPECT_EQ(r.adcState, c.dacs.adcState) << c.what;
    }
    // Word 7 stops at 3300 mV.
    set[7] = 3000;
    // Without the limit this would be 3000 + 400 x 350 / 100 = 4400.
    EXPECT_EQ(Qv4Adjust(set, d, 3, 21, 5000, 0, true, false).word7, 3300u);
    // A DAC index near the end of the set reads 0 beyond it.
    set[27] = 3000;
    // Index 26 puts the long case's words at 27 and 29. The first is the last word of the set, and
    // the second lies past its end and must read 0, not stray memory.
    const Qv4Dacs end = Qv4Adjust(set, 26, 0, 20, 0, 0, false, false);
    EXPECT_EQ(end.word7, 3000u);
    EXPECT_EQ(end.word13, 0u);
}

}  // namespace
