// Legend (besides that of register_words.h): S the settings record; f the
// camera's file, or the bytes of one frame in the memory counters; K1, K2, K3
// the file's extra rows, clocks per row and clock divider; c the rows per
// frame; P the period in steps as written; w the register words being built;
// q the idle rows of a D camera and r its idle window, in eighths of a step;
// a, b the start and stop byte addresses of the memory counters, h the start
// in address units, L its QV3 register form, m the start in blocks, r the stop
// in address units; t the frames between the addresses and u the stop word
// (frames, or pairs of a double exposure, less one); m a register-word model
// where one is asked about.
#include "camera/register_words.h"

#include <algorithm>

#include "camera/clock_steps.h"
#include "camera/less_or_zero.h"
#include "camera/size_rules.h"

using sizes::DoubleExposure;

namespace {

using RW = RegisterWordModel;

// Registers of the settings list.
constexpr uint32_t kRegSensor50 = 0x50, kRegSensor51 = 0x51, kRegSensor30 = 0x30;
constexpr uint32_t kRegIdleStart = 0x38;   // 0x38-0x3A, 24 bits
constexpr uint32_t kRegIdleWindow = 0x4C;  // 0x4C-0x4E, 24 bits
constexpr uint32_t kRegExposure = 0x04;    // 0x04-0x07
constexpr uint32_t kRegRowTableOn = 0x68;
constexpr uint32_t kRegRowLow = 0x69, kRegRowHigh = 0x6A;
constexpr uint32_t kRegFirstRow = 0x0C;  // 0x0C-0x0D
constexpr uint32_t kRegLastRow = 0x10;   // 0x10-0x11
constexpr uint16_t kPlusWord = 0x1201, kPlusWordColour = 0x1202;
constexpr uint32_t kRegFlags1 = 0x01, kRegFlags2 = 0x02;
constexpr uint32_t kRegPeriod = 0x28;  // 0x28-0x2B
constexpr uint32_t kRegPixelGain = 0x2C;
constexpr uint32_t kRegVideoMode = 0x6C;

// Flag-word bits the list reads and writes.
constexpr uint32_t kFlagRowTable = 0x80;  // bit 7: the plus mode reads a table of rows

// Firmware thresholds (above them the register exists).
constexpr uint32_t kIdleStartTwoRowsFirmware = 20;  // QV4: the idle start counts two rows a pass
constexpr uint32_t kIdleWindowFirmware = 17;        // D cameras
constexpr uint32_t kFlags2Firmware = 12;
constexpr uint32_t kVideoModeFirmware = 41;
constexpr uint32_t kShortPeriodFirstFirmware = 43, kShortPeriodLastFirmware = 49;  // QV4: period less 2

// The idle window of the D cameras: rows before it, and its unit.
constexpr int64_t kIdleRowsD = 8, kIdleRowsD5 = 200;
constexpr int64_t kIdleUnitsPerStep = 8, kIdleWindowMargin = 32;
constexpr int64_t kIdleWindowNone = -1;

// Margins of the period registers.
constexpr uint32_t kExposureMargin = 2;  // exposure to the end of the period
constexpr uint32_t kPeriodMargin = 3, kShortPeriodMargin = 2;

// QV4 gain code by gain level.
constexpr uint32_t kQv4GainBits[4] = {1, 3, 0, 4};
constexpr uint32_t kPixelGainBase = 2;

bool IsQvCamera(RW m) { return m == RW::Qv3 || m == RW::Qv4 || m == RW::Qv5 || m == RW::Qv6 || m == RW::Qv7; }

// Memory counters.
constexpr uint16_t kCounterSetupWords[] = {0x1807, 0x191F};  // the first QV3's counter set-up
constexpr uint16_t kCounterStartEarly = 0x1A12, kCounterStart = 0x1A13, kCounterStop = 0x1A10;
constexpr uint32_t kRegStartAddress = 0x1C;  // 0x1C-0x1F
constexpr uint32_t kRegStopAddress = 0x20;   // 0x20-0x23 (0x20-0x22 after the first QV3)
constexpr uint32_t kRegPostTrigger = 0x24;   // 0x24-0x26
constexpr int64_t kAddressUnit = 10;         // the first QV3 and the QV3 count addresses in tens of bytes
constexpr int64_t kBlockUnit = 16;           // the others in 16-byte blocks
constexpr int64_t kQv6BlockNum = 148, kQv6BlockDen = 147;
constexpr uint32_t kFlagPostMargin = 0x40;  // flag-word bit 6: the post-trigger count keeps a margin
constexpr uint32_t kQv4MarginFirmware = 51, kQv4MarginHwVersion = 4;

// Timing registers.
constexpr uint32_t kRegTiming = 0x54;  // 0x54-0x5D: five words, low byte then high byte
constexpr uint32_t kTimingWordCount = 5;
constexpr uint32_t kRegRowOffset = 0x48;
constexpr uint32_t kRowOffsetClocks = 3;
// clang-format off
constexpr uint16_t kD5ModuleWords[] = {
    RegisterWord(0x54, 0),   RegisterWord(0x55, 100), RegisterWord(0x56, 170), RegisterWord(0x57, 190),
    RegisterWord(0x58, 10),  RegisterWord(0x59, 160), RegisterWord(0x5A, 255), RegisterWord(0x5B, 2),
    RegisterWord(0x5C, 255), RegisterWord(0x5D, 255), RegisterWord(0x5E, 200), RegisterWord(0x5F, 200),
};
// clang-format on

}  // namespace

