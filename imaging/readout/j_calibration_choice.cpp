// Legend: P the frame period, E the exposure, R the read-out time (clock
// steps); Q = 10 P; t the exposure in microseconds; W the frame's row width,
// Wf the calibration row width; Lp, Sp the plus stepping (see the header).
#include "imaging/readout/j_calibration_choice.h"

#include <algorithm>
#include <cstdint>

#include "camera/clock_steps.h"
#include "camera/exposure_timing.h"
#include "camera/models/j_host_rules.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j4.h"
#include "camera/size_rules.h"
#include "imaging/readout/j6_background_index.h"

namespace {

// Ratio-class limits: Q below limit x R gives the class beside it, tried in
// order; beyond the last the class of very long periods.
struct RatioLimit {
    uint64_t times;
    int32_t rateClass;
};
constexpr RatioLimit kShortPeriods[] = {{11, 4}, {16, 3}, {25, 2}, {38, 1}};
constexpr RatioLimit kOldLongPeriods[] = {{380, 0}, {1900, 1}};
constexpr int32_t kOldLongestClass = 4;
// Firmware of the new generation from which the class stays 0, and from which
// the region's band picks it.
constexpr uint32_t kNewGenFlatRateFirmware = 110;
constexpr uint32_t kNewGenBandFirmware = 158;

// Exposure limits in microseconds: t up to the limit gives the class beside it.
struct ExposureLimit {
    uint32_t upToUs;
    int32_t exposureClass;
};
constexpr ExposureLimit kExposureLimits[] = {{1500, 0}, {7500, 2}, {12500, 4}, {17500, 6}};
constexpr int32_t kLongestExposureClass = 8;
// Firmware from which the exposure classes choose the background.
constexpr uint32_t kExposureClassFirmware = 147;

// Read-out margins in clock steps of the pair rule: the period must exceed the
// read-out by this much for the even (long-period) background.
constexpr uint64_t kPairMarginSteps = 4000;
constexpr uint64_t kPairMarginSingleExposureSteps = 2000;
// Firmware from which the clock speed alone names the background.
constexpr uint32_t kClockSpeedOnlyFirmware = 130;
// Gain frames of plus mode follow those of full frames in the bank.
constexpr int32_t kPlusGainSlots = 6;

// Firmware of the J3 from which one background serves every gain level; plus
// mode's gain frames follow the two of full frames.
constexpr uint32_t kJ3SingleGainFirmware = 112;
constexpr int32_t kJ3PlusGainSlots = 2;
// Z4 bands: five exposure classes a band until firmware 192 (bands from 177),
// then two exposure classes a band of the wider table.
constexpr uint32_t kZ4BandFirmware = 177;
constexpr uint32_t kZ4xBandFirmware = 192;
constexpr int32_t kZ4ClassesPerBand = 5;
constexpr uint32_t kZ4xLongExposureUs = 3000;
// From firmware 171 the gain level picks one of three backgrounds.
constexpr uint32_t kGainLevelFirmware = 171;
constexpr uint32_t kHighestGainLevelSlot = 2;
constexpr int32_t kJ5PlusGainSlots = 2;
// J6 multi-point sets follow the backgrounds in the bank: one per window on
// the old generation, one per background on the new.
constexpr int32_t kJ6SlotsPerWindow = 3;
constexpr int32_t kJ6OldMultiFirst = 66;
constexpr int32_t kJ6NewMultiFirst = 72;

// Calibration rows of the J4 sensor's variant are this many samples, dark
// columns included.
constexpr uint32_t kJ4VariantCalibrationRow = 1056;

// An index from a word of the settings: one beyond 32 bits names no frame.
int32_t ToIndex(int64_t index) { return index < 0 || index > INT32_MAX ? -1 : static_cast<int32_t>(index); }

}  // namespace

