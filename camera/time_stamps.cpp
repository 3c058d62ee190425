// Legend: h a frame header's bytes and b its border bytes; f the camera's
// file; L the clock steps since the second in a header (corrected by hSteps,
// the steps the IRIG period differs by); t the microseconds since 1970; r the
// day of the year being found; s seconds of a time of day; v a BCD value and
// c a character; i a digit pair's place.
#include "camera/time_stamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/calendar.h"

namespace {

constexpr uint32_t kUsPerSecond = 1000000;
constexpr int64_t kSecondsPerMinute = 60, kSecondsPerHour = 3600, kHoursPerDay = 24;

void Clear(_QV_GPSTIMING& out) { std::memset(&out, 0, sizeof out); }

void SetTimeOfDay(int64_t s, _QV_GPSTIMING& out) {
    out.nHour = static_cast<uint32_t>(s / kSecondsPerHour);
    out.nMinute = static_cast<uint32_t>(s % kSecondsPerHour / kSecondsPerMinute);
    out.nSecond = static_cast<uint32_t>(s % kSecondsPerMinute);
}

// --- IRIG-B bits: one header byte per bit position of the frame (non-zero = 1).
struct BcdField {
    uint8_t position, weight;
};
// clang-format off
constexpr BcdField kIrigSeconds[] = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {6, 10}, {7, 20}, {8, 40}};
constexpr BcdField kIrigMinutes[] = {{10, 1}, {11, 2}, {12, 4}, {13, 8}, {15, 10}, {16, 20}, {17, 40}};
constexpr BcdField kIrigHours[] = {{20, 1}, {21, 2}, {22, 4}, {23, 8}, {25, 10}, {26, 20}};
constexpr BcdField kIrigDays[] = {{30, 1}, {31, 2}, {32, 4}, {33, 8}, {35, 10}, {36, 20}, {37, 40}, {38, 80},
                                  {40, 100}, {41, 200}};
// clang-format on
// The control functions: 27 bits in three groups, the position markers 59 and 69 between them.
constexpr uint8_t kControlGroups[3] = {50, 60, 70};
constexpr uint8_t kControlGroupBits = 9;
constexpr size_t kIrigBitsBytes = 79;

template <size_t N>
uint32_t Bcd(std::span<const uint8_t> h, const BcdField (&fields)[N]) {
    uint32_t v = 0;
    for (const BcdField& f : fields)
        if (h[f.position] != 0) v += f.weight;
    return v;
}

void DecodeIrigBits(std::span<const uint8_t> h, uint32_t year, _QV_GPSTIMING& out) {
    if (h.size() < kIrigBitsBytes) return;
    // The frame carries the second the code started in; the frame belongs to the next.
    int64_t s =
        Bcd(h, kIrigHours) * kSecondsPerHour + Bcd(h, kIrigMinutes) * kSecondsPerMinute + Bcd(h, kIrigSeconds) + 1;
    s %= kHoursPerDay * kSecondsPerHour;
    SetTimeOfDay(s, out);
    out.nDayOfYear = Bcd(h, kIrigDays);
    out.nYear = year;
    uint32_t status = 0, bit = 0;
    for (const uint8_t first : kControlGroups)
        for (uint8_t i = 0; i < kControlGroupBits; ++i, ++bit)
            if (h[first + i] != 0) status |= 1u << bit;
    out.nStatus = status != 0 ? status : 1;
    out.bValid = 1;
    out.nMicrosecond = 0;
}

// --- The binary-protocol cameras' headers.
constexpr uint32_t kCapsTimeCodeBit = 0x800;  // capability bit 11
constexpr char k1588Tag[] = " 1588";
constexpr size_t k1588TagBytes = 5;
constexpr size_t k1588ValidByte = 5;
constexpr size_t k1588SecondsByte = 7, k1588SecondsBytes = 5;
constexpr size_t k1588FractionByte = 12;
constexpr int64_t k1588TickNs = 8, k1588TicksPerSecond = 125000000, kNsPerSecond = 1000000000;
constexpr uint32_t k1588FractionMask = 0x0FFFFFFF, k1588FractionSign = 0x08000000;
constexpr int64_t k1588FractionSpan = 0x10000000;

