// The register words of the register-word cameras (QV and D): one u16 per
// register, the register number in the high byte and the value in the low
// byte; a value wider than a byte goes into consecutive registers, least
// significant byte into the lowest register. The lists below are computed from
// the camera's view and a settings record; the camera object writes them with
// one data write each.
//
// Legend of the settings list: c = rows per frame, (binning + 1) x ROI height /
// (plus + 1); P = the period in steps the period check found; E = the record's
// exposure in steps; K1, K2, K3 = the camera file's extra rows, clocks per row
// and clock divider.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

using RegisterWords = std::vector<uint16_t>;

constexpr uint16_t RegisterWord(uint32_t reg, uint32_t value) {
    return static_cast<uint16_t>((reg & 0xFFu) << 8 | (value & 0xFFu));
}

// The D cameras (D3, D, D5) among the register-word cameras.
constexpr bool IsDCamera(RegisterWordModel m) {
    return m == RegisterWordModel::D3 || m == RegisterWordModel::D || m == RegisterWordModel::D5;
}

// Appends the low `bytes` bytes of value to registers first, first + 1, ...
void AppendRegisters(RegisterWords& words, uint32_t first, uint64_t value, int bytes);

// The settings list and what the write does after it.
struct SettingsWordList {
    RegisterWords words;
    uint32_t rows = 0;           // c: the rows of a frame, for the port's frame size
    uint32_t writtenPeriod = 0;  // the period the registers carry (camera file word nWrittenPeriod)
};
// Builds the settings list of S for a camera whose period check gave
// periodSteps. S keeps what the list decided: the exposure limited to the
// period (hardware revisions from 1) and the plus-mode row-table flag.
SettingsWordList BuildSettingsWords(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t periodSteps);

// Memory counters from the start address a to the stop address b (-1: none),
// with the post-trigger count (-1: none), of S at cam. Nothing (a refused
// list) when a stop address is given and S's frame length is 0.
std::optional<RegisterWords> MemoryCounterWords(const CameraView& cam, const _CAMERA_SETTINGS& S, bool start, int64_t a,
                                                int64_t b, int32_t postTrigger);

// The exposure register value: a long exposure of the written period less 100
// steps, or the period less the exposure less 2, never below 3.
uint32_t ExposureRegisterValue(uint32_t writtenPeriod, uint32_t exposureSteps, bool longExposure);
RegisterWords ExposureRegisterWords(uint32_t value);

// Timing registers of the QV6 and D5 cameras: the first five timing words, low
// byte and high byte each.
RegisterWords TimingWords(const uint16_t (&timingWords)[8]);
// The D3 camera's row offset: register 0x48 = the clocks per row less 3.
RegisterWords D3RowOffsetWords(uint32_t clocksPerRow);
// The fixed register set of the D5 sensor module with a sensor variant.
RegisterWords D5Words();

// The reset pulse: register 0xFE set, then cleared.
inline constexpr uint16_t kResetPulseOn = 0xFE01;
inline constexpr uint16_t kResetPulseOff = 0xFE00;
// Open-ended recording start: register 1 = 0, then register 0 = 0.
inline constexpr uint16_t kRecordFlagsWord = 0x0100;
inline constexpr uint16_t kRecordStartWord = 0x0000;
