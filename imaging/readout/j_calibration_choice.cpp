// Legend: P the frame period, E the exposure, R the read-out time (clock
// steps); Q = 10 P; t the exposure in microseconds; W x H the frame's working
// geometry, Wf the calibration row width; Lp, Sp the plus stepping (see the
// header); b, p, g the background, gain and multi-point indices; T the board
// temperature word; G, Gc the J6 gain word and centre gain.
#include "imaging/readout/j_calibration_choice.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "QvTypes.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_roi.h"

#include "camera/clock_steps.h"
#include "camera/exposure_timing.h"
#include "camera/models/j_host_rules.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"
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

// Calibration rows of the J4 sensors are this many samples, dark columns
// included (the variant's whatever the width).
constexpr uint32_t kJ4CalibrationRow = 1056;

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
    if (at.sensorType == kSensorJ4Variant) return kJ4CalibrationRow;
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
    const bool newGen = cam.id.newGen != 0;
    // A new-generation camera stored its frames corrected unless it keeps its
    // calibration and the frame has the sensor's own geometry: not even the
    // digital gain, whatever the frame's noise reduction.
    if (in.plan.rawPlayer && newGen && !(cam.OwnCalibration() && in.plan.native)) {
        out.skip = out.noHostCorrection = true;
        return out;
    }
    out.skip = SkipsCalibration(in.pairIndex, frame.bNoiseRed != 0, out.current);
    if (out.skip) return out;

    if (in.plan.rawPlayer) {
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
    case JBkgIndex::J3: indices = J3Indices(firmware, frame.nGain, continuous, in.pairIndex, frame.bPlus != 0); break;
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

namespace {

// Frames kept with their dark columns (a processing level other than 0) hold
// them ahead of each row's image samples; the J4 sensors two more columns.
constexpr uint32_t kDarkColumnsAhead = 32;
constexpr uint32_t kJ4DarkColumnsAhead = 34;
// Bit 9 of the board temperature word: the temperature is not to be trusted
// for the temperature-compensated background.
constexpr uint32_t kBoardTempNoCompensation = 1u << 9;
// The J6's temperature-compensated background: three planes per background,
// kept after the 36 ordinary ones; the first sample of slot 36 is the base.
constexpr int64_t kJ6PolynomialFirst = 36;
constexpr int64_t kJ6PolynomialPlanes = 3;
// Old-generation J6 firmware above which the gains come from the frame.
constexpr uint32_t kJ6FrameGainsAbove = 100;
// Multi-point sets: three J6 reference frames; two reference frames and three
// slope planes; four polynomial planes.
constexpr int64_t kJ6References = 3;
constexpr int64_t kThreeSegmentReferences = 2;
constexpr int64_t kThreeSegmentPlanes = 3;
constexpr int64_t kPolynomialPlanes = 4;
constexpr uint32_t kBayerPhases = 4;

bool J4Sensor(uint32_t sensorType) { return sensorType == kSensorJ4 || sensorType == kSensorJ4Variant; }

// How a frame's region is read: from `start` samples past its first sample,
// W samples a row, then rowStep more, and the plus stepping when stepped.
struct Walk {
    uint64_t start = 0;
    uint32_t rowStep = 0;
    bool stepped = false;
};

uint64_t WalkSamples(uint32_t W, uint32_t H, const Walk& walk, JPlusStepping stepping) {
    return walk.start + RegionSamples(W, H, walk.rowStep, walk.stepped ? stepping : JPlusStepping{});
}

// A row step that would go backwards names no frame.
std::optional<uint32_t> RowStep(int64_t step) {
    if (step < 0 || step > INT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(step);
}

// The first sample, or one per Bayer phase, of a frame: the target levels of
// its multi-point reference. False when the frame is shorter than that.
bool Targets(const BufferSlot<uint16_t>& slot, bool colour, uint16_t (&targets)[4]) {
    const uint32_t count = colour ? kBayerPhases : 1;
    if (slot.Count() < count) return false;
    for (uint32_t phase = 0; phase < kBayerPhases; ++phase) targets[phase] = slot.Data()[colour ? phase : 0];
    return true;
}

// What the choice of each kind works from once the region and the
// background's source are known.
struct FramesContext {
    const JCalInputs& in;
    const JCalIndices& indices;
    const CalibrationStore& store;
    uint32_t W, H;
    JRegionOrigin at;
    bool j6, colour, processed;
    J6BackgroundChoice window;         // the J6 window's offset and row step
    std::optional<uint32_t> bankStep;  // row step of bank frames; none when it would go backwards
    JBackgroundSource source;
    bool stepped;  // plus stepping over bank 1
    JPlusStepping stepping;
    bool halveRows;  // plus-mode frames read full-height frames at half the row offset

    uint64_t Samples(const Walk& walk) const { return WalkSamples(W, H, walk, stepping); }
    // Samples the processed frames keep ahead of a row's image samples.
    uint32_t ProcessedStart(bool countCurCal) const {
        const bool j4 = J4Sensor(in.cam.id.sensorType) && !(countCurCal && in.curCalAcquiring != 0);
        return j4 ? kJ4DarkColumnsAhead : kDarkColumnsAhead;
    }
};

const BufferSlot<uint16_t>* BackgroundSlot(const FramesContext& c, uint64_t& offset) {
    const int64_t b = c.indices.background;
    const bool inBank = b >= 0 && b < int64_t{kCalSlots};
    switch (c.source) {
    case JBackgroundSource::CurrentConditions: {
        const int32_t pair = c.in.pairIndex;
        return pair >= 0 && static_cast<uint64_t>(pair) < kCurBkgSlots
                   ? &c.store.m_apCurBkgBuf[static_cast<size_t>(pair)]
                   : nullptr;
    }
    case JBackgroundSource::BankOne:
    case JBackgroundSource::BankOneStepped:
        offset = c.j6 ? c.window.offset : BankOneOffset(c.at);
        return inBank ? &c.store.m_apBkgBuf[static_cast<size_t>(b)] : nullptr;
    case JBackgroundSource::PlayerPlus: offset = BankTwoOffset(c.at); return &c.store.m_apBkgBuf[0];
    case JBackgroundSource::BankTwo:
        offset = BankTwoOffset(c.at);
        return inBank ? &c.store.m_apBkgBuf2[static_cast<size_t>(b)] : nullptr;
    }
    return nullptr;
}

void ChooseBackground(const FramesContext& c, const BufferSlot<uint16_t>* slot, uint64_t offset, JCalFrames& out) {
    if (slot == nullptr) return;
    if (c.source == JBackgroundSource::CurrentConditions) {
        // The current-conditions frame is the frame's own size, dark columns
        // counted as the match counted them.
        const uint64_t width = uint64_t{c.W} + (c.processed ? c.in.cam.darkCols : 0);
        out.background = SlotRegion(*slot, 0, width * c.H);
        return;
    }
    if (!c.bankStep) return;
    out.rowStep = *c.bankStep;
    // Processed frames keep whole calibration rows, dark columns included,
    // for the dark-level stage to walk.
    const uint64_t samples = c.processed && !c.j6 ? uint64_t{c.H} * CalibrationRowPitch(c.at)
                                                  : c.Samples({.rowStep = *c.bankStep, .stepped = c.stepped});
    out.background = SlotRegion(*slot, offset, samples);
}

// The old J6 generation's gains come from the background frame of the
// calibration window (or the current-conditions frame); the file's gain word
// is only read.
void ChooseJ6Gains(const FramesContext& c, const BufferSlot<uint16_t>* slot, JCalFrames& out) {
    if (out.background == nullptr) return;
    uint32_t width = c.W, height = c.H;
    if (c.source != JBackgroundSource::CurrentConditions)
        J6OldIndexToRealSize(static_cast<uint32_t>(c.indices.background / kJ6SlotsPerWindow), width, height);
    const uint16_t* whole = SlotRegion(*slot, 0, uint64_t{width} * height);
    uint32_t G = out.j6Gain, Gc = out.j6Gain;
    if (whole != nullptr && J6BackgroundGains(whole, width, height, G, Gc)) {
        out.j6Gain = G;
        out.j6CentreGain = Gc;
    }
}

// The new J6 generation's temperature-compensated background: three planes
// per background, chosen by the base against the board temperature.
void ChooseJ6Planes(const FramesContext& c, JCalFrames& out) {
    const BufferSlot<uint16_t>& base = c.store.m_apBkgBuf[kJ6PolynomialFirst];
    if (base.Empty() || base.Data()[0] == 0) return;
    uint32_t T = 0;
    c.in.cam.port.Read(QVP_BOARD_TEMP, T);  // no answer: 0
    out.temperature = T;
    const int64_t b = c.indices.background;
    if (c.indices.current || (T & kBoardTempNoCompensation) != 0 || b < 0) return;
    const int64_t first = base.Data()[0] < T ? b + kJ6PolynomialFirst : b;
    const uint64_t samples = c.Samples({.rowStep = c.window.rowStep, .stepped = c.stepped});
    for (int64_t k = 0; k < kJ6PolynomialPlanes; ++k) {
        out.bkgPlanes[k] = BankRegion(c.store.m_apBkgBuf, first + k, c.window.offset, samples);
        if (out.bkgPlanes[k] == nullptr) {
            std::fill(std::begin(out.bkgPlanes), std::end(out.bkgPlanes), nullptr);
            return;
        }
    }
    out.polynomialBkg = true;
}

// The gain: the current-conditions gain whole, or the bank's at the region.
// Processed frames start after their dark columns and keep them in each row.
void ChooseGain(const FramesContext& c, JCalFrames& out) {
    const _CAMERA_SETTINGS& frame = c.in.frame;
    const uint32_t start = c.processed ? c.ProcessedStart(true) : 0;
    const uint32_t darkCols = c.processed ? c.in.cam.darkCols : 0;
    if (frame.bNoiseApsc != 0) {
        out.gainOn = true;
        const Walk walk{.start = start, .rowStep = darkCols};
        out.gain = SlotRegion(c.store.m_pCurGainBuf, 0, c.Samples(walk));
        out.gainStart = start;
        out.gainRowStep = walk.rowStep;
        return;
    }
    if (frame.bNoiseSens == 0) return;
    out.gainOn = true;
    const std::optional<uint32_t> step = c.bankStep ? RowStep(int64_t{*c.bankStep} + darkCols) : std::nullopt;
    if (!step) return;
    const Walk walk{.start = start, .rowStep = *step, .stepped = c.stepped};
    const uint64_t offset = c.j6 ? c.window.offset : GainOffset(c.at, c.halveRows);
    out.gain = BankRegion(c.store.m_apPscBuf, c.indices.gain, offset, c.Samples(walk));
    out.gainStart = start;
    out.gainRowStep = walk.rowStep;
    out.gainPlusStepping = c.stepped;
}

// The J6 form: three backgrounds of the bank as reference levels at the
// window's offset, their first samples the targets.
bool ChooseJ6MultiPoint(const FramesContext& c, int64_t g, JCalFrames& out) {
    const Walk walk{.rowStep = c.window.rowStep, .stepped = c.stepped};
    for (int64_t k = 0; k < kJ6References; ++k) {
        out.refs[k] = BankRegion(c.store.m_apBkgBuf, g + k, c.window.offset, c.Samples(walk));
        if (out.refs[k] == nullptr ||
            !Targets(c.store.m_apBkgBuf[static_cast<size_t>(g + k)], c.colour, out.targets[k]))
            return false;
    }
    out.multi = JMultiPoint::J6;
    out.multiRowStep = walk.rowStep;
    return true;
}

// The polynomial form: four float planes of rows of the calibration's pitch.
bool ChoosePolynomialMultiPoint(const FramesContext& c, int64_t g, JCalFrames& out) {
    const std::optional<uint32_t> step = RowStep(static_cast<int64_t>(CalibrationRowPitch(c.at)) - c.W);
    if (!step) return false;
    const Walk walk{.rowStep = *step, .stepped = c.stepped};
    for (int64_t k = 0; k < kPolynomialPlanes; ++k) {
        out.planes[k] = BankRegion(c.store.m_apMultiPscBuf, kPolynomialPlanes * g + k, PolynomialMultiPointOffset(c.at),
                                   c.Samples(walk));
        if (out.planes[k] == nullptr) return false;
    }
    out.multi = JMultiPoint::Polynomial;
    out.multiRowStep = walk.rowStep;
    return true;
}

// The three-segment form: two reference frames, their first samples the
// targets, and three slope planes. Processed frames start after their dark
// columns and keep them in each row (the J4 sensors' rows 1056 samples).
bool ChooseThreeSegmentMultiPoint(const FramesContext& c, int64_t g, JCalFrames& out) {
    const bool j4 = J4Sensor(c.in.cam.id.sensorType);
    const uint64_t pitch = j4 ? kJ4CalibrationRow : uint64_t{c.at.Wf} + c.in.cam.darkCols;
    const std::optional<uint32_t> step = c.processed ? RowStep(static_cast<int64_t>(pitch) - c.W) : c.bankStep;
    if (!step) return false;
    const Walk walk{.start = c.processed ? c.ProcessedStart(false) : 0u, .rowStep = *step, .stepped = c.stepped};
    const uint64_t offset = ThreeSegmentMultiPointOffset(c.at, c.halveRows);
    for (int64_t k = 0; k < kThreeSegmentReferences; ++k) {
        const int64_t index = kThreeSegmentReferences * g + k;
        out.refs[k] = BankRegion(c.store.m_apRefBuf, index, offset, c.Samples(walk));
        if (out.refs[k] == nullptr ||
            !Targets(c.store.m_apRefBuf[static_cast<size_t>(index)], c.colour, out.targets[k]))
            return false;
    }
    for (int64_t k = 0; k < kThreeSegmentPlanes; ++k) {
        out.planes[k] = BankRegion(c.store.m_apMultiPscBuf, kThreeSegmentPlanes * g + k, offset, c.Samples(walk));
        if (out.planes[k] == nullptr) return false;
    }
    out.multi = JMultiPoint::ThreeSegment;
    out.multiStart = static_cast<uint32_t>(walk.start);
    out.multiRowStep = walk.rowStep;
    return true;
}

// The multi-point frames of set g, for the gain step the frame's sensitivity
// correction turns on; without them the gain is single-point. A form missing
// one frame is no form: nothing of it is kept.
void ChooseMultiPoint(const FramesContext& c, JCalFrames& out) {
    const int64_t g = c.indices.multi;
    if (c.in.multiPointFile == 0 || c.in.frame.bNoiseSens == 0 || g < 0) return;
    const CalibrationStore& store = c.store;
    bool chosen = false;
    if (c.j6)
        chosen = ChooseJ6MultiPoint(c, g, out);
    else if (c.in.calibFmt2 != 0 && !store.m_apMultiPscBuf[0].Empty())
        chosen = ChoosePolynomialMultiPoint(c, g, out);
    else if (!store.m_apRefBuf[0].Empty() && !store.m_apMultiPscBuf[0].Empty())
        chosen = ChooseThreeSegmentMultiPoint(c, g, out);
    if (chosen) {
        out.multiIndex = static_cast<uint32_t>(g);
        return;
    }
    out.multi = JMultiPoint::None;
    std::fill(std::begin(out.refs), std::end(out.refs), nullptr);
    std::fill(std::begin(out.planes), std::end(out.planes), nullptr);
    for (auto& targets : out.targets) std::fill(std::begin(targets), std::end(targets), uint16_t{0});
}

}  // namespace

JCalFrames ChooseJCalibrationFrames(const JCalInputs& in, const JCalIndices& indices, const CalibrationStore& store,
                                    uint32_t W, uint32_t H) {
    JCalFrames out;
    const CameraView& cam = in.cam;
    const _CAMERA_FILE& file = in.frameFile != nullptr ? *in.frameFile : cam.file;
    out.j6Gain = out.j6CentreGain = file.nBkgGain;
    if (indices.skip || indices.noHostCorrection) return out;

    const _CAMERA_SETTINGS& current = cam.file.Settings;
    const JHostRules& rules = JHostRulesOf(cam.traits.jHost);
    const bool j6 = rules.bkgIndex == JBkgIndex::J6;
    const bool newGen = cam.id.newGen != 0;
    const CalibrationView calCam{cam, in.procLevel};

    // Where the frame's region lies on the sensor, and the calibration rows.
    JRegionOrigin at{.x0 = in.frame.nRoiX,
                     .y0 = in.frame.nRoiY,
                     .Wf = file.nMaxWidth,
                     .binning = in.frame.nBinning,
                     .procLevel = in.procLevel,
                     .sensorType = cam.id.sensorType,
                     .darkCols = cam.darkCols,
                     .wideRows = rules.variantWideRows && !newGen && file.nSensorVariant > 1};
    if (in.plan.flashPlayer) {
        // A flash file keeps the sensor's native frames: the region in native coordinates.
        at.Wf = NativeSensorWidth(calCam);
        if (const std::optional<RoiOrigin> origin = NativeRoiOrigin(cam, current)) {
            at.x0 = origin->x;
            at.y0 = origin->y;
        }
    }
    out.regionX0 = at.x0;
    // The J6 keeps one frame per window, with the window's offset and row step.
    const J6BackgroundChoice window = j6 ? ComputeBackgroundIndex(cam, in.periodSteps) : J6BackgroundChoice{};
    const JBackgroundSource source = ChooseBackgroundSource({.currentMatch = indices.current,
                                                             .currentPlus = current.bPlus != 0,
                                                             .player = in.plan.Player(),
                                                             .playerPlusCalibration = SupportsPlusCalibration(calCam),
                                                             .bankTwoPresent = !store.m_apBkgBuf2[0].Empty()});
    const bool stepped = source == JBackgroundSource::BankOneStepped;
    const bool colour = cam.id.color != 0;
    const FramesContext c{.in = in,
                          .indices = indices,
                          .store = store,
                          .W = W,
                          .H = H,
                          .at = at,
                          .j6 = j6,
                          .colour = colour,
                          .processed = in.procLevel != 0,
                          .window = window,
                          .bankStep = j6 ? std::optional<uint32_t>(window.rowStep) : RowStep(int64_t{at.Wf} - W),
                          .source = source,
                          .stepped = stepped,
                          .stepping = stepped ? PlusStepping(colour, rules.plusDoubleRows, W, at.Wf) : JPlusStepping{},
                          .halveRows = current.bPlus != 0 && !stepped};
    out.plusStepping = stepped;
    out.plusLength = c.stepping.Lp;
    out.plusSkip = c.stepping.Sp;

    uint64_t bkgOffset = 0;
    const BufferSlot<uint16_t>* bkgSlot = BackgroundSlot(c, bkgOffset);
    ChooseBackground(c, bkgSlot, bkgOffset, out);
    if (j6 && !newGen && cam.id.firmware > kJ6FrameGainsAbove) ChooseJ6Gains(c, bkgSlot, out);
    if (j6 && newGen) ChooseJ6Planes(c, out);
    ChooseGain(c, out);
    ChooseMultiPoint(c, out);
    return out;
}

void ForgetJCalibrationChoice(LastFrame& last) {
    last.m_pActiveBkgBuf = nullptr;
    last.m_pActiveGainBuf = nullptr;
    last.m_nActiveCalIndex = 0;
}

void RecordJCalibrationChoice(LastFrame& last, const JCalFrames& frames) {
    last.m_pActiveBkgBuf = frames.background;
    last.m_pActiveGainBuf = frames.gainOn ? frames.gain : nullptr;
    last.m_nActiveCalIndex = frames.multi != JMultiPoint::None ? frames.multiIndex : 0;
}
