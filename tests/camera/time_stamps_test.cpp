// Time stamps of the last frame and of the camera clock, TAI time as a date,
// the IRIG registers and PIV timing programs, on a camera object standing on
// the fake port.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "camera/irig_registers.h"
#include "camera/time_stamps.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;
using qvtest::FakePort;

struct Stamp {
    uint32_t valid, year, day, hour, minute, second, us, status;
};

Stamp Of(const _QV_GPSTIMING& t) {
    return {t.bValid, t.nYear, t.nDayOfYear, t.nHour, t.nMinute, t.nSecond, t.nMicrosecond, t.nStatus};
}

void ExpectStamp(const _QV_GPSTIMING& t, const Stamp& e, const std::string& what) {
    const Stamp s = Of(t);
    EXPECT_EQ(s.valid, e.valid) << what;
    EXPECT_EQ(s.year, e.year) << what;
    EXPECT_EQ(s.day, e.day) << what;
    EXPECT_EQ(s.hour, e.hour) << what;
    EXPECT_EQ(s.minute, e.minute) << what;
    EXPECT_EQ(s.second, e.second) << what;
    EXPECT_EQ(s.us, e.us) << what;
    EXPECT_EQ(s.status, e.status) << what;
}

// A frame header holding the time-code text and the clock steps since the second.
void SetText(CameraObjectFixture& f, const char* text, uint32_t steps = 0) {
    uint8_t* h = f.cam.m_LastFrame.m_abFrameHeader;
    std::memcpy(h, text, std::strlen(text));
    StoreLE32(&h[11], steps);
}

_QV_GPSTIMING Read(CameraObjectFixture& f, uint32_t source = QV_TIME_FRAME_RAW, QV_ERROR expected = QV_ERR_NONE) {
    _QV_GPSTIMING t;
    std::memset(&t, 0xEE, sizeof t);  // the read clears it first
    EXPECT_EQ(f.cam.ReadGPSTiming(source, &t), expected);
    return t;
}

// IRIG-B bits one byte a bit: 23:59:59 of day 100 reads one second later,
// 00:00:00 of the same day.
TEST(TimeStamps, IrigBitsOfTheQvCamerasWrapAtMidnight) {
    CameraObjectFixture f(3, 1280, 512);
    f.File().wStampYear = 2019;
    uint8_t* h = f.cam.m_LastFrame.m_abFrameHeader;
    for (const int bit : {1, 4, 6, 8, 10, 13, 15, 17, 20, 21, 26, 40}) h[bit] = 1;
    ExpectStamp(Read(f), {1, 2019, 100, 0, 0, 0, 0, 1}, "23:59:59");
    // Control bits from position 50 on, markers 59 and 69 skipped: 50 is bit 0,
    // 60 bit 9, 70 bit 18.
    h[50] = h[60] = h[70] = 1;
    h[59] = 1;  // a position marker, not a control bit
    ExpectStamp(Read(f), {1, 2019, 100, 0, 0, 0, 0, 1u | 1u << 9 | 1u << 18}, "control bits");
}

// The time-code text of a J4 in day-of-year form.
TEST(TimeStamps, TimeCodeYears) {
    struct Case {
        const char* text;
        uint16_t stampYear;
        Stamp expected;
    };
    const Case kCases[] = {
        {"12345612375", 2000, {0, 1975, 123, 12, 34, 56, 0, 0}},
        {"12345612305", 2000, {0, 2005, 123, 12, 34, 56, 0, 0}},
        {"12345612369", 2000, {0, 2069, 123, 12, 34, 56, 0, 0}},
        {"12345612370", 2000, {0, 1970, 123, 12, 34, 56, 0, 0}},
        {"12345612300", 2021, {0, 2021, 123, 12, 34, 56, 0, 0}},  // "00": the camera file's year
        {"12345612300", 0, {0, 0, 0, 0, 0, 0, 0, 0}},             // no year known: nothing
        {"123456123A5", 2000, {0, 0, 0, 0, 0, 0, 0, 0}},          // not a digit
        {"00000000000", 2000, {0, 0, 0, 0, 0, 0, 0, 0}},          // no time code
        {"1234561X375", 2000, {0, 0, 0, 0, 0, 0, 0, 0}},          // the day is no number
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(10, 1280, 1024);
        f.File().wStampYear = c.stampYear;
        SetText(f, c.text);
        ExpectStamp(Read(f), c.expected, c.text);
    }
}