// The time-code text: hhmmss, the day (ddd, or dd and a hex month), yy, then
// the clock steps since the second as a little-endian word.
constexpr size_t kTextZeroBytes = 11;
constexpr size_t kTextDayByte = 6, kTextMonthByte = 8, kTextYearByte = 9;
constexpr size_t kTextStepsByte = 11;
constexpr size_t kTextBytes = 15;
constexpr uint32_t kSyncInMonthDay = 6;   // the J group reads month and day in this mode
constexpr uint32_t kSyncInDayOfYear = 5;  // the Z group without capability bit 11 reads the day of year here
constexpr uint32_t kSyncInNoStatus = 7;
constexpr uint32_t kNoStatus = 0x55555555;
constexpr int kCenturyPivot = 69;  // years above it are in the 1900s
constexpr uint32_t kCorrectionOffJFirmware = 159, kCorrectionOffZFirmware = 211;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }
int Value(uint8_t c) { return c - '0'; }
int HexValue(uint8_t c) {
    if (Digit(c)) return Value(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void Decode1588(const CameraView& cam, std::span<const uint8_t> h, bool corrected, _QV_GPSTIMING& out) {
    uint64_t seconds = 0;
    for (size_t i = 0; i < k1588SecondsBytes; ++i) seconds = seconds << 8 | h[k1588SecondsByte + i];
    const uint32_t fraction = LoadBE32(&h[k1588FractionByte]);
    int64_t ns = 0;
    if (cam.traits.trMini) {
        ns = static_cast<int64_t>(seconds) * kNsPerSecond + fraction;
    } else {
        // A signed 28-bit count of 8 ns ticks.
        int64_t ticks = fraction & k1588FractionMask;
        if ((ticks & k1588FractionSign) != 0) ticks -= k1588FractionSpan;
        ns = (static_cast<int64_t>(seconds) * k1588TicksPerSecond + ticks) * k1588TickNs;
    }
    ConvertFromTAI(ns, corrected, cam.file.Settings.nPeriodNs / 1000, out);
    out.bValid = h[k1588ValidByte];
}

void DecodeTimeCode(const CameraView& cam, std::span<const uint8_t> h, uint32_t lockFlag, bool corrected,
                    _QV_GPSTIMING& out) {
    if (std::all_of(h.begin(), h.begin() + kTextZeroBytes, [](uint8_t c) { return c == '0'; })) return;
    for (size_t i = 0; i < kTextDayByte; ++i)
        if (!Digit(h[i])) return;
    if (!Digit(h[kTextYearByte]) || !Digit(h[kTextYearByte + 1])) return;

    const _CAMERA_FILE& f = cam.file;
    const _CAMERA_SETTINGS& s = f.Settings;
    const ModelGroup group = cam.traits.group;
    const bool jMonthDay =
        group == ModelGroup::J && cam.Fw().Has(kFwMonthDayTimeCode) && s.nSyncInCfg == kSyncInMonthDay;
    const bool timeCodeCaps = (cam.id.capabilities & kCapsTimeCodeBit) != 0;

    const int yy = Value(h[kTextYearByte]) * 10 + Value(h[kTextYearByte + 1]);
    const uint32_t year = yy == 0 ? f.wStampYear : static_cast<uint32_t>(yy > kCenturyPivot ? 1900 + yy : 2000 + yy);
    if (year == 0) return;

    // The day: of the month with a month digit, or of the year.
    if (!Digit(h[kTextDayByte]) || !Digit(h[kTextDayByte + 1])) return;
    const int dd = Value(h[kTextDayByte]) * 10 + Value(h[kTextDayByte + 1]);
    bool monthDay = false;
    if (group == ModelGroup::J)
        monthDay = jMonthDay;
    else
        monthDay = !(group == ModelGroup::Z && !timeCodeCaps && s.nSyncInCfg == kSyncInDayOfYear);
    int day = 0;
    if (monthDay) {
        // The month digit comes from the camera: only 1-12 name a month.
        const int month = HexValue(h[kTextMonthByte]);
        if (month < 1 || month > 12) return;
        day = dd;
        for (int m = 0; m < month - 1; ++m) day += kMonthDays[m] + (m == 1 ? IsLeapYear(static_cast<int>(year)) : 0);
    } else {
        if (!Digit(h[kTextMonthByte])) return;
        day = dd * 10 + Value(h[kTextMonthByte]);
    }

    int64_t sec = (Value(h[0]) * 10 + Value(h[1])) * kSecondsPerHour +
                  (Value(h[2]) * 10 + Value(h[3])) * kSecondsPerMinute + Value(h[4]) * 10 + Value(h[5]);
    if (corrected) sec += jMonthDay ? 1 : 2;

    // The microseconds: clock steps since the second, corrected for the IRIG
    // period the camera runs at.
    const int64_t clock = f.nClockHz;
    const int64_t hSteps = f.nIrigPeriodSteps != 0
                               ? int64_t{FramesPerSecond(s.nPeriodNs)} * (int64_t{s.nPeriodSteps} - f.nIrigPeriodSteps)
                               : int64_t{f.nIrigDeltaT};
    int64_t L = LoadLE32(&h[kTextStepsByte]);
    uint32_t us = 0;
    if (L != 0) {
        const bool correctionOff = (group == ModelGroup::J && cam.id.firmware > kCorrectionOffJFirmware) ||
                                   (group == ModelGroup::Z && cam.id.firmware > kCorrectionOffZFirmware);
        // A clock not above the correction has nothing to correct by.
        if (!correctionOff && clock > hSteps)
            L = L * clock / (clock - hSteps) + cam.SensorRegWord(SensorReg::ReadOutDelay);
        if (clock != 0) us = static_cast<uint32_t>((L * kUsPerSecond + clock / 2) / clock % kUsPerSecond);
    }

    out.nYear = year;
    out.nDayOfYear = static_cast<uint32_t>(day);
    out.bValid = lockFlag;
    if (f.nIrigWord != 0) {
        us += f.nIrigWord;
        if (us >= kUsPerSecond) {
            us %= kUsPerSecond;
            ++sec;
        }
    }
    out.nMicrosecond = us;
    SetTimeOfDay(sec, out);
    if (group == ModelGroup::Z && s.nSyncInCfg == kSyncInNoStatus && !timeCodeCaps) out.nStatus = kNoStatus;
}

void DecodeBinary(const CameraView& cam, std::span<const uint8_t> h, uint32_t lockFlag, bool corrected,
                  _QV_GPSTIMING& out) {
    if (h.size() < kTextBytes) return;
    const bool has1588 = cam.Fw().Has(kFwIeee1588);
    if (has1588 && std::memcmp(h.data(), k1588Tag, k1588TagBytes) == 0) {
        Decode1588(cam, h, corrected, out);
        return;
    }
    DecodeTimeCode(cam, h, lockFlag, corrected, out);
}

// --- The text-protocol cameras' per-frame block: IRIG digits of value 0-9.
constexpr size_t kBorderIrigPresent = 17;
constexpr size_t kBorderDays = 39, kBorderHours = 42, kBorderMinutes = 44, kBorderSeconds = 46;
constexpr size_t kBorderMicroseconds = 48;
constexpr size_t kBorderStampBytes = 52;

void DecodeBorder(std::span<const uint8_t> b, uint32_t year, _QV_GPSTIMING& out) {
    if (b.size() < kBorderStampBytes) return;
    auto two = [&](size_t i) { return uint32_t{b[i]} * 10 + b[i + 1]; };
    out.bValid = b[kBorderIrigPresent];
    out.nYear = year;
    out.nDayOfYear = uint32_t{b[kBorderDays]} * 100 + two(kBorderDays + 1);
    out.nHour = two(kBorderHours);
    out.nMinute = two(kBorderMinutes);
    out.nSecond = two(kBorderSeconds);
    out.nMicrosecond = LoadLE32(&b[kBorderMicroseconds]);
}

}  // namespace

bool DecodeFrameStamp(const CameraView& cam, const FrameStamp& frame, bool corrected, _QV_GPSTIMING& out) {
    Clear(out);
    switch (cam.traits.stamps) {
    case TimeStamps::IrigBits: DecodeIrigBits(frame.header, cam.file.wStampYear, out); return true;
    case TimeStamps::Binary: DecodeBinary(cam, frame.header, frame.lockFlag, corrected, out); return true;
    case TimeStamps::Border: DecodeBorder(frame.border, cam.file.wStampYear, out); return true;
    case TimeStamps::None: break;
    }
    return false;
}

void ConvertFromTAI(int64_t ns, bool correct, uint32_t periodUs, _QV_GPSTIMING& out) {
    constexpr int64_t kTaiOffsetUs = 36000000;  // TAI runs 36 s ahead of UTC
    constexpr int64_t kUsPerMinute = 60000000, kUsPerHour = 3600000000, kUsPerDay = 86400000000;
    constexpr int kEpochYear = 1970, kDaysPerYear = 365;
    int64_t t = (ns + 1000) / 1000;
    if (correct) {
        t += 2 * int64_t{periodUs};
        if (t >= kTaiOffsetUs) t -= kTaiOffsetUs;
    }
    out.nMicrosecond = static_cast<uint32_t>(t % kUsPerSecond);
    out.nSecond = static_cast<uint32_t>(t / kUsPerSecond % 60);
    out.nMinute = static_cast<uint32_t>(t / kUsPerMinute % 60);
    out.nHour = static_cast<uint32_t>(t / kUsPerHour % 24);
    const int64_t days = t / kUsPerDay;
    int year = static_cast<int>(kEpochYear + days / kDaysPerYear);
    int64_t r = days % kDaysPerYear;
    // The leap days since 1970 of the year first guessed, counted once.
    const int leapDays = LeapYearCount(year - 1) - LeapYearCount(kEpochYear);
    while (r < leapDays) {
        --year;
        r += kDaysPerYear + IsLeapYear(year);
    }
    out.nYear = static_cast<uint32_t>(year);
    out.nDayOfYear = static_cast<uint32_t>(r - leapDays + 1);
}

uint32_t FramesPerSecond(uint32_t periodNs) {
    if (periodNs == 0) return 1;
    const double fps = std::floor(1e9 / periodNs + 0.5);
    return fps < 1 ? 1 : static_cast<uint32_t>(fps);
}
