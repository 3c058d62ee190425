// Legend: n = background slots of the bank, g = gain level, s = period step
// (0 the long period, 1 the short), p = pixel gain, k = the step's index in a
// list, fw = firmware, NG = new generation, PL = camera-side processing level.
// Times are in microseconds unless a name says ns.
#include "calibration/background_plan.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "calibration/calibration_plan_tables.h"
#include "camera/clock_steps.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"

namespace {

using BP = BackgroundPlan;
using S = BkgSetting;
using RO = CalibrationReadOut;

// Every step records this many frames and averages 32 of them from frame 8
// (or 12), dividing by 2^5; the 8-bit families average 16 from frame 4 or 8.
constexpr uint32_t kRecord48 = 48;
constexpr BkgFrames kFrames8To39 = {8, 32, 1};
constexpr BkgFrames kFrames12To43 = {12, 32, 1};
constexpr BkgFrames kFrames8To23 = {8, 16, 1};
constexpr BkgFrames kFrames4To19 = {4, 16, 1};
// With two exposures a frame the odd frames are averaged (the first of each pair).
constexpr BkgFrames kOddFrames3To33 = {3, 16, 2};
constexpr BkgFrames kOddFrames7To69 = {7, 32, 2};
constexpr uint32_t kShift16 = 4;
constexpr uint32_t kShift32 = 5;
constexpr uint32_t kGainLevels = 4;
constexpr uint32_t kPixelGains = 3;

// Frame count of the progress a plan reports: one position at the start and
// one per frame read.
uint32_t ProgressTotal(BP plan, uint32_t n, bool newGen) {
    switch (plan) {
    case BP::CurrentSettings: return n * 32 / 3 + 1;
    case BP::J6Windows: return newGen ? n * 16 / 3 / 3 + 1 : n * 16 / 3 + 1;
    case BP::Qv3GainSteps:
    case BP::Qv4:
    case BP::Qv5:
    case BP::Qv7:
    case BP::Qv6:
    case BP::D3:
    case BP::D5: return n * 16 + 1;
    case BP::None:
    case BP::J4Periods:
    case BP::J4Bands:
    case BP::J3GainSteps:
    case BP::J5GainSteps:
    case BP::J5ClockSpeeds:
    case BP::P3Pairs:
    case BP::P5Periods:
    case BP::Z4Bands:
    case BP::P4Steps:
    case BP::P4Periods:
    case BP::P3GainSteps:
    case BP::P5GainSteps:
    case BP::PciX: break;
    }
    return n * 32 + 1;
}

// What the builder reads of the camera.
struct PlanContext {
    const CalibrationCamera& cam;
    const BackgroundPlanRules& rules;
    uint32_t n = 0;
    bool bank2 = false;
    uint32_t fw = 0;
    uint32_t clockHz = 0;

    bool NewGen() const { return cam.NewGen(); }
    // Samples of a row of a bank-1 frame: the maximum width, with the dark
    // columns when the camera processes them itself.
    uint32_t RowSamples() const { return cam.file.nMaxWidth + (cam.procLevel != 0 ? cam.darkCols : 0); }
    uint32_t FrameSamples() const { return cam.banks.frameSamples; }
    // Read-out steps of the whole sensor height (the calibration settings'
    // ROI) at the file's clock.
    uint32_t ReadOutSteps() const {
        const _CAMERA_FILE& f = cam.file;
        return ComputeReadOutSteps(f.nExtraRows + f.nMaxHeight, f.nClocksPerRow, f.nClockDivider);
    }
    uint32_t UsToSteps(uint32_t us) const { return US2Steps(cam.file.nClockHz, cam.file.nClockDivider, us); }
};

// Builds the steps with the common parts filled in: a step writes its
// changes, settles, is announced, records, waits, settles, and reads.
class Steps {
public:
    explicit Steps(const PlanContext& ctx) : m_ctx(ctx) {}