// The Z cameras give the day of the month and the month as one hex digit;
// only 1-12 name a month.
TEST(TimeStamps, MonthDigitsOutside1To12AreUndecodable) {
    struct Case {
        const char* text;
        uint32_t year, day;
    };
    constexpr Case kCases[] = {
        {"12000015C24", 2024, 350},                                                   // 15 December of a leap year
        {"12000015324", 2024, 75},                                                    // 15 March: 31 + 29 + 15
        {"12000015323", 2023, 74},  {"12000001124", 2024, 1}, {"12000015024", 0, 0},  // month 0
        {"12000015D24", 0, 0},                                                        // 13
        {"12000015F24", 0, 0},                                                        // 15
        {"12000015G24", 0, 0},                                                        // not a hex digit
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(27, 2560, 1440);
        SetText(f, c.text);
        const _QV_GPSTIMING t = Read(f);
        EXPECT_EQ(t.nYear, c.year) << c.text;
        EXPECT_EQ(t.nDayOfYear, c.day) << c.text;
        EXPECT_EQ(t.nHour, c.year != 0 ? 12u : 0u) << c.text;
    }
}

// Microseconds from the clock steps since the second: corrected by the IRIG
// delta unless the clock is not above it; the camera file's offset carries
// into the second.
TEST(TimeStamps, MicrosecondsFromClockSteps) {
    struct Case {
        uint32_t clockHz, deltaT, steps, offset;
        uint32_t second, us;
    };
    constexpr Case kCases[] = {
        {1000000, 0, 1, 999999, 1, 0},       // +1376 = 999999 and 1 us: the next second
        {1000000, 0, 1, 0, 0, 1},            // no offset
        {1000000, 0, 1, 1000, 0, 1001},      //
        {1000, 1000, 500, 0, 0, 500000},     // a clock not above the delta: no correction
        {1000, 2000, 500, 0, 0, 500000},     //
        {1000, 500, 250, 0, 0, 500000},      // 250 x 1000 / 500 = 500 steps of 1000
        {1000000, 0, 0, 999999, 0, 999999},  // no steps: 0 us, then the offset
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(10, 1280, 1024);
        f.File().nClockHz = c.clockHz;
        f.File().nIrigDeltaT = c.deltaT;
        f.File().nIrigWord = c.offset;
        SetText(f, "12000012320", c.steps);
        f.File().wStampYear = 2020;
        const _QV_GPSTIMING t = Read(f);
        const std::string what = std::to_string(c.clockHz) + "/" + std::to_string(c.deltaT) + "/" +
                                 std::to_string(c.steps) + "/" + std::to_string(c.offset);
        EXPECT_EQ(t.nHour, 12u) << what;
        EXPECT_EQ(t.nSecond, c.second) << what;
        EXPECT_EQ(t.nMicrosecond, c.us) << what;
    }
}

// A corrected stamp (QV_TIME_FRAME) is 2 s later on the J4, not wrapped at 24 h.
TEST(TimeStamps, CorrectedTimeCodeAddsTwoSeconds) {
    CameraObjectFixture f(10, 1280, 1024);
    SetText(f, "23595912320");
    f.File().wStampYear = 2020;
    ExpectStamp(Read(f, QV_TIME_FRAME), {0, 2020, 123, 24, 0, 1, 0, 0}, "corrected");
}

TEST(TimeStamps, Ieee1588Headers) {
    struct Case {
        uint32_t model;
        uint32_t fraction;
        Stamp expected;
    };
    // One day of seconds; the fraction in 8 ns ticks (28-bit signed) or in ns on the TR-M.
    const Case kCases[] = {
        {27, 125, {1, 1970, 2, 0, 0, 0, 2, 0}},         // 1000 ns, then the +1 us of the rounding
        {27, 0x0FFFFFFF, {1, 1970, 2, 0, 0, 0, 0, 0}},  // -8 ns
        {37, 125000, {1, 1970, 2, 0, 0, 0, 126, 0}},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 2560, 1440);
        StoreLE32(&f.cam.m_FwInfo.m_abBlock[4 * 15], 0x800);
        uint8_t* h = f.cam.m_LastFrame.m_abFrameHeader;
        std::memcpy(h, " 1588", 5);
        h[5] = 1;
        const uint64_t seconds = 86400;
        for (int i = 0; i < 5; ++i) h[7 + i] = static_cast<uint8_t>(seconds >> (8 * (4 - i)));
        StoreBE32(&h[12], c.fraction);
        ExpectStamp(Read(f), c.expected, std::to_string(c.model) + "/" + std::to_string(c.fraction));
    }
}