JCalibrationTiming ComputeJCalibrationTiming(const CameraView& cam, uint32_t W, uint32_t H, uint32_t framePlus) {
    JCalibrationTiming timing;
    const PeriodAndExposure pe = CameraGetRealPeriodAndExposure(cam);
    timing.P = pe.periodSteps;
    timing.E = pe.exposureSteps;
    // 64 bits: a plus word of 0xFFFFFFFF from a file must not divide by zero.
    const uint64_t darkRows = cam.darkRows / (uint64_t{framePlus} + 1);
    const uint64_t rows = std::min<uint64_t>(H + darkRows, INT32_MAX);
    const uint64_t width = std::min<uint64_t>(uint64_t{W} + cam.darkCols, INT32_MAX);
    timing.R = CalculateCameraReadOut(cam, static_cast<int>(rows), static_cast<int>(cam.file.nExtraRows),
                                      static_cast<int>(width));
    timing.exposureModeFlag = sizes::DoubleExposure(cam.file.Settings);
    if (timing.exposureModeFlag) timing.R *= 2;
    timing.t = Steps2US(cam.file.nClockHz, cam.file.nClockDivider, timing.E);
    timing.continuous = timing.P <= timing.R + timing.E;
    return timing;
}

bool CurrentConditionsMatch(const JCurrentConditions& in, uint32_t W, uint32_t H) {
    if (!in.frameNoiseAuto) return false;
    // Added rather than subtracted: a calibration narrower than the dark
    // columns fits no frame.
    const uint64_t width = uint64_t{W} + (in.procLevel != 0 ? in.darkCols : 0);
    return in.calRoiWidth == width && in.calRoiHeight == H;
}

bool SkipsCalibration(int32_t pairIndex, bool frameNoiseRed, bool currentMatch) {
    return pairIndex == -1 || (!frameNoiseRed && !currentMatch);
}

int32_t RatioClass(bool newGen, uint32_t firmware, uint64_t Q, uint64_t R, uint32_t top, uint32_t bottom) {
    if (newGen && firmware >= kNewGenBandFirmware) return ComputeJ4BackgroundIndex(top, bottom);
    if (newGen && firmware >= kNewGenFlatRateFirmware) return 0;
    for (const RatioLimit& limit : kShortPeriods)
        if (Q < limit.times * R) return limit.rateClass;
    if (newGen) return 0;
    for (const RatioLimit& limit : kOldLongPeriods)
        if (Q < limit.times * R) return limit.rateClass;
    return kOldLongestClass;
}

int32_t ExposureClass(uint32_t t, bool fiveSteps) {
    int32_t exposureClass = kLongestExposureClass;
    for (const ExposureLimit& limit : kExposureLimits) {
        if (t <= limit.upToUs) {
            exposureClass = limit.exposureClass;
            break;
        }
    }
    return fiveSteps ? exposureClass / 2 : exposureClass;
}

int32_t ExposureRuleIndex(uint32_t firmware, uint32_t t, bool darkColumnsOn, uint32_t procLevel) {
    if (firmware < kExposureClassFirmware) return darkColumnsOn ? 0 : 1;
    const int32_t e = ExposureClass(t, false);
    if (procLevel != 0) return e / 2;
    return darkColumnsOn ? e : e + 1;
}

JBankIndices P5Indices(const P5IndexInputs& in) {
    JBankIndices out;
    const int64_t gain = in.gain, clockSpeed = in.clockSpeed;
    bool plusGains = in.framePlus;
    if (in.variantWord == 0) {
        const uint64_t margin = in.exposureModeFlag ? kPairMarginSteps : kPairMarginSingleExposureSteps;
        const bool longPeriod = in.R + margin < in.P && in.pairIndex != 1;
        out.background = ToIndex(2 * gain + (longPeriod ? 0 : 1));
        plusGains = plusGains && in.newGen;
    } else if (in.firmware < kClockSpeedOnlyFirmware) {
        out.background = ToIndex(2 * clockSpeed + (in.continuous ? 1 : 0));
    } else {
        // Clock speed 0 names no frame: -1 is left out by the bank checks.
        out.background = ToIndex(clockSpeed - 1);
        plusGains = false;
    }
    out.gain = out.background < 0 ? -1 : out.background + (plusGains ? kPlusGainSlots : 0);
    out.multi = out.gain < 0 ? -1 : out.gain % 2;
    return out;
}