    // A step into `slot` of the whole frame; the caller adds the rest.
    BkgStep& Add(uint32_t slot) {
        BkgStep& step = m_steps.emplace_back();
        step.slot = slot;
        step.count = m_ctx.FrameSamples();
        step.address = m_ctx.rules.address;
        return step;
    }
    // The gain level a step records at; the DAC set goes out when it changes.
    void SetGain(BkgStep& step, BkgWrite& write, uint32_t g) {
        write.changes.push_back({S::Gain, g});
        if (!m_gain || *m_gain != g) step.rewriteDacs = true;
        m_gain = g;
    }
    std::vector<BkgStep> Take() { return std::move(m_steps); }

private:
    const PlanContext& m_ctx;
    std::vector<BkgStep> m_steps;
    std::optional<uint32_t> m_gain;
};

BkgStep& Common(BkgStep& step, BkgNotice notice, uint32_t record, uint32_t waitMs, BkgFrames frames, RO readOut,
                BkgSamples samples, uint32_t shift) {
    step.notice = notice;
    step.recordFrames = record;
    step.waitMs = waitMs;
    step.frames = frames;
    step.readOut = readOut;
    step.samples = samples;
    step.shift = shift;
    return step;
}

// Four gain levels of two steps each at the steps' periods and exposures,
// into slot 2g + s, as far as the bank goes; `finish` adds what the recording
// and the read of step s are.
template <typename Finish>
void FourGainsTwoSteps(const PlanContext& ctx, Steps& out, const uint32_t (&period)[2], const uint32_t (&exposure)[2],
                       Finish finish) {
    for (uint32_t g = 0; g < kGainLevels; ++g) {
        for (uint32_t s = 0; s < 2; ++s) {
            if (2 * g + s >= ctx.n) return;
            BkgStep& step = out.Add(2 * g + s);
            BkgWrite& w = step.writes.emplace_back();
            out.SetGain(step, w, g);
            w.changes.push_back({S::PeriodUs, period[s]});
            w.changes.push_back({S::ExposureUs, exposure[s]});
            finish(step, s);
        }
    }
}

// 10 ms with 200 us and 2 ms with 1.5 ms. The first hardware revisions keep
// one slot only (gain 0, the long step).
void Qv3GainSteps(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kRecord = 24;
    FourGainsTwoSteps(ctx, out, {10000, 2000}, {200, 1500}, [](BkgStep& step, uint32_t s) {
        Common(step, {.step = s, .frames = kRecord}, kRecord, 4000, kFrames4To19, RO::Dispatch, BkgSamples::Words,
               kShift16);
    });
}

// Per gain level: 16 single-frame recordings, then two steps of 32 frames;
// then all again with two exposures a frame (slots from 12).
void Qv4(const PlanContext&, Steps& out) {
    constexpr uint32_t kSingleFrames = 16;
    constexpr uint32_t kExposure = 190;
    constexpr uint32_t kLongPeriod = 2000;
    constexpr uint32_t kShortPeriod[2] = {200, 400};  // without and with two exposures a frame
    constexpr uint32_t kSecondPassSlot = 12;
    for (uint32_t pass = 0; pass < 2; ++pass) {
        const bool twoExposures = pass == 1;
        for (uint32_t g = 0; g < kGainLevels; ++g) {
            const uint32_t first = (twoExposures ? kSecondPassSlot : 0) + 3 * g;
            for (uint32_t kind = 0; kind < 3; ++kind) {
                BkgStep& step = out.Add(first + kind);
                BkgWrite& w = step.writes.emplace_back();
                out.SetGain(step, w, g);
                w.changes.push_back({S::ExposureModeBit, twoExposures ? 1u : 0u});
                const uint32_t period = kind == 2 ? kShortPeriod[pass] : kLongPeriod;
                w.changes.push_back({S::PeriodUs, period});
                w.changes.push_back({S::ExposureUs, kExposure});
                if (kind == 0) {
                    // Each recording is read at its first frame, with two
                    // exposures a frame at its second.
                    Common(step, {.step = 0, .flag = 1, .frames = kSingleFrames}, 0, 1000,
                           {twoExposures ? 1u : 0u, 1, 1}, RO::Others, BkgSamples::Bytes, kShift16);
                    step.recordings = kSingleFrames;
                } else {
                    const uint32_t s = kind - 1;
                    if (twoExposures)
                        Common(step, {.step = s, .frames = 34}, 34, 4000, kOddFrames3To33, RO::Others,
                               BkgSamples::Bytes, kShift16);
                    else
                        Common(step, {.step = s, .frames = 32}, 32, 4000, {12, 16, 1}, RO::Others, BkgSamples::Bytes,
                               kShift16);
                }
            }
        }
    }
}

// Samples of the J4-class recordings: 16-bit at a depth above 8, else bytes
// counted as 10-bit values.
BkgSamples J4Samples(uint32_t depth) { return depth > 8 ? BkgSamples::Words : BkgSamples::BytesTimes4; }

// The periods of the J4 list: the new generation's depend on the firmware
// and the master clock; the second bank halves them.
std::vector<uint32_t> J4PeriodList(const PlanContext& ctx) {
    constexpr uint32_t kMHz = 1000000;
    constexpr uint32_t kSameFirstTwoAbove = 109;
    std::vector<uint32_t> periods = {1000, 667, 500, 333, 250};
    bool fastClock = false;
    if (ctx.NewGen()) {
        if (ctx.fw > kSameFirstTwoAbove) {
            periods = {1000, 1000, 500, 333, 250};
        } else if (ctx.clockHz > 175 * kMHz) {
            periods = {625, 500, 370, 250, 186};
            fastClock = true;
        } else if (ctx.clockHz <= 135 * kMHz) {
            periods = {1333, 833, 666, 444, 334};
        } else {
            periods = {833, 625, 434, 285, 223};
        }
    }
    if (ctx.bank2) {
        for (uint32_t& p : periods) p /= 2;
        // The shortest half period the fast clock holds.
        constexpr uint32_t kFastClockShortestBank2 = 94;
        if (fastClock) periods[4] = kFastClockShortestBank2;
    }
    return periods;
}

void J4Periods(const PlanContext& ctx, Steps& out, uint32_t depth) {
    constexpr uint32_t kExposure = 5;
    const std::vector<uint32_t> periods = J4PeriodList(ctx);
    for (uint32_t k = 0; k < ctx.n && k < periods.size(); ++k) {
        BkgStep& step = out.Add(k);
        step.writes.push_back({{{S::PeriodUs, periods[k]}, {S::ExposureUs, kExposure}}});
        Common(step, {.frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::J, J4Samples(depth), kShift32);
    }
}

// A horizontal band of the sensor for a slot: the whole width, the band's
// rows, its average stored at the band's rows of the slot.
using BandOf = void (*)(int band, uint32_t& y, uint32_t& height);

bool Band(const PlanContext& ctx, BkgStep& step, BkgWrite& write, BandOf bandOf, uint32_t band) {
    uint32_t y = 0;
    uint32_t height = 0;
    bandOf(static_cast<int>(band), y, height);
    if (height == 0) return false;
    write.changes.push_back({S::RoiX, 0});
    write.changes.push_back({S::RoiWidth, ctx.cam.file.nMaxWidth});
    write.changes.push_back({S::RoiY, y});
    write.changes.push_back({S::RoiHeight, height});
    step.offset = y * ctx.RowSamples();
    step.count = height * ctx.RowSamples();
    return true;
}

void J4Bands(const PlanContext& ctx, Steps& out, uint32_t depth) {
    for (uint32_t i = 0; i < ctx.n; ++i) {
        BkgStep step;
        BkgWrite w{{{S::PeriodUs, 1000}, {S::ExposureUs, 10}}};
        if (!Band(ctx, step, w, ComputeCalibrationROIJ4, i)) break;
        BkgStep& added = out.Add(i);
        added.writes.push_back(std::move(w));
        added.offset = step.offset;
        added.count = step.count;
        Common(added, {.frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::J, J4Samples(depth), kShift32);
    }
}

// Each predefined window in its slots: three periods a window (the new
// generation measures the first of each only). The exposure goes first with a
// long period, then the window's period.
void J6Windows(const PlanContext& ctx, Steps& out) {
    const int newGen = ctx.NewGen() ? 1 : 0;
    const uint32_t stride = ctx.NewGen() ? 3 : 1;
    const auto periods = J6Periods(ctx.cam.j6Tables);
    const auto exposures = J6Exposures(ctx.cam.j6Tables);
    constexpr uint32_t kLongPeriod = 10000;
    constexpr uint32_t kJ6PauseMs = 300;
    constexpr uint32_t kNoticeFrames = 32;
    for (uint32_t o = 0; o < ctx.n / 3 && o < kJ6PeriodEntries; o += stride) {
        uint32_t x = 0, y = 0, w = 0, h = 0;
        J6SelectROI(newGen, o / 3, x, y, w, h);
        uint32_t rw = 0, rh = 0;
        J6ResizedToRealSize(newGen, ctx.cam.CalibrationMode() ? 1 : 0, w, h, rw, rh);
        BkgStep& step = out.Add(o);
        step.count = rw * rh;
        step.writes.push_back({{{S::RoiX, x},
                                {S::RoiY, y},
                                {S::RoiWidth, w},
                                {S::RoiHeight, h},
                                {S::PeriodUs, kLongPeriod},
                                {S::ExposureUs, static_cast<uint32_t>(exposures[o])}},
                               kJ6PauseMs});
        step.writes.push_back({{{S::PeriodNs, static_cast<uint32_t>(periods[o])}}, kJ6PauseMs});
        Common(step, {.step = 1, .frames = kNoticeFrames, .slot = o}, kRecord48, 5000, kFrames8To23, RO::J,
               BkgSamples::Words, kShift16);
    }
}

// Gain levels with two period steps each, two slots a level; the bank holds
// the levels the firmware measures.
void GainSteps(const PlanContext& ctx, Steps& out) {
    const BackgroundPlanRules& r = ctx.rules;
    const bool bank2 = ctx.bank2 && r.bank2PeriodUs[0] != 0;
    const uint32_t* period = bank2 ? r.bank2PeriodUs : r.periodUs;
    const uint32_t exposure = ctx.bank2 && r.bank2ExposureUs != 0 ? r.bank2ExposureUs : r.exposureUs;
    const uint32_t levels = std::min<uint32_t>(r.gainLevels, ctx.n / 2);
    for (uint32_t g = 0; g < levels; ++g) {
        for (uint32_t s = 0; s < 2; ++s) {
            BkgStep& step = out.Add(2 * g + s);
            BkgWrite& w = step.writes.emplace_back();
            w.changes.push_back({S::PixelGain, 0});
            w.changes.push_back({S::ExposureModeBit, 0});
            out.SetGain(step, w, g);
            w.changes.push_back({S::PeriodUs, period[s]});
            w.changes.push_back({S::ExposureUs, exposure});
            Common(step, {.step = s, .frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::J, BkgSamples::Words,
                   kShift32);
        }
    }
}

// The J5 tables as the clock-speed plan rewrites them: the body with periods
// of its own takes them; firmware with two clock speeds replaces the first two
// entries by the body's pair.
constexpr uint32_t kJ5TwoClockSpeedsAbove = 129;

J5PeriodTables RewrittenJ5Tables(const PlanContext& ctx) {
    J5PeriodTables t = ctx.cam.j5Periods;
    const bool ownPeriods = ctx.cam.traits.j5OwnPeriods;
    if (ownPeriods) {
        t.normal = kJ5OwnPeriods;
        t.bank2 = kJ5OwnPeriodsBank2;
    }
    if (ctx.fw > kJ5TwoClockSpeedsAbove) {
        const J5PeriodPair& normal = ownPeriods ? kJ5ClockPair2 : kJ5ClockPair1;
        const J5PeriodPair& bank2 = ownPeriods ? kJ5ClockPair2Bank2 : kJ5ClockPair1Bank2;
        std::copy(normal.begin(), normal.end(), t.normal.begin());
        std::copy(bank2.begin(), bank2.end(), t.bank2.begin());
    }
    return t;
}

// Each clock speed at its periods: a long period while the clock changes,
// then the exposure and the table's period.
void J5ClockSpeeds(const PlanContext& ctx, Steps& out, const J5PeriodTables& tables) {
    constexpr uint32_t kSettlePeriodNs = 10000000;
    const bool twoSpeeds = ctx.fw > kJ5TwoClockSpeedsAbove;
    const uint32_t exposureNs = twoSpeeds ? 100000 : (ctx.bank2 ? 200000 : 250000);
    const J5PeriodTable& periods = ctx.bank2 ? tables.bank2 : tables.normal;
    const uint32_t slots = std::min<uint32_t>(ctx.n, twoSpeeds ? 2 : 6);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const uint32_t clockSpeed = twoSpeeds ? slot + 1 : slot / 2;
        BkgStep& step = out.Add(slot);
        step.writes.push_back({{{S::ParamPeriod, kSettlePeriodNs}, {S::ParamClockSpeed, clockSpeed}}, 50});
        step.writes.push_back(
            {{{S::ParamExposure, exposureNs}, {S::ParamPeriod, static_cast<uint32_t>(periods[slot])}}, 100});
        Common(step, {.step = twoSpeeds ? 0 : slot % 2, .frames = kRecord48}, kRecord48, 4000, kFrames12To43, RO::J,
               BkgSamples::Words, kShift32);
    }
}

// The two P3 pairs, from the slow tables below 65 MHz; the second bank halves them.
void P3Pairs(const PlanContext& ctx, Steps& out) {
    const bool slow = ctx.clockHz < kP3SlowClockBelowHz;
    const CalPlanTable& periods = slow ? kP3SlowPeriods : kP3FastPeriods;
    const CalPlanTable& exposures = slow ? kP3SlowExposures : kP3FastExposures;
    const uint32_t divisor = ctx.bank2 ? 2 : 1;
    for (uint32_t s = 0; s < 2 && s < ctx.n; ++s) {
        BkgStep& step = out.Add(s);
        step.writes.push_back({{{S::ParamPeriod, static_cast<uint32_t>(periods[s]) / divisor},
                                {S::ParamExposure, static_cast<uint32_t>(exposures[s]) / divisor}}});
        Common(step, {.step = s, .frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::P, BkgSamples::Words,
               kShift32);
    }
}

// The P5 tables from an entry the master clock chooses, one slot an entry,
// never past the tables' end.
void P5Periods(const PlanContext& ctx, Steps& out) {
    const uint32_t first = P5FirstEntry(ctx.clockHz);
    const CalPlanTable& periods = ctx.bank2 ? kP5PeriodsBank2 : kP5Periods;
    const CalPlanTable& exposures = ctx.bank2 ? kP5ExposuresBank2 : kP5Exposures;
    for (uint32_t k = 0; k < ctx.n && first + k < kCalPlanEntries; ++k) {
        BkgStep& step = out.Add(k);
        step.writes.push_back({{{S::ParamExposure, static_cast<uint32_t>(exposures[first + k])},
                                {S::ParamPeriod, static_cast<uint32_t>(periods[first + k])}},
                               100});
        Common(step, {.step = k == 0 ? 0u : 1u, .frames = kRecord48}, kRecord48, 4000, kFrames12To43, RO::P,
               BkgSamples::Words, kShift32);
    }
}

// One step at the application's own exposure and period; later firmware keeps
// a background per gain level.
void CurrentSettings(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kSlotPerGainAbove = 170;
    constexpr uint32_t kClearingProcLevel = 2;
    const uint32_t slot = ctx.fw > kSlotPerGainAbove ? ctx.cam.file.Settings.nGain : 0;
    BkgStep& step = out.Add(slot);
    step.writes.push_back({{}, 100});
    step.rewriteDacsBeforeRecord = true;
    Common(step, {.frames = kRecord48}, kRecord48, 6000, kFrames12To43, RO::Dispatch, BkgSamples::Words, kShift32);
    step.backgroundGain = true;
    step.clearBank = ctx.cam.procLevel == kClearingProcLevel;
}

// Sensor bands, each at a list of period and exposure steps, into the first
// bank; the dark-column correction on.
void Z4Bands(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kPeriods[] = {2000, 10000, 20000, 20000, 25000};
    constexpr uint32_t kExposures[] = {1000, 5000, 10000, 15000, 20000};
    constexpr uint32_t kFewerBandsFrom = 192;
    const bool fiveSteps = ctx.fw < kFewerBandsFrom;
    const uint32_t stepsPerBand = fiveSteps ? 5 : 2;
    const BandOf bandOf = fiveSteps ? ComputeCalibrationROIZ4 : ComputeCalibrationROIZ4x;
    for (uint32_t i = 0; i < ctx.n; ++i) {
        const uint32_t s = i % stepsPerBand;
        BkgStep band;
        BkgWrite w{{{S::DarkColumns, 1}}};
        if (!Band(ctx, band, w, bandOf, i / stepsPerBand)) break;
        w.changes.push_back({S::PeriodUs, kPeriods[s]});
        w.changes.push_back({S::ExposureUs, kExposures[s]});
        BkgStep& step = out.Add(i);
        step.writes.push_back(std::move(w));
        step.bank = BkgBank::First;
        step.offset = band.offset;
        step.count = band.count;
        step.backgroundGain = i == 0;
        Common(step, {.frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::P, BkgSamples::Words, kShift32);
    }
}

// A list of period and exposure pairs. With camera-side processing every other
// pair, all with the dark-column correction; without, each pair, the
// correction on the even ones only.
void P4Steps(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kPeriods[] = {2000, 2000, 10000, 10000, 20000, 20000, 20000, 20000, 25000, 25000};
    constexpr uint32_t kExposures[] = {1000, 1000, 5000, 5000, 10000, 10000, 15000, 15000, 20000, 20000};
    constexpr uint32_t kHalvedBank2UpTo = 146;
    const bool processing = ctx.cam.procLevel != 0;
    const uint32_t divisor = ctx.bank2 && ctx.fw <= kHalvedBank2UpTo ? 2 : 1;
    for (uint32_t k = 0; k < ctx.n; ++k) {
        const uint32_t e = processing ? 2 * k : k;
        if (e >= std::size(kPeriods)) break;
        const bool odd = k % 2 != 0;
        BkgStep& step = out.Add(k);
        step.writes.push_back({{{S::DarkColumns, processing || !odd ? 1u : 0u},
                                {S::PeriodUs, kPeriods[e] / divisor},
                                {S::ExposureUs, kExposures[e]}}});
        Common(step, {.step = !processing && odd ? 0u : 1u, .frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::P,
               BkgSamples::Words, kShift32);
    }
}

// A list of periods at the shortest exposure; the frames are found by the
// camera's address list.
void P4Periods(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kPeriodsNs[] = {1333333, 571428, 500000, 400000, 338983};
    constexpr uint32_t kPeriodsNsBank2[] = {666666, 285714, 250000, 200000, 169491};
    constexpr uint32_t kExposure = 5;
    constexpr uint32_t kListFrames = 49;
    for (uint32_t k = 0; k < ctx.n && k < std::size(kPeriodsNs); ++k) {
        BkgStep& step = out.Add(k);
        step.writes.push_back(
            {{{S::PeriodNs, ctx.bank2 ? kPeriodsNsBank2[k] : kPeriodsNs[k]}, {S::ExposureUs, kExposure}}});
        Common(step, {.frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::P, BkgSamples::Words, kShift32);
        step.addressListFrames = kListFrames;
    }
}

// Gain levels with two period steps, by the address list; the P3 then again
// with two exposures a frame at double the periods (slots from 8).
void PGainSteps(const PlanContext& ctx, Steps& out) {
    const BackgroundPlanRules& r = ctx.rules;
    constexpr uint32_t kListFrames = 49;
    constexpr uint32_t kTwoExposureFrames = 72;
    constexpr uint32_t kSecondPassSlot = 8;
    for (uint32_t pass = 0; pass < (r.exposureModePass ? 2u : 1u); ++pass) {
        const bool twoExposures = pass == 1;
        const uint32_t levels = twoExposures ? kGainLevels : r.gainLevels;
        for (uint32_t g = 0; g < levels; ++g) {
            for (uint32_t s = 0; s < 2; ++s) {
                BkgStep& step = out.Add((twoExposures ? kSecondPassSlot : 0) + 2 * g + s);
                BkgWrite& w = step.writes.emplace_back();
                w.changes.push_back({S::ExposureModeBit, twoExposures ? 1u : 0u});
                out.SetGain(step, w, g);
                w.changes.push_back({S::PeriodUs, r.periodUs[s] * (twoExposures ? 2 : 1)});
                if (r.exposureUs != 0) w.changes.push_back({S::ExposureUs, r.exposureUs});
                if (twoExposures) {
                    Common(step, {.step = s, .frames = kTwoExposureFrames}, kTwoExposureFrames, 4000, kOddFrames7To69,
                           RO::P, BkgSamples::Words, kShift32);
                    step.addressListFrames = kTwoExposureFrames;
                } else {
                    Common(step, {.step = s, .frames = kRecord48}, kRecord48, 3000, kFrames8To39, RO::P,
                           BkgSamples::Words, kShift32);
                    step.addressListFrames = kListFrames;
                }
            }
        }
    }
}

// Pixel gains (only the first with flash), gain levels and two steps, then
// the same with two exposures a frame, the short period lengthened by the
// read-out. The short step exposes all but half a read-out.
void QvPixelGains(const PlanContext& ctx, Steps& out) {
    const BackgroundPlanRules& r = ctx.rules;
    const uint32_t pixelGains = ctx.cam.HasFlash() ? 1 : kPixelGains;
    const uint32_t readOut = ctx.ReadOutSteps();
    const uint32_t shortPeriod = ctx.UsToSteps(r.periodUs[1]);
    const uint32_t shortExposure = shortPeriod > readOut / 2 ? shortPeriod - readOut / 2 : 0;
    constexpr uint32_t kSlotsPerPixelGain = 16;
    constexpr uint32_t kSecondPassSlot = 8;
    for (uint32_t p = 0; p < pixelGains; ++p) {
        for (uint32_t pass = 0; pass < 2; ++pass) {
            const bool twoExposures = pass == 1;
            for (uint32_t g = 0; g < kGainLevels; ++g) {
                for (uint32_t s = 0; s < 2; ++s) {
                    BkgStep& step = out.Add(p * kSlotsPerPixelGain + (twoExposures ? kSecondPassSlot : 0) + 2 * g + s);
                    BkgWrite& w = step.writes.emplace_back();
                    w.changes.push_back({S::PixelGain, p});
                    out.SetGain(step, w, g);
                    w.changes.push_back({S::ExposureModeBit, twoExposures ? 1u : 0u});
                    if (s == 0) {
                        w.changes.push_back({S::PeriodUs, r.periodUs[0]});
                        w.changes.push_back({S::ExposureUs, r.exposureUs});
                    } else {
                        w.changes.push_back({S::PeriodSteps, shortPeriod + (twoExposures ? readOut : 0)});
                        w.changes.push_back({S::ExposureSteps, shortExposure});
                    }
                    if (twoExposures)
                        Common(step, {.step = s, .frames = 34}, 34, 4000, kOddFrames3To33, RO::Dispatch,
                               BkgSamples::Bytes, kShift16);
                    else
                        Common(step, {.step = s, .frames = 24}, 24, 2000, kFrames4To19, RO::Dispatch, BkgSamples::Bytes,
                               kShift16);
                }
            }
        }
    }
}

// Every frame after a failed wait is read too, with a long pause after each read.
void Qv6(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kRecord = 32;
    FourGainsTwoSteps(ctx, out, {5000, 4000}, {500, 3995}, [](BkgStep& step, uint32_t s) {
        // The notice announces the 48 frames of the other plans.
        Common(step, {.step = s, .frames = kRecord48}, kRecord, 3000, kFrames8To23, RO::Dispatch, BkgSamples::Bytes,
               kShift16);
        step.readAfterFailedWait = true;
        step.pauseAfterReadMs = 600;
    });
}

// Gain levels with two steps, each recording inside a grab; the long step
// also gives the level's background gain. Then with two exposures a frame,
// after a short recording that lets the camera settle into the mode.
void D3(const PlanContext& ctx, Steps& out) {
    constexpr uint32_t kPeriod = 5000;
    constexpr uint32_t kExposure[2] = {1900, 4900};
    constexpr uint32_t kSecondPassSlot = 8;
    const uint32_t readOut = ctx.ReadOutSteps();
    const uint32_t period = ctx.UsToSteps(kPeriod);
    for (uint32_t pass = 0; pass < 2; ++pass) {
        const bool twoExposures = pass == 1;
        if (twoExposures) {
            constexpr uint32_t kSettleFrames = 2;
            constexpr uint32_t kSettlePauseMs = 200;
            BkgStep& settle = out.Add(kSecondPassSlot);
            BkgWrite& w = settle.writes.emplace_back();
            w.changes.push_back({S::ExposureModeBit, 1});
            w.pauseMs = kSettlePauseMs;
            settle.grabFrames = kSettleFrames;
            settle.recordFrames = kSettleFrames;
            settle.waitMs = 1000;
            settle.pauseAfterWaitMs = kSettlePauseMs;
            settle.frames = {1, 1, 1};
            settle.samples = BkgSamples::Bytes;
        }
        for (uint32_t g = 0; g < kGainLevels; ++g) {
            for (uint32_t s = 0; s < 2; ++s) {
                BkgStep& step = out.Add((twoExposures ? kSecondPassSlot : 0) + 2 * g + s);
                BkgWrite& w = step.writes.emplace_back();
                out.SetGain(step, w, g);
                w.changes.push_back({S::ExposureModeBit, twoExposures ? 1u : 0u});
                w.changes.push_back({S::PeriodSteps, period + (twoExposures && s == 1 ? readOut : 0)});
                w.changes.push_back({S::ExposureUs, kExposure[s]});
                if (twoExposures)
                    Common(step, {.step = s, .frames = 34}, 34, 4000, kOddFrames3To33, RO::Dispatch, BkgSamples::Bytes,
                           kShift16);
                else
                    Common(step, {.step = s, .frames = 24}, 24, 2000, kFrames4To19, RO::Dispatch, BkgSamples::Bytes,
                           kShift16);
                step.grabFrames = step.recordFrames;
                step.backgroundGain = !twoExposures && s == 0;
            }
        }
    }
}

// Pixel gains and gain levels, one step each, inside a grab.
void D5(const PlanContext&, Steps& out) {
    constexpr uint32_t kRecord = 64;
    for (uint32_t p = 0; p < kPixelGains; ++p) {
        for (uint32_t g = 0; g < kGainLevels; ++g) {
            BkgStep& step = out.Add(kGainLevels * p + g);
            BkgWrite& w = step.writes.emplace_back();
            w.changes.push_back({S::PixelGain, p});
            out.SetGain(step, w, g);
            w.changes.push_back({S::PeriodUs, 10000});
            w.changes.push_back({S::ExposureUs, 50});
            Common(step, {.frames = kRecord}, kRecord, 5000, kFrames8To23, RO::Dispatch, BkgSamples::Bytes, kShift16);
            step.grabFrames = kRecord;
            step.pauseAfterWaitMs = 600;
            step.pauseAfterReadMs = 100;
        }
    }
}

// Three gain levels at one exposure and period, each giving its background gain.
void PciX(const PlanContext&, Steps& out) {
    constexpr uint32_t kPciXLevels = 3;
    constexpr uint32_t kPciXPauseMs = 500;
    for (uint32_t g = 0; g < kPciXLevels; ++g) {
        BkgStep& step = out.Add(g);
        BkgWrite& w = step.writes.emplace_back();
        out.SetGain(step, w, g);
        w.pauseMs = kPciXPauseMs;
        Common(step, {.frames = kRecord48}, kRecord48, 6000, kFrames8To39, RO::PciX, BkgSamples::Words, kShift32);
        step.pauseAfterRecordMs = kPciXPauseMs;
        step.backgroundGain = true;
    }
}

}  // namespace

BackgroundPlanSteps BuildBackgroundPlan(const CalibrationCamera& cam) {
    BackgroundPlanSteps plan;
    plan.plan = cam.traits.bkgPlan;
    const BackgroundPlanRules& rules = BackgroundPlanRulesOf(plan.plan);
    plan.depth = rules.depth != 0 ? rules.depth : cam.traits.sensorBits;
    if (plan.plan == BP::None) return plan;

    const PlanContext ctx{.cam = cam,
                          .rules = rules,
                          .n = cam.banks.backgrounds,
                          .bank2 = cam.calBank2 != 0,
                          .fw = cam.id.firmware,
                          .clockHz = cam.file.nClockHz};
    plan.progressTotal = ProgressTotal(plan.plan, ctx.n, cam.NewGen());
    plan.byteSlots = CalibrationLayoutOf(cam.traits.calibration).samples == CalibrationSamples::Bytes;
    Steps out(ctx);
    switch (plan.plan) {
    case BP::None: break;
    case BP::Qv3GainSteps: Qv3GainSteps(ctx, out); break;
    case BP::Qv4: Qv4(ctx, out); break;
    case BP::J4Periods: J4Periods(ctx, out, plan.depth); break;
    case BP::J4Bands: J4Bands(ctx, out, plan.depth); break;
    case BP::J6Windows:
        plan.zeroSlotsFirst = true;
        J6Windows(ctx, out);
        break;
    case BP::J3GainSteps:
    case BP::J5GainSteps: GainSteps(ctx, out); break;
    case BP::J5ClockSpeeds:
        plan.j5Periods = RewrittenJ5Tables(ctx);
        J5ClockSpeeds(ctx, out, *plan.j5Periods);
        plan.rewriteDacsAtEnd = true;
        plan.restoreClockSpeed = true;
        break;
    case BP::P3Pairs: P3Pairs(ctx, out); break;
    case BP::P5Periods:
        P5Periods(ctx, out);
        plan.rewriteDacsAtEnd = true;
        break;
    case BP::CurrentSettings: CurrentSettings(ctx, out); break;
    case BP::Z4Bands: Z4Bands(ctx, out); break;
    case BP::P4Steps: P4Steps(ctx, out); break;
    case BP::P4Periods: P4Periods(ctx, out); break;
    case BP::P3GainSteps:
    case BP::P5GainSteps: PGainSteps(ctx, out); break;
    case BP::Qv5:
    case BP::Qv7: QvPixelGains(ctx, out); break;
    case BP::Qv6:
        Qv6(ctx, out);
        plan.result = BkgResult::LastWait;
        break;
    case BP::D3: D3(ctx, out); break;
    case BP::D5:
        D5(ctx, out);
        plan.result = BkgResult::Zero;
        break;
    case BP::PciX:
        plan.initial = {{S::ParamExposure, 40000}, {S::ParamPeriod, 10000000}, {S::PixelGain, 0}};
        PciX(ctx, out);
        break;
    }
    plan.steps = out.Take();
    return plan;
}