TEST(TimeStamps, TextProtocolBorderBlock) {
    CameraObjectFixture f(12, 1024, 1024);
    f.File().wStampYear = 2022;
    BorderBytes b{};
    b[17] = 1;
    const uint8_t digits[] = {3, 6, 5, 2, 3, 5, 9, 5, 8};  // day 365, 23:59:58
    std::memcpy(&b[39], digits, sizeof digits);
    StoreLE32(&b[48], 123456);
    f.cam.m_LastFrame.m_Border.Store(b.data());
    ExpectStamp(Read(f), {1, 2022, 365, 23, 59, 58, 123456, 0}, "border");
}

TEST(TimeStamps, CameraClockAndUnsupportedSources) {
    CameraObjectFixture f(27, 2560, 1440);
    f.fake.clockWords = {1000000000u, 0, 2, 0, 0};  // 1 s, clock set
    ExpectStamp(Read(f, QV_TIME_CLOCK), {1, 1970, 1, 0, 0, 1, 1, 0}, "clock");
    f.fake.failing.insert("PoGetTime");
    Read(f, QV_TIME_CLOCK, QV_ERR_NOT_SUPPORTED);
    _QV_GPSTIMING t{};
    t.nYear = 7;
    EXPECT_EQ(f.cam.ReadGPSTiming(55, &t), QV_ERR_NONE);
    EXPECT_EQ(t.nYear, 7u) << "another source leaves the record alone";
    CameraObjectFixture none(46, 1024, 1024);
    Read(none, QV_TIME_FRAME, QV_ERR_NOT_SUPPORTED);
}

TEST(ConvertFromTai, EpochAndCorrection) {
    _QV_GPSTIMING t{};
    ConvertFromTAI(0, false, 0, t);
    ExpectStamp(t, {0, 1970, 1, 0, 0, 0, 1, 0}, "0 ns");
    // 100 s, corrected with a 500 us period: + 1000 us, less the 36 s.
    t = {};
    ConvertFromTAI(100000000000, true, 500, t);
    ExpectStamp(t, {0, 1970, 1, 0, 1, 4, 1001, 0}, "corrected");
    // Before 36 s nothing is taken off.
    t = {};
    ConvertFromTAI(1000000000, true, 500, t);
    ExpectStamp(t, {0, 1970, 1, 0, 0, 1, 1001, 0}, "early");
}

// Against the C library's calendar over two centuries of dates.
TEST(ConvertFromTai, MatchesTimegm) {
    for (int year = 1970; year <= 2169; ++year) {
        for (const int yday : {0, 1, 30, 58, 59, 60, 180, 333, 364, 365}) {
            std::tm tm{};
            tm.tm_year = year - 1900;
            tm.tm_mon = 0;
            tm.tm_mday = 1 + yday;
            tm.tm_hour = (yday * 7) % 24;
            tm.tm_min = (year * 13) % 60;
            tm.tm_sec = (yday + year) % 60;
            const time_t seconds = timegm(&tm);  // normalises tm
            _QV_GPSTIMING t{};
            ConvertFromTAI(static_cast<int64_t>(seconds) * 1000000000 + 5000, false, 0, t);
            const std::string what = std::to_string(year) + " day " + std::to_string(yday);
            ASSERT_EQ(t.nYear, static_cast<uint32_t>(tm.tm_year + 1900)) << what;
            ASSERT_EQ(t.nDayOfYear, static_cast<uint32_t>(tm.tm_yday + 1)) << what;
            ASSERT_EQ(t.nHour, static_cast<uint32_t>(tm.tm_hour)) << what;
            ASSERT_EQ(t.nMinute, static_cast<uint32_t>(tm.tm_min)) << what;
            ASSERT_EQ(t.nSecond, static_cast<uint32_t>(tm.tm_sec)) << what;
            ASSERT_EQ(t.nMicrosecond, 6u) << what;
        }
    }
}

TEST(IrigRegisters, FramesPerSecondIsAtLeast1) {
    EXPECT_EQ(FramesPerSecond(10000000), 100u);
    EXPECT_EQ(FramesPerSecond(2000000000), 1u);  // 0.5, rounded up
    EXPECT_EQ(FramesPerSecond(3000000000), 1u);  // 0.33
    EXPECT_EQ(FramesPerSecond(0), 1u);
    const IrigSyncValues v = IrigSync(300000000, 3000000000, 100, 125);
    EXPECT_EQ(v.framesPerSecond, 1u);
    EXPECT_EQ(v.periodSteps, 300000000u - 100u);
}