JBankIndices J3Indices(uint32_t firmware, uint32_t gain, bool continuous, int32_t pairIndex, bool framePlus) {
    JBankIndices out;
    const int32_t fast = continuous ? 1 : 0;
    out.background = firmware < kJ3SingleGainFirmware ? ToIndex(2 * int64_t{gain} + fast) : fast;
    out.gain = (pairIndex == 1 ? 1 : fast) + (framePlus ? kJ3PlusGainSlots : 0);
    out.multi = out.gain;
    return out;
}

int32_t Z4Index(uint32_t firmware, uint32_t t, uint32_t top, uint32_t bottom) {
    if (firmware >= kZ4xBandFirmware)
        return (t > kZ4xLongExposureUs ? 1 : 0) + 2 * ComputeZ4xBackgroundIndex(top, bottom);
    const int32_t band = firmware >= kZ4BandFirmware ? ComputeZ4BackgroundIndex(top, bottom) : 0;
    return ExposureClass(t, true) + kZ4ClassesPerBand * band;
}

int32_t GainLevelIndex(uint32_t firmware, uint32_t frameGain) {
    if (firmware < kGainLevelFirmware) return 0;
    return static_cast<int32_t>(std::min(frameGain, kHighestGainLevelSlot));
}

JBankIndices J5PairIndices(uint32_t procLevel, bool continuous, bool framePlus) {
    JBankIndices out;
    out.background = procLevel == 0 && continuous ? 1 : 0;
    out.gain = out.background + (framePlus ? kJ5PlusGainSlots : 0);
    out.multi = out.background;
    return out;
}

JBankIndices J6Indices(bool newGen, int32_t background) {
    if (background < 0) return {-1, -1, -1};
    const int32_t multi = newGen ? background + kJ6NewMultiFirst
                                 : kJ6SlotsPerWindow * (background / kJ6SlotsPerWindow) + kJ6OldMultiFirst;
    return {background, background, multi};
}

JBackgroundSource ChooseBackgroundSource(const JBackgroundSourceInputs& in) {
    if (in.currentMatch) return JBackgroundSource::CurrentConditions;
    if (!in.currentPlus) return JBackgroundSource::BankOne;
    if ((in.player && !in.playerPlusCalibration) || !in.bankTwoPresent) return JBackgroundSource::BankOneStepped;
    if (in.player) return JBackgroundSource::PlayerPlus;
    return JBackgroundSource::BankTwo;
}

uint64_t CalibrationRowPitch(const JRegionOrigin& at) {
    if (at.sensorType == kSensorJ4Variant) return kJ4VariantCalibrationRow;
    return uint64_t{at.Wf} + at.darkCols;
}

namespace {

uint64_t Columns(const JRegionOrigin& at) { return at.wideRows ? 0 : (uint64_t{at.binning} + 1) * at.x0; }

}  // namespace

uint64_t BankOneOffset(const JRegionOrigin& at) {
    if (at.wideRows) return uint64_t{at.y0} * at.Wf;
    if (at.procLevel == 0) return uint64_t{at.y0} * at.Wf + Columns(at);
    return uint64_t{at.y0} * CalibrationRowPitch(at);
}

uint64_t BankTwoOffset(const JRegionOrigin& at) { return uint64_t{at.y0} * at.Wf / 2 + Columns(at); }

uint64_t GainOffset(const JRegionOrigin& at, bool halveRows) {
    const uint64_t rows = uint64_t{at.y0} * at.Wf;
    return (halveRows ? rows / 2 : rows) + Columns(at);
}

uint64_t PolynomialMultiPointOffset(const JRegionOrigin& at) {
    return uint64_t{at.y0} * CalibrationRowPitch(at) + (uint64_t{at.binning} + 1) * at.x0;
}

uint64_t ThreeSegmentMultiPointOffset(const JRegionOrigin& at, bool halveRows) {
    const uint64_t rows = uint64_t{at.y0} * (at.procLevel == 0 ? at.Wf : CalibrationRowPitch(at));
    return (halveRows ? rows / 2 : rows) + Columns(at);
}

JPlusStepping PlusStepping(bool colour, bool doubleRows, uint32_t W, uint32_t Wf) {
    const bool pairs = colour || doubleRows;
    return {.Lp = pairs ? 2 * W : W, .Sp = pairs ? 2 * Wf : Wf};
}

