// The pixel-sensitivity correction. With the sensor evenly lit by the user, the
// camera records one or two levels per gain level (the family's plan), each
// averaged and turned into per-pixel gains for its single-point slot; the
// bank is then saved to the calibration file.
//
// Nothing of the bank changes until every level has been measured: a level
// whose recording or read fails ends the run with that error, the slots and
// the file as they were. The settings record is restored byte for byte on
// every path.
#include "calibration/sensitivity_correction.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/calibration_plan_tables.h"
#include "calibration/measuring_settings.h"
#include "camera/clock_steps.h"
#include "camera/j6_periods.h"
#include "camera/models/sensitivity_rules.h"
#include "camera/roi_j6.h"

namespace {

constexpr uint32_t kNoticeKind = 1;   // sensitivity notices; 0 is the background acquisition's
constexpr uint32_t kSampleBits = 16;  // gains are stored as 16-bit words

// Settings the run measures with.
constexpr uint32_t kFormatRaw = 0;
constexpr uint32_t kFormatWords = 1;
constexpr uint32_t kDepthBytes = 8, kDepthTen = 10, kDepthTwelve = 12;

// Burst lengths: 2^shift frames.
constexpr uint32_t kShift16 = 4, kShift32 = 5, kShift64 = 6;

// Periods just past the read-out leave this many steps for the sensor to settle.
constexpr uint32_t kSettleSteps = 30;
constexpr uint32_t kQv3SecondLevelExtraUs = 20;
constexpr uint32_t kQv4ShortPeriodUs = 200;
// D3: the second level runs just past the exposure, and at least at 2000 us.
constexpr uint32_t kD3LongExposureUs = 1996, kD3ExposureMarginUs = 5, kD3ShortPeriodUs = 2000;
constexpr uint32_t kD3SecondLevelPauseMs = 100;
// Two-period plans (first and second bank).
constexpr uint32_t kJ3ExposureUs[2] = {900, 450};
constexpr uint32_t kJ3PeriodsUs[2][2] = {{2000, 1000}, {1000, 500}};
constexpr uint32_t kJ5PeriodsUs[2][2] = {{5000, 2000}, {2500, 1001}};
constexpr uint32_t kJ5SlotsPerBank = 6;  // the second bank's levels follow the first's six

// J6: each window has three periods; the shutter line shows when the exposure
// comes within 5 row times of the period.
constexpr uint32_t kJ6StepsPerWindow = 3;
constexpr uint32_t kJ6LineRows = 5;
constexpr uint32_t kJ6RowColumns = 8;  // row time: columns / 8 + 6 steps, + 8 from firmware 101
constexpr uint32_t kJ6RowBase = 6, kJ6RowBaseLater = 8;
constexpr uint32_t kJ6LaterRowFirmware = 101;

struct Level {
    uint32_t slot = 0;
    bool singles = false;  // single-frame recordings (AcquireAndAverage1), else one burst
    uint32_t shift = kShift32;
    std::optional<uint32_t> periodSteps = std::nullopt;
    std::optional<uint32_t> exposureSteps = std::nullopt;
    uint32_t pauseMs = 0;  // after the settings write
    uint32_t step = 0, flag = 0;
    bool rawMode = false;  // recorded in raw mode, the memory erased after
};

struct Plan {
    std::vector<Level> levels;
    bool ratio = false;        // the darker level is scaled to the brighter one
    bool rewriteDacs = false;  // the gain level's DAC set goes with the next settings write
};

// Microseconds and nanoseconds in the camera's clock steps.
struct Clock {
    uint32_t hz, divider;
    uint32_t Us(uint32_t us) const { return US2Steps(hz, divider, us); }
    uint32_t Ns(int32_t ns) const { return NS2Steps(hz, divider, static_cast<uint32_t>(std::max(ns, 0))); }
    uint32_t ToUs(uint32_t steps) const { return Steps2US(hz, divider, steps); }
};

Clock ClockOf(const CalibrationCamera& cam) { return {cam.file.nClockHz, cam.file.nClockDivider}; }

// The period and exposure words, in steps and as set.
void SetPeriod(const CalibrationCamera& cam, uint32_t steps) {
    _CAMERA_SETTINGS& s = cam.Settings();
    s.nPeriodSteps = steps;
    s.nPeriodNs = Steps2NS(cam.file.nClockHz, cam.file.nClockDivider, steps);
}
void SetExposure(const CalibrationCamera& cam, uint32_t steps) {
    _CAMERA_SETTINGS& s = cam.Settings();
    s.nExposureSteps = steps;
    s.nExposureNs = Steps2NS(cam.file.nClockHz, cam.file.nClockDivider, steps);
}

uint32_t DepthOf(const CalibrationCamera& cam, SensitivityFormat format) {
    switch (format) {
    case SensitivityFormat::Bytes: return kDepthBytes;
    case SensitivityFormat::Ten: return kDepthTen;
    case SensitivityFormat::Twelve: return kDepthTwelve;
    case SensitivityFormat::Kept: break;
    }
    return cam.Settings().nPixDepth;
}

// The settings every level starts from: the sample format of the family, no
// binning or processing, the whole sensor (the J6 keeps its window), the
// background subtracted, and the bank's plus mode.
void ApplyMeasuringSettings(const CalibrationCamera& cam, const SensitivityRules& rules) {
    _CAMERA_SETTINGS& s = cam.Settings();
    if (rules.format != SensitivityFormat::Kept) {
        s.nImgFormat = rules.format == SensitivityFormat::Bytes ? kFormatRaw : kFormatWords;
        s.nPixDepth = DepthOf(cam, rules.format);
    }
    ApplyNeutralRecording(s);
    s.nCiMode = 0;
    if (rules.plan != SensitivityPlan::J6) {
        s.nRoiX = 0;
        s.nRoiY = 0;
        s.nRoiWidth = cam.file.nMaxWidth;
        s.nRoiHeight = cam.file.nMaxHeight;
    }
    s.nFlags1 = 0;
    s.nRoiPixels = s.nRoiWidth * s.nRoiHeight;
    s.bNoiseRed = 1;  // the levels are measured with the background subtracted
    s.bPlus = cam.calBank2;
}

// The family's levels under the measuring settings; readOut is the read-out
// time of the whole sensor in steps.
Plan PlanOf(const CalibrationCamera& cam, const SensitivityRules& rules, uint32_t readOut) {
    const _CAMERA_SETTINGS& s = cam.Settings();
    const Clock clock = ClockOf(cam);
    const uint32_t b = cam.calBank2 != 0 ? 1 : 0;
    const uint32_t g = s.nGain;
    const uint32_t exposure = s.nExposureSteps;
    const uint32_t pastReadOut = std::max(exposure, readOut) + kSettleSteps;
    Plan plan;
    auto& L = plan.levels;
    switch (rules.plan) {
    case SensitivityPlan::None:
    case SensitivityPlan::J6: break;
    case SensitivityPlan::Qv3:
        L.push_back({.slot = g, .shift = kShift16, .flag = 1});
        if (!rules.oneLevel)
            L.push_back({.slot = g + 4,
                         .shift = kShift16,
                         .periodSteps = readOut + exposure + clock.Us(kQv3SecondLevelExtraUs)});
        break;
    case SensitivityPlan::Qv4:
        L.push_back({.slot = 0, .singles = true, .shift = kShift16, .flag = 1});
        L.push_back({.slot = 1, .shift = kShift16});
        L.push_back({.slot = 2, .shift = kShift16, .periodSteps = clock.Us(kQv4ShortPeriodUs), .step = 1});
        break;
    case SensitivityPlan::Qv5:
        L.push_back({.slot = 0, .singles = true, .shift = kShift16, .flag = 1});
        L.push_back({.slot = 1, .shift = kShift16, .periodSteps = pastReadOut, .step = 1});
        break;
    case SensitivityPlan::Qv6:
        L.push_back({.slot = 0, .periodSteps = 3 * readOut / 2 + exposure});
        L.push_back({.slot = 1, .periodSteps = pastReadOut, .step = 1});
        break;
    case SensitivityPlan::D3: {
        const uint32_t exposureUs = clock.ToUs(exposure);
        const uint32_t second =
            exposureUs > kD3LongExposureUs ? exposure + clock.Us(kD3ExposureMarginUs) : clock.Us(kD3ShortPeriodUs);
        L.push_back({.slot = 2 * g});
        L.push_back({.slot = 2 * g + 1, .periodSteps = second, .pauseMs = kD3SecondLevelPauseMs, .step = 1});
        break;
    }
    case SensitivityPlan::D5: L.push_back({.slot = g, .shift = kShift64}); break;
    case SensitivityPlan::Text:
        L.push_back({.slot = 0, .shift = kShift64, .periodSteps = 2 * std::max(exposure, readOut), .rawMode = true});
        break;
    case SensitivityPlan::TwoPeriods: {
        const uint32_t e = clock.Us(kJ3ExposureUs[b]);
        L.push_back({.slot = 2 * b, .periodSteps = clock.Us(kJ3PeriodsUs[b][0]), .exposureSteps = e});
        L.push_back({.slot = 2 * b + 1, .periodSteps = clock.Us(kJ3PeriodsUs[b][1]), .exposureSteps = e, .step = 1});
        plan.ratio = true;
        break;
    }
    case SensitivityPlan::TwoPeriodsDacs: {
        const uint32_t first = kJ5SlotsPerBank * b + 2 * g;
        L.push_back({.slot = first, .periodSteps = clock.Us(kJ5PeriodsUs[b][0])});
        L.push_back({.slot = first + 1, .periodSteps = clock.Us(kJ5PeriodsUs[b][1]), .step = 1});
        plan.ratio = true;
        plan.rewriteDacs = true;
        break;
    }
    case SensitivityPlan::J5Clocks: {
        plan.rewriteDacs = true;
        const J5PeriodTable& table = b != 0 ? cam.j5Periods.bank2 : cam.j5Periods.normal;
        const size_t c = s.nClockSpeed;
        if (2 * c + 1 >= table.size()) break;  // a clock speed the table has no periods for
        const auto first = static_cast<uint32_t>(kJ5SlotsPerBank * b + 2 * c);
        L.push_back({.slot = first, .periodSteps = clock.Ns(table[2 * c])});
        L.push_back({.slot = first + 1, .periodSteps = clock.Ns(table[2 * c + 1]), .step = 1});
        break;
    }
    case SensitivityPlan::P5Tables: {
        plan.rewriteDacs = true;
        const CalPlanTable& table = b != 0 ? kP5PeriodsBank2 : kP5Periods;
        const uint32_t e = P5FirstEntry(cam.file.nClockHz);
        L.push_back({.slot = 2 * b, .periodSteps = clock.Ns(table[e])});
        L.push_back({.slot = 2 * b + 1, .periodSteps = clock.Ns(table[e + 1]), .step = 1});
        break;
    }
    case SensitivityPlan::P3Tables: {
        const bool low = cam.file.nClockHz < kP3SlowClockBelowHz;
        const CalPlanTable& periods = low ? kP3SlowPeriods : kP3FastPeriods;
        const CalPlanTable& exposures = low ? kP3SlowExposures : kP3FastExposures;
        for (uint32_t k = 0; k < 2; ++k)
            L.push_back({.slot = 2 * b + k,
                         .periodSteps = clock.Ns(periods[k] / int32_t(b + 1)),
                         .exposureSteps = clock.Ns(exposures[k] / int32_t(b + 1)),
                         .step = k});
        break;
    }
    case SensitivityPlan::PciX: L.push_back({.slot = g}); break;
    }
    return plan;
}

// One level measured: its average and the gains computed from it, kept
// apart from the bank until the run has measured every level.
struct Measured {
    uint32_t slot = 0;
    uint32_t samples = 0;  // samples a slot of this bank holds
    std::vector<uint16_t> average = {};
    std::vector<uint16_t> gains = {};
};

// The pointer to the bank's buffer of `samples` samples; an empty slot gets
// them, neutral, when first written.
uint16_t* SlotFor(CalibrationCamera& cam, uint32_t slot, uint32_t samples) {
    return SlotForWrite(cam.cal.m_apPscBuf[slot], samples, kNeutralGain);
}

QV_ERROR Commit(CalibrationCamera& cam, const std::vector<Measured>& levels) {
    for (const Measured& m : levels) {
        uint16_t* out = SlotFor(cam, m.slot, m.samples);
        if (out == nullptr) return QV_ERR_NO_RESOURCES;
        const size_t n = std::min(cam.cal.m_apPscBuf[m.slot].Count(), m.gains.size());
        std::copy_n(m.gains.begin(), n, out);
    }
    return QV_ERR_NONE;
}

// The darker of two levels is scaled to the brighter one: the ratio of their
// mean averages (64-bit integer arithmetic, truncated) multiplies its gains.
// A level whose mean is 0 gave no light to compare with.
void ScaleDarkerLevel(Measured& first, Measured& second) {
    const auto mean = [](const Measured& m) {
        uint64_t sum = 0;
        for (uint16_t v : m.average) sum += v;
        return m.average.empty() ? 0 : sum / m.average.size();
    };
    const uint64_t m1 = mean(first), m2 = mean(second);
    if (m1 == 0 || m2 == 0) return;
    Measured& darker = m1 < m2 ? first : second;
    const uint64_t num = m1 < m2 ? m2 : m1, den = m1 < m2 ? m1 : m2;
    for (uint16_t& gain : darker.gains)
        gain = static_cast<uint16_t>(std::min<uint64_t>(gain * num / den, kLargestGain));
}

// The first level's average is the one the run was started with.
std::vector<uint16_t> Average(std::vector<uint16_t>& spare) { return std::move(spare); }

// A buffer of the run, or QV_ERR_NO_RESOURCES.
bool Reserve(std::vector<uint16_t>& v, size_t samples) {
    try {
        v.assign(samples, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

struct Geometry {
    uint32_t width = 0, height = 0;
    size_t Samples() const { return size_t{width} * height; }
};

QV_ERROR MeasureLevel(CalibrationCamera& cam, CalibrationServices& services, const Level& level, uint32_t depth,
                      Geometry size, uint32_t slotSamples, Measured& out) {
    if (level.periodSteps) SetPeriod(cam, *level.periodSteps);
    if (level.exposureSteps) SetExposure(cam, *level.exposureSteps);
    services.WriteSettings();
    if (level.pauseMs != 0) services.Pause(level.pauseMs);
    services.Notice(kNoticeKind, level.step, level.flag, 1u << level.shift, 0);

    out.slot = level.slot;
    out.samples = slotSamples;
    if (!Reserve(out.average, size.Samples()) || !Reserve(out.gains, size.Samples())) return QV_ERR_NO_RESOURCES;
    const auto samples = static_cast<uint32_t>(size.Samples());
    if (level.rawMode) services.EnableRawMode(kRawModeOn);
    const QV_ERROR result =
        level.singles ? AcquireAndAverage1(cam, services, nullptr, out.average.data(), level.shift, samples, depth)
                      : AcquireAndAverage2(cam, services, nullptr, out.average.data(), level.shift, samples, depth,
                                           kSensitivityReadPair);
    if (level.rawMode) {
        services.EnableRawMode(kRawModeOff);
        services.EraseMemory();
    }
    if (result != QV_ERR_NONE) return result;
    ComputeCoefficients(cam, out.average.data(), out.gains.data(), size.width, size.height, cam.Colour() ? 1 : 0, 0);
    return QV_ERR_NONE;
}

// What the run saves: the section and which slots, of what size; no slots:
// nothing is saved.
struct Save {
    uint32_t section = DIR_PSC;
    uint32_t first = 0, count = 0;
    uint32_t bytes = 0;               // bytes of each buffer
    const uint32_t* sizes = nullptr;  // per-slot bytes of the window-per-slot layouts
};

// The J6 measures the three periods of the current window. Where the
// exposure comes close enough to the period for the shutter line to show, a
// second average at a shorter exposure supplies the rows of the line, scaled
// back to the first exposure.
QV_ERROR MeasureJ6(CalibrationCamera& cam, CalibrationServices& services, std::vector<uint16_t>& spare,
                   std::vector<Measured>& measured, Save& save) {
    _CAMERA_SETTINGS& s = cam.Settings();
    const int window = J6ROIIndex(0, s.nRoiWidth, s.nRoiHeight);
    if (window < 0 || !cam.banks.slotBytes) return QV_ERR_NONE;  // not a window the bank keeps
    uint32_t rw = 0, rh = 0;
    J6ResizedToRealSize(cam.NewGen() ? 1 : 0, cam.CalibrationMode() ? 1 : 0, s.nRoiWidth, s.nRoiHeight, rw, rh);
    const Geometry size{rw, rh};
    const auto samples = static_cast<uint32_t>(size.Samples());
    const std::span<const int32_t, kJ6PeriodEntries> periods = J6Periods(cam.j6Tables);
    const PerSlotBytes& slotBytes = *cam.banks.slotBytes;
    const Clock clock = ClockOf(cam);
    const uint32_t rowBase = cam.id.firmware < kJ6LaterRowFirmware ? kJ6RowBase : kJ6RowBaseLater;
    std::vector<uint16_t> second;
    if (!Reserve(second, size.Samples())) return QV_ERR_NO_RESOURCES;

    const uint32_t firstSlot = kJ6StepsPerWindow * static_cast<uint32_t>(window);
    for (uint32_t j = firstSlot; j < firstSlot + kJ6StepsPerWindow; ++j) {
        if (j >= periods.size() || j >= slotBytes.size() || j >= kCalSlots) break;
        SetPeriod(cam, clock.Ns(periods[j]));
        services.WriteSettings();
        services.Notice(kNoticeKind, 1, 0, 1u << kShift16, j);
        Measured m{.slot = j, .average = Average(spare)};
        m.samples = slotBytes[j] / sizeof(uint16_t);
        if (!Reserve(m.average, size.Samples()) || !Reserve(m.gains, size.Samples())) return QV_ERR_NO_RESOURCES;
        int lines[2] = {0, 0};
        const bool line = services.FindJ6ShutterLinePos(int(rw), int(rh), lines) != 0;
        QV_ERROR result = AcquireAndAverage2(cam, services, nullptr, m.average.data(), kShift16, samples, kDepthTwelve,
                                             kSensitivityReadPair);
        if (result != QV_ERR_NONE) return result;

        const uint64_t exposure = s.nExposureSteps;
        const uint64_t l = exposure / (rw / kJ6RowColumns + rowBase);
        // Up to 5 row times the shorter exposure would be none at all.
        if (l > kJ6LineRows) {
            SetExposure(cam, static_cast<uint32_t>(exposure * (l - kJ6LineRows) / l));
            services.WriteSettings();
            result = AcquireAndAverage2(cam, services, nullptr, second.data(), kShift16, samples, kDepthTwelve,
                                        kSensitivityReadPair);
            if (result != QV_ERR_NONE) return result;
            int again[2] = {0, 0};
            if (line && services.FindJ6ShutterLinePos(int(rw), int(rh), again) != 0) {
                const auto at = [&](int a, int b) {
                    return static_cast<size_t>(std::clamp<int64_t>((int64_t{a} + b) * rw / 2, 0, int64_t(samples)));
                };
                const size_t from = at(lines[0], again[0]), to = at(lines[1], again[1]);
                for (size_t k = from; k < to; ++k)
                    m.average[k] =
                        static_cast<uint16_t>(std::min<uint64_t>(l * second[k] / (l - kJ6LineRows), kLargestGain));
            }
            SetExposure(cam, static_cast<uint32_t>(l * s.nExposureSteps / (l - kJ6LineRows)));
        }
        ComputeCoefficients(cam, m.average.data(), m.gains.data(), rw, rh, cam.Colour() ? 1 : 0, 0);
        measured.push_back(std::move(m));
    }
    // Each run calibrates one window, the windows in index order: the run of
    // the generation's last window saves the whole bank, every slot at its own
    // size (a slot not measured yet is written neutral).
    const int newGen = cam.NewGen() ? 1 : 0;
    if (window == J6LastROIIndex(newGen))
        save = {.section = DIR_PSC,
                .first = 0,
                .count = J6SlotsPerBank(newGen),
                .bytes = 2 * cam.banks.frameSamples,
                .sizes = slotBytes.data()};
    return QV_ERR_NONE;
}

// Writes the bank's section. A slot that holds less than its size (or
// nothing) is written neutral past what it holds.
QV_ERROR WriteBank(CalibrationCamera& cam, const Save& save) {
    // Nothing to save (no frames, or frames of no size): the file keeps its section.
    if (save.count == 0 || save.bytes == 0) return QV_ERR_NONE;
    if (save.first + save.count > kCalSlots) return QV_ERR_FAILED;
    std::vector<void*> buffers(save.count);
    std::vector<std::vector<uint16_t>> padded;
    padded.reserve(save.count);
    for (uint32_t i = 0; i < save.count; ++i) {
        BufferSlot<uint16_t>& slot = cam.cal.m_apPscBuf[save.first + i];
        const size_t bytes = save.sizes != nullptr ? save.sizes[save.first + i] : save.bytes;
        if (slot.Bytes() >= bytes) {
            buffers[i] = slot.Data();
            continue;
        }
        std::vector<uint16_t>& copy = padded.emplace_back((bytes + 1) / 2, kNeutralGain);
        std::copy_n(slot.Data(), slot.Count(), copy.begin());
        buffers[i] = copy.data();
    }
    const int written = WriteCamCfgFile(cam.id.serialNo, cam.id.modelCode, cam.Colour() ? 1 : 0, save.section,
                                        buffers.data(), save.count, save.bytes, kSampleBits, save.sizes);
    return written != 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

// The section of the bank the run fills, with the bank's single-point count.
Save BankSave(const CalibrationCamera& cam) {
    const uint32_t m = cam.banks.singlePoint;
    if (cam.calBank2 != 0) return {.section = DIR_PSC2, .first = m, .count = m, .bytes = cam.banks.frameSamples};
    return {.section = DIR_PSC, .first = 0, .count = m, .bytes = 2 * cam.banks.frameSamples};
}

QV_ERROR RunPlan(CalibrationCamera& cam, CalibrationServices& services, const SensitivityRules& rules, uint32_t readOut,
                 std::vector<uint16_t>&& firstAverage) {
    std::vector<Measured> measured;
    Save save;
    if (rules.plan == SensitivityPlan::J6) {
        const QV_ERROR result = MeasureJ6(cam, services, firstAverage, measured, save);
        if (result != QV_ERR_NONE) return result;
    } else {
        const Plan plan = PlanOf(cam, rules, readOut);
        if (plan.rewriteDacs) cam.rewriteDacs = 1;
        const uint32_t b = cam.calBank2 != 0 ? 1 : 0;
        const Geometry size{cam.file.nMaxWidth, cam.file.nMaxHeight / (b + 1)};
        const uint32_t slotSamples = cam.banks.frameSamples / (b + 1);
        const uint32_t depth = DepthOf(cam, rules.format);
        for (const Level& level : plan.levels) {
            if (level.slot >= kCalSlots) continue;  // no slot to hold it
            Measured& m = measured.emplace_back(Measured{.average = Average(firstAverage)});
            const QV_ERROR result = MeasureLevel(cam, services, level, depth, size, slotSamples, m);
            if (result != QV_ERR_NONE) return result;
        }
        if (plan.ratio && measured.size() == 2) ScaleDarkerLevel(measured[0], measured[1]);
        save = BankSave(cam);
        // The PCI-X bank is saved with its last gain level.
        if (rules.plan == SensitivityPlan::PciX && cam.Settings().nGain + 1 != cam.banks.singlePoint) save.count = 0;
    }
    if (const QV_ERROR result = Commit(cam, measured); result != QV_ERR_NONE) return result;
    return WriteBank(cam, save);
}

}  // namespace

QV_ERROR PixelSensitivityCorrection(CalibrationCamera& cam, CalibrationServices& services) {
    const SensitivityRules& rules = SensitivityRulesOf(cam.traits.sensitivity);
    // The average of the first level, at the maximum size, is had before
    // anything changes; without it nothing starts.
    std::vector<uint16_t> average;
    if (!Reserve(average, size_t{cam.file.nMaxWidth} * cam.file.nMaxHeight)) return QV_ERR_NO_RESOURCES;
    services.StartProgress(rules.progressTotal);
    if (rules.eraseFirst) {
        services.EraseMemory();
        services.Pause(kSensitivityEraseSettleMs);
    }

    const _CAMERA_SETTINGS saved = cam.Settings();
    services.Wait(kMeasureStartWaitMs);
    cam.calAcquiring = 1;
    cam.pscAcquiring = 1;

    ApplyMeasuringSettings(cam, rules);
    const _CAMERA_FILE& file = cam.file;
    const uint32_t readOut =
        ComputeReadOutSteps(file.nMaxHeight + file.nExtraRows, file.nClocksPerRow, file.nClockDivider);
    if (rules.widenPeriod) {
        SetPeriod(cam, 3 * readOut + cam.Settings().nExposureSteps);
        services.WriteSettings();
    }
    services.Progress();

    const QV_ERROR result = RunPlan(cam, services, rules, readOut, std::move(average));

    services.Progress();
    cam.calAcquiring = 0;
    cam.Settings() = saved;
    services.WriteSettings();
    services.Progress();
    cam.pscAcquiring = 0;
    return result;
}