TEST(IrigRegisters, SyncRegistersInTheTimeCodeModes) {
    CameraObjectFixture f(27, 2560, 1440);
    _CAMERA_FILE& file = f.File();
    file.nClockHz = 100000000;
    // Outside the time-code modes: the 2 us window only.
    f.cam.SetIRIGSyncParameters();
    EXPECT_EQ(f.fake.registerWrites, (std::vector<FakePort::RegisterWrite>{{384, 200}}));

    f.fake.registerWrites.clear();
    file.Settings.nSyncInCfg = 5;
    file.Settings.nPeriodSteps = 1000000;
    file.Settings.nPeriodNs = 10000000;  // 100 fps
    file.Settings.nIrigGpsJitter = 0;
    f.fake.registers[0] = 0x801;
    f.cam.SetIRIGSyncParameters();
    const std::vector<FakePort::RegisterWrite> expected = {
        {0, 0x001}, {72, 0}, {72, 1000000}, {76, 99}, {384, 30000}, {0, 0x801},
    };
    EXPECT_EQ(f.fake.registerWrites, expected);
    EXPECT_EQ(file.nIrigPeriodSteps, 1000000u);
    EXPECT_EQ(f.cam.m_Control.m_nIrigSyncPeriod, 1000000u);
    // The same period again: nothing.
    f.fake.registerWrites.clear();
    f.cam.SetIRIGSyncParameters();
    EXPECT_TRUE(f.fake.registerWrites.empty());
}

TEST(PivTiming, BlockInClockStepsUnderTheLock) {
    CameraObjectFixture f(27, 2560, 1440);
    _TIMING timing{};
    timing.wMode = 3;
    timing.wValue = 0x1234;
    for (uint32_t i = 0; i < 8; ++i) timing.anTimeNs[i] = 1000 * (i + 1);
    // Without capability bit 10: nothing reaches the port.
    EXPECT_EQ(f.cam.SendTiming(&timing), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(f.fake.calls.empty());

    f.cam.m_Id.m_nCapabilities = 0x400;
    f.File().nClockHz = 100000000;
    f.File().nClockDivider = 1;
    ASSERT_EQ(f.cam.SendTiming(&timing), QV_ERR_NONE);
    ASSERT_EQ(f.fake.timingBlocks.size(), 1u);
    const std::vector<uint8_t>& b = f.fake.timingBlocks[0];
    EXPECT_EQ(LoadLE16(&b[0]), 0x8003);
    EXPECT_EQ(LoadLE16(&b[2]), 0x1234);
    EXPECT_EQ(LoadLE32(&b[4]), 0u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(LoadLE32(&b[8 + 4 * i]), 100 * (i + 1)) << i;
    EXPECT_EQ(f.fake.locks, 1);
    EXPECT_EQ(f.fake.unlocks, 1);

    f.fake.failing.insert("PoSendTiming");
    EXPECT_EQ(f.cam.SendTiming(&timing), QV_ERR_PORT);
    EXPECT_EQ(f.fake.unlocks, 2);
    f.fake.lockScript = FakePort::LockScript::TimeOut;
    EXPECT_EQ(f.cam.SendTiming(&timing), QV_ERR_PORT);
    EXPECT_EQ(f.fake.unlocks, 2);
    EXPECT_EQ(f.fake.unheldUnlocks, 0);
}

TEST(IrigDeltaT, DefaultsByModelAndFromARecording) {
    struct Case {
        uint32_t model, deltaT;
    };
    constexpr Case kCases[] = {{11, 21000}, {21, 10000}, {10, 20000}, {27, 20000}};
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 1024);
        f.cam.InitIRIGDeltaT();
        EXPECT_EQ(f.File().nIrigDeltaT, c.deltaT) << c.model;
    }
    CameraObjectFixture f(27, 2560, 1440);
    f.cam.m_Id.m_nInterface = 4;
    f.fake.infoItems = {{201, 0}, {202, 2015}, {203, 777}, {204, 0}};
    f.File().nIrigWord = 5;
    f.cam.InitIRIGDeltaT();
    EXPECT_EQ(f.File().nIrigDeltaT, 20000u);
    EXPECT_EQ(f.File().wStampYear, 2015u);
    EXPECT_EQ(f.File().nIrigPeriodSteps, 777u);
    EXPECT_EQ(f.File().nIrigWord, 5u) << "a word of 0 leaves it";
}

}  // namespace