void AppendRegisters(RegisterWords& words, uint32_t first, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        words.push_back(RegisterWord(first + static_cast<uint32_t>(i), static_cast<uint32_t>(value >> (8 * i))));
}

SettingsWordList BuildSettingsWords(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t periodSteps) {
    const RW model = cam.traits.registerWords;
    const _CAMERA_FILE& f = cam.file;
    const uint32_t K1 = f.nExtraRows, K2 = f.nClocksPerRow, K3 = f.nClockDivider;
    const uint32_t firmware = cam.id.firmware;
    const bool plus = S.bPlus != 0;
    const uint32_t c = (S.nBinning + 1) * S.nRoiHeight / (plus ? 2 : 1);
    uint32_t P = periodSteps;
    SettingsWordList out;
    RegisterWords& w = out.words;
    out.rows = c;

    // 1. The sensor's own registers, and the QV4's idle start.
    const bool pair = model == RW::Qv4 || model == RW::Qv5 || model == RW::Qv7 || model == RW::D3 ||
                      (model == RW::Qv3 && !cam.traits.earlyQv3);
    if (pair) {
        w.push_back(RegisterWord(kRegSensor50, f.nReg50Value));
        w.push_back(RegisterWord(kRegSensor51, f.nReg51Value));
    }
    if (model == RW::Qv5 || model == RW::Qv7 || model == RW::D3) w.push_back(RegisterWord(kRegSensor30, f.nReg30Value));
    if (model == RW::Qv4) {
        const uint32_t idle = ComputeSensorIdleStart(S.nPeriodSteps - S.nExposureSteps, c + K1, K2, K3,
                                                     DoubleExposure(S) ? 1 : 0, firmware > kIdleStartTwoRowsFirmware);
        AppendRegisters(w, kRegIdleStart, idle, 3);
    }

    // 2. The D cameras' idle window, in eighths of a step.
    if (IsDCamera(model) && firmware > kIdleWindowFirmware) {
        const int64_t q = (model == RW::D5 ? kIdleRowsD5 : kIdleRowsD) + int64_t{c + 1} * K2;
        int64_t r = kIdleUnitsPerStep * (int64_t{P} - S.nExposureSteps) - 2 * q - kIdleWindowMargin;
        if (DoubleExposure(S)) r -= q;
        if (r < 0 || model == RW::D3) r = kIdleWindowNone;
        AppendRegisters(w, kRegIdleWindow, static_cast<uint64_t>(r), 3);
    }

    // 3. Double exposures read out twice within the period.
    if (DoubleExposure(S)) P -= ComputeReadOutSteps(c + K1, K2, K3);
    out.writtenPeriod = P;

    // 4. The exposure: the first hardware takes it as it is; later hardware
    // counts the time after it, so it is first limited to the period.
    uint32_t exposureValue = S.nExposureSteps;
    if (cam.id.hwRevision != 0) {
        const uint32_t limit = LessOrZero(P, kExposureMargin);
        S.nExposureSteps = std::min(S.nExposureSteps, limit);
        exposureValue = limit - S.nExposureSteps;
    }
    AppendRegisters(w, kRegExposure, exposureValue, 4);

    // 5. The rows read: a table of rows in the D cameras' plus mode, else a window.
    if (IsDCamera(model) && cam.id.plusCapable != 0 && plus) {
        S.nFlags1 |= kFlagRowTable;
        w.push_back(RegisterWord(kRegRowTableOn, 1));
        const uint32_t first = (S.nBinning + 1) * S.nRoiY;
        auto row = [&](uint32_t r) {
            w.push_back(RegisterWord(kRegRowLow, r));
            w.push_back(RegisterWord(kRegRowHigh, r >> 8));
        };
        if (cam.id.color == 0) {
            for (uint32_t i = 0; i < c; ++i) row(first + 2 * i);
        } else {
            // A colour row pair is two sensor rows side by side.
            for (uint32_t i = 0; i < c; i += 2) {
                row(first + 2 * i);
                row(first + 2 * i + 1);
            }
        }
        AppendRegisters(w, kRegFirstRow, 0, 2);
        AppendRegisters(w, kRegLastRow, c - 1, 2);
    } else {
        S.nFlags1 &= ~kFlagRowTable;
        const uint32_t first = (S.nBinning + 1) * S.nRoiY / (plus ? 2 : 1);
        AppendRegisters(w, kRegFirstRow, first, 2);
        AppendRegisters(w, kRegLastRow, first + c - 1, 2);
    }

    // 6. The QV cameras' plus mode.
    if (IsQvCamera(model) && cam.id.plusCapable != 0 && plus)
        w.push_back(model == RW::Qv4 || cam.id.color != 0 ? kPlusWordColour : kPlusWord);

    // 7. The flag words.
    w.push_back(RegisterWord(kRegFlags1, S.nFlags1));
    if (firmware > kFlags2Firmware) w.push_back(RegisterWord(kRegFlags2, S.nFlags2));

    // 8. The period, but on the first QV3 hardware.
    if (!(model == RW::Qv3 && cam.id.hwRevision == 0)) {
        const bool shortMargin =
            model == RW::Qv4 && firmware >= kShortPeriodFirstFirmware && firmware <= kShortPeriodLastFirmware;
        AppendRegisters(w, kRegPeriod, P - (shortMargin ? kShortPeriodMargin : kPeriodMargin), 4);
    }

    // 9. The pixel gain, with the gain level on the QV4.
    if (model != RW::Qv3) {
        uint32_t gain = kPixelGainBase - S.nPixGain;
        if (model == RW::Qv4) gain |= kQv4GainBits[S.nGain < std::size(kQv4GainBits) ? S.nGain : 0] << 2;
        w.push_back(RegisterWord(kRegPixelGain, gain));
    }

    // 10. The video output of the cameras with flash.
    if (cam.id.hasFlash != 0 && firmware > kVideoModeFirmware) w.push_back(RegisterWord(kRegVideoMode, S.nVideoMode));
    return out;
}