uint64_t RegionSamples(uint32_t W, uint32_t rows, uint32_t rowStep, JPlusStepping stepping) {
    if (rows == 0 || W == 0) return 0;
    const uint64_t imageSamples = uint64_t{rows} * W;
    const uint64_t steps = stepping.Lp == 0 ? 0 : (imageSamples - 1) / stepping.Lp;
    return (uint64_t{rows} - 1) * (uint64_t{W} + rowStep) + W + steps * stepping.Sp;
}

namespace {

// One background for every frame, its index in each bank.
JBankIndices SameIndex(int32_t background) { return {background, 0, background}; }

}  // namespace

JCalIndices ChooseJCalibrationIndices(const JCalInputs& in) {
    JCalIndices out;
    const CameraView& cam = in.cam;
    const _CAMERA_SETTINGS& frame = in.frame;
    const _CAMERA_SETTINGS& current = cam.file.Settings;
    const uint32_t W = in.plan.width, H = in.plan.height;
    out.current = CurrentConditionsMatch({.frameNoiseAuto = frame.bNoiseAuto != 0,
                                          .calRoiWidth = in.calRoiWidth,
                                          .calRoiHeight = in.calRoiHeight,
                                          .darkCols = cam.darkCols,
                                          .procLevel = in.procLevel},
                                         W, H);
    out.skip = SkipsCalibration(in.pairIndex, frame.bNoiseRed != 0, out.current);
    if (out.skip) return out;

    const bool newGen = cam.id.newGen != 0;
    if (in.plan.rawPlayer) {
        // A new-generation camera stored its frames corrected unless it keeps
        // its calibration and the frame has the sensor's own geometry.
        if (newGen && !(cam.OwnCalibration() && in.plan.native)) {
            out.skip = out.noHostCorrection = true;
            return out;
        }
        out.background = out.gain = out.multi = 0;
        return out;
    }

    const uint64_t P = in.periodSteps, E = in.exposureSteps, R = in.readOutSteps;
    const bool continuous = P <= R + E;
    const uint32_t t = Steps2US(cam.file.nClockHz, cam.file.nClockDivider, in.exposureSteps);
    const uint32_t firmware = cam.id.firmware;
    const uint32_t top = current.nRoiY;
    const uint32_t bottom = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{top} + current.nRoiHeight, UINT32_MAX));
    JBankIndices indices = SameIndex(0);
    switch (JHostRulesOf(cam.traits.jHost).bkgIndex) {
    case JBkgIndex::None: break;
    case JBkgIndex::J3:
        indices = J3Indices(firmware, frame.nGain, continuous, in.pairIndex, frame.bPlus != 0);
        break;
    case JBkgIndex::Ratio: indices = SameIndex(RatioClass(newGen, firmware, 10 * P, R, top, bottom)); break;
    case JBkgIndex::Exposure:
        indices = SameIndex(ExposureRuleIndex(firmware, t, frame.bNoiseDkCol != 0, in.procLevel));
        break;
    case JBkgIndex::Z4: indices = SameIndex(Z4Index(firmware, t, top, bottom)); break;
    case JBkgIndex::GainLevel: indices = SameIndex(GainLevelIndex(firmware, frame.nGain)); break;
    case JBkgIndex::P5:
        indices = P5Indices({.variantWord = cam.file.nSensorVariant,
                             .firmware = firmware,
                             .newGen = newGen,
                             .pairIndex = in.pairIndex,
                             .gain = frame.nGain,
                             .clockSpeed = frame.nClockSpeed,
                             .framePlus = frame.bPlus != 0,
                             .exposureModeFlag = sizes::DoubleExposure(current),
                             .P = P,
                             .R = R,
                             .continuous = continuous});
        break;
    case JBkgIndex::J5Pair: indices = J5PairIndices(in.procLevel, continuous, frame.bPlus != 0); break;
    case JBkgIndex::J6: indices = J6Indices(newGen, ComputeBackgroundIndex(cam, in.periodSteps).index); break;
    }
    out.background = indices.background;
    out.gain = indices.gain;
    out.multi = indices.multi;
    return out;
}