std::optional<RegisterWords> MemoryCounterWords(const CameraView& cam, const _CAMERA_SETTINGS& S, bool start, int64_t a,
                                                int64_t b, int32_t postTrigger) {
    const RW model = cam.traits.registerWords;
    const int64_t h = a / kAddressUnit;
    RegisterWords w;
    if (cam.traits.earlyQv3) {
        w.assign(std::begin(kCounterSetupWords), std::end(kCounterSetupWords));
        w.push_back(start ? kCounterStartEarly : kCounterStop);
        const uint64_t L = static_cast<uint64_t>(((h >> 11) << 14 & 0x7FFFFFF) | (h & 0x7FF) | ((h >> 24) << 28));
        AppendRegisters(w, kRegStartAddress, L, 4);
        if (b != -1) {
            const int64_t r = b / kAddressUnit - 1;
            const uint64_t stop =
                static_cast<uint64_t>((r & 0x7FF) | (8 * r & 0x7FFC000) | (16 * r & 0x30000000) | ((r >> 26) << 30));
            AppendRegisters(w, kRegStopAddress, stop, 4);
        }
        if (postTrigger > 0) AppendRegisters(w, kRegPostTrigger, static_cast<uint32_t>(postTrigger - 1), 3);
        return w;
    }
    int64_t m = model == RW::Qv3 ? h : a / kBlockUnit;
    if (model == RW::Qv6) m = m / kQv6BlockDen * kQv6BlockNum;
    w.push_back(start ? kCounterStart : kCounterStop);
    AppendRegisters(w, kRegStartAddress, static_cast<uint64_t>(((m >> 10) << 13 & 0x7FFFFFFF) | (m & 0x3FF)), 4);
    if (b != -1) {
        const int64_t f = int64_t{S.nRoiHeight} * cam.file.nMaxWidth * (S.nBinning + 1) / (S.bPlus != 0 ? 2 : 1);
        // A frame of no bytes counts no frames between the addresses.
        if (f == 0) return std::nullopt;
        const int64_t t = (f + b - a - 1) / f;  // a partial frame counts as one
        const int64_t u = (DoubleExposure(S) ? (t + 1) / 2 : t) - 1;
        AppendRegisters(w, kRegStopAddress, static_cast<uint64_t>(u), 3);
        int64_t post = u;
        if ((S.nFlags1 & kFlagPostMargin) != 0) {
            const bool margin3 =
                model == RW::Qv4 && cam.id.firmware > kQv4MarginFirmware && cam.id.hwVersion > kQv4MarginHwVersion;
            post = margin3 ? (postTrigger <= 2 ? 0 : postTrigger - 3) : (postTrigger < 1 ? 0 : postTrigger - 1);
        }
        AppendRegisters(w, kRegPostTrigger, static_cast<uint64_t>(post), 3);
    }
    return w;
}

uint32_t ExposureRegisterValue(uint32_t writtenPeriod, uint32_t exposureSteps, bool longExposure) {
    constexpr uint32_t kLongExposureMargin = 100;
    constexpr int64_t kShortestValue = 3;
    if (longExposure) return writtenPeriod - kLongExposureMargin;
    return static_cast<uint32_t>(
        std::max<int64_t>(int64_t{writtenPeriod} - exposureSteps - kExposureMargin, kShortestValue));
}

RegisterWords ExposureRegisterWords(uint32_t value) {
    RegisterWords w;
    AppendRegisters(w, kRegExposure, value, 4);
    return w;
}

RegisterWords TimingWords(const uint16_t (&timingWords)[8]) {
    RegisterWords w;
    for (uint32_t k = 0; k < kTimingWordCount; ++k) AppendRegisters(w, kRegTiming + 2 * k, timingWords[k], 2);
    return w;
}

RegisterWords D3RowOffsetWords(uint32_t clocksPerRow) {
    return {RegisterWord(kRegRowOffset, clocksPerRow - kRowOffsetClocks)};
}

RegisterWords D5Words() { return RegisterWords(std::begin(kD5ModuleWords), std::end(kD5ModuleWords)); }
