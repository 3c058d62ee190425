// The J-family host pipeline: a decoded frame in work buffer 0 is levelled by
// its dark columns, corrected with the calibration frames chosen for it
// (background, gain, defective pixels, row repair), given its digital gain and
// built into the caller's image. The output is planned and the caller's
// buffer checked before any stage runs, so a refused read writes nothing.
//
// Legend: W x H the working geometry, N the samples in work buffer 0, B their
// bits, M the largest sample (2^B - 1); G the background gain word (1024 =
// 1.0), Gc the J6 centre gain; s the shift that brings the 10-bit calibration
// of 8-bit frames to their depth; T the board temperature.
#include <algorithm>
#include <optional>
#include <span>

#include "QvImageFilters.h"
#include "camera/models/j_host_rules.h"
#include "imaging/dark_columns/image_offset.h"
#include "imaging/filters/background_gain.h"
#include "imaging/filters/nine_bit_correction.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/filters/shutter_line_repair.h"
#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_dark_level.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/j_output_stage.h"
#include "imaging/readout/j_stages.h"

namespace {

// The old J6 from this firmware scales its background by a gain of 12
// fraction bits, with its own gain for the rows around the centre line.
constexpr uint32_t kJ6FineGainFirmware = 101;
constexpr uint32_t kGainShift = 10, kJ6FineGainShift = 12;
constexpr uint32_t kProcessedAllLevel = 2;  // the camera subtracted background and dark columns
constexpr uint32_t kExpModeTwoExposures = 2;
constexpr uint32_t kNineBit = 9, kEightBit = 8, kWordBits = 16;

uint16_t* Samples(const ReadOutContext& ctx, uint32_t buffer) {
    return reinterpret_cast<uint16_t*>(ctx.work[buffer].data());
}

// Whether work buffer `buffer` holds `samples` samples of the frame's depth.
bool Holds(const ReadOutContext& ctx, uint32_t buffer, uint64_t samples, uint32_t bits) {
    return samples * (bits > kEightBit ? 2 : 1) <= ctx.work[buffer].size();
}

// The walks of the chosen frames beside the frame's rows: the background's,
// the gain's from its start, and the multi-point frames' from theirs.
calcorr::CalWalk BackgroundWalk(const uint16_t* p, const JHostFrame& f, const JCalFrames& cal) {
    return {.p = p,
            .W = f.W,
            .rowStep = cal.rowStep,
            .plusLength = cal.plusStepping ? cal.plusLength : 0,
            .plusSkip = cal.plusStepping ? cal.plusSkip : 0};
}
calcorr::CalWalk GainWalk(const JHostFrame& f, const JCalFrames& cal) {
    return {.p = cal.gain != nullptr ? cal.gain + cal.gainStart : nullptr,
            .W = f.W,
            .rowStep = cal.gainRowStep,
            .plusLength = cal.gainPlusStepping ? cal.plusLength : 0,
            .plusSkip = cal.gainPlusStepping ? cal.plusSkip : 0};
}
calcorr::CalWalk MultiWalk(const uint16_t* p, const JHostFrame& f, const JCalFrames& cal) {
    return {.p = p != nullptr ? p + cal.multiStart : nullptr,
            .W = f.W,
            .rowStep = cal.multiRowStep,
            .plusLength = cal.plusStepping ? cal.plusLength : 0,
            .plusSkip = cal.plusStepping ? cal.plusSkip : 0};
}
const float* MultiPlane(const float* p, const JCalFrames& cal) { return p != nullptr ? p + cal.multiStart : nullptr; }

struct Stages {
    const ReadOutContext& ctx;
    const ReadOutArgs& args;
    const JTransferPlan& plan;
    const JHostRules& rules;
    JHostFrame& f;
    JCalIndices indices;
    JCalFrames cal;

    // The largest sample: 255, 511, 1023 or 4095.
    uint32_t M() const { return f.B >= 1 && f.B <= kWordBits ? (1u << f.B) - 1 : UINT16_MAX; }
    std::span<uint16_t> Raster() const { return {Samples(ctx, 0), f.N}; }
    uint32_t BackgroundGain() const { return args.file->nBkgGain; }
    const _CAMERA_FILE& File() const { return *args.file; }

    // Stage 5: background subtraction. The 9-bit form corrects background and
    // gain in one pass, and the frame goes on to the digital gain.
    QV_ERROR Background();
    void J6Background();
    void Gain();
    void Dots();
    void RowsAndClock();
    void EightBit();
    void DigitalGain();
};

QV_ERROR Stages::Background() {
    const uint32_t procLevel = ctx.options.procLevel;
    if (f.B == kNineBit) {
        const uint16_t* b = cal.background;
        const uint16_t* g = cal.gainOn && cal.gain != nullptr ? cal.gain + cal.gainStart : nullptr;
        const size_t bSamples = b != nullptr ? ctx.cal.BytesFrom(b) / sizeof(uint16_t) : 0;
        const size_t gSamples = g != nullptr ? ctx.cal.BytesFrom(g) / sizeof(uint16_t) : 0;
        if (b != nullptr)
            Correct9BitImage(Raster(), {b, bSamples}, {g, gSamples},
                             {.rowWidth = f.W,
                              .rowSkip = cal.rowStep,
                              .secondPeriod = cal.plusLength,
                              .secondSkip = cal.plusSkip,
                              .secondSkipOn = cal.plusStepping},
                             g != nullptr);
        return QV_ERR_NONE;
    }
    if (rules.bkgIndex == JBkgIndex::J6) {
        J6Background();
        return QV_ERR_NONE;
    }
    // The forms of the frames the camera levelled in part. A frame the camera
    // left whole has lost its dark columns to the dark-column stage, which kept
    // each row's levels for the current-conditions match instead: its
    // current-conditions background (the image's own size) is subtracted below
    // like a bank's, against those levels.
    if (indices.current && procLevel != 0) return JCurrentConditionsLevel(ctx, f, cal.background);
    if (procLevel == 1) return JProcLevel1(ctx, f, cal);
    if (procLevel == kProcessedAllLevel) return JProcLevel2(ctx, f);
    if (f.frame.bNoiseDkCol == 0) {
        // A frame without a background is left as it came.
        if (cal.background != nullptr)
            calcorr::SubtractBackgroundScaled(Raster(), BackgroundWalk(cal.background, f, cal), BackgroundGain(), M());
        return QV_ERR_NONE;
    }
    // The ramp between the row's dark levels is subtracted with or without a
    // background: the dark-column stage kept the samples at its pedestal. Its
    // columns count from the region's origin on the sensor, as the choice of
    // calibration frames placed it.
    const uint32_t x0cols = (f.frame.nBinning + 1) * cal.regionX0;
    calcorr::SubtractBackgroundRamp(Raster(), BackgroundWalk(cal.background, f, cal), f.levels, f.pedestal, x0cols,
                                    BackgroundGain(), M());
    return QV_ERR_NONE;
}

void Stages::J6Background() {
    const bool fine = ctx.cam.id.newGen == 0 && ctx.cam.id.firmware >= kJ6FineGainFirmware;
    if (cal.polynomialBkg) {
        if (cal.bkgPlanes[0] == nullptr || cal.bkgPlanes[1] == nullptr || cal.bkgPlanes[2] == nullptr) return;
        const calcorr::CalWalk planes[3] = {BackgroundWalk(cal.bkgPlanes[0], f, cal),
                                            BackgroundWalk(cal.bkgPlanes[1], f, cal),
                                            BackgroundWalk(cal.bkgPlanes[2], f, cal)};
        calcorr::SubtractPolynomialBackgroundJ6(Raster(), planes, cal.temperature, cal.j6Gain, M());
        return;
    }
    if (cal.background == nullptr) return;
    calcorr::SubtractBackgroundJ6(Raster(), BackgroundWalk(cal.background, f, cal), cal.j6Gain,
                                  fine ? cal.j6CentreGain : cal.j6Gain, fine ? kJ6FineGainShift : kGainShift, f.H, M());
}

void Stages::Gain() {
    if (cal.multi == JMultiPoint::None) {
        // No gain frame: every gain is 1.0.
        if (cal.gain != nullptr) calcorr::SinglePointGain(Raster(), GainWalk(f, cal), M());
        return;
    }
    switch (cal.multi) {
    case JMultiPoint::J6: {
        const calcorr::CalWalk refs[3] = {MultiWalk(cal.refs[0], f, cal), MultiWalk(cal.refs[1], f, cal),
                                          MultiWalk(cal.refs[2], f, cal)};
        calcorr::J6MultiPointGain(Raster(), refs, cal.targets, f.colour, f.bayer, M());
        break;
    }
    case JMultiPoint::ThreeSegment: {
        const calcorr::CalWalk refs[2] = {MultiWalk(cal.refs[0], f, cal), MultiWalk(cal.refs[1], f, cal)};
        const float* const slopes[3] = {MultiPlane(cal.planes[0], cal), MultiPlane(cal.planes[1], cal),
                                        MultiPlane(cal.planes[2], cal)};
        calcorr::ThreeSegmentGain(Raster(), refs, slopes, cal.targets, f.colour, f.bayer, M());
        break;
    }
    case JMultiPoint::Polynomial: {
        const float* const planes[4] = {MultiPlane(cal.planes[0], cal), MultiPlane(cal.planes[1], cal),
                                        MultiPlane(cal.planes[2], cal), MultiPlane(cal.planes[3], cal)};
        calcorr::PolynomialGain(Raster(), planes, MultiWalk(nullptr, f, cal),
                                calcorr::PolynomialGainThreshold(ctx.options.procLevel, ctx.cam.id.sensorType), M());
        break;
    }
    case JMultiPoint::None: break;
    }
}

// Stage 7: hot and dead pixels clamped to their neighbours, through work
// buffer 1.
void Stages::Dots() {
    if (ctx.options.dotCorrection != 0 && Holds(ctx, 1, uint64_t{f.W} * f.H, f.B))
        CorrectImageDots(ctx.work[0].data(), ctx.work[1].data(), static_cast<int32_t>(f.W), static_cast<int32_t>(f.H),
                         f.colour ? 1 : 0, static_cast<int32_t>(f.B));
}

// Stage 8, after a gain step: the rows the shutter line spoils and the gain
// of a fast clock.
void Stages::RowsAndClock() {
    uint16_t* raster = Samples(ctx, 0);
    if (f.B > kEightBit) {
        switch (rules.rowRepair) {
        case JRowRepair::J67: CameraRemoveJ67Row(ctx.cam, raster, f.W, f.H, true); break;
        case JRowRepair::JP5:
            if (File().nSensorVariant == 0) CameraRemoveJP5Row(ctx.cam, raster, f.W, f.H);
            break;
        case JRowRepair::None: break;
        }
    }
    calcorr::ApplyGainFactor(raster, f.W, f.H, f.B, calcorr::ClockGainFactor(rules.clockGain, File().nClockHz));
}

// Stage 9: 8-bit frames take their background and gain from the 10-bit
// calibration shifted to their depth.
void Stages::EightBit() {
    const uint32_t s = calcorr::EightBitShift(f.frame.nPixGain);
    const std::span<uint8_t> raster = ctx.work[0].subspan(0, std::min<size_t>(f.N, ctx.work[0].size()));
    if (cal.background != nullptr) {
        if (f.frame.bNoiseDkCol != 0)
            calcorr::EightBitBackgroundRamp(raster, BackgroundWalk(cal.background, f, cal), f.levels, s, f.pedestal);
        else
            calcorr::EightBitBackground(raster, BackgroundWalk(cal.background, f, cal), s);
    }
    if (cal.gainOn) {
        if (cal.multi == JMultiPoint::ThreeSegment) {
            const calcorr::CalWalk refs[2] = {MultiWalk(cal.refs[0], f, cal), MultiWalk(cal.refs[1], f, cal)};
            const float* const slopes[3] = {MultiPlane(cal.planes[0], cal), MultiPlane(cal.planes[1], cal),
                                            MultiPlane(cal.planes[2], cal)};
            calcorr::EightBitThreeSegmentGain(raster, refs, slopes, cal.targets, f.colour, f.bayer, s);
        } else if (cal.gain != nullptr) {
            calcorr::EightBitGain(raster, GainWalk(f, cal));
        }
    }
    const bool dots = (ctx.cam.id.newGen == 0 && cal.gainOn) ||
                      (rules.eightBitDots && ctx.cam.file.Settings.nExpMode != kExpModeTwoExposures);
    if (dots) Dots();
}

// Stage 10: the frame's gain word as a digital gain, on the lines that apply
// it on the host.
void Stages::DigitalGain() {
    if (f.frame.nGain == 0 ||
        !calcorr::DigitalGainApplies(rules.digitalGain, File().nSensorVariant, ctx.cam.id.firmware))
        return;
    calcorr::ApplyGainFactor(Samples(ctx, 0), f.W, f.H, f.B, calcorr::DigitalGainFactor(f.frame.nGain));
}

}  // namespace

QV_ERROR JHostPipelineStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& decoded) {
    const JTransferPlan& plan = decoded.plan;
    const QV_ERROR refused = plan.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    // Stages 1 and 2: the frame's settings, geometry, white balance and Bayer code.
    JHostFrame f;
    if (const QV_ERROR r = BeginJHostFrame(ctx, args, decoded, f); r != QV_ERR_NONE) return r;
    // The stages work on samples decoded into work buffer 0; a frame left
    // where it was transferred (a preview) is none the pipeline can correct.
    if (decoded.buffer != 0) return QV_ERR_NOT_SUPPORTED;
    if (!Holds(ctx, 0, f.N, f.B)) return refused;
    // The output the frame will take, against the caller's buffer and the
    // work buffers, before any stage writes.
    if (const QV_ERROR r = CheckJOutput(ctx, args, plan, f, PlanJOutput(ctx, args, plan, f)); r != QV_ERR_NONE)
        return r;

    // The calibration frames of the frame, named in the last-frame record.
    const JCalibrationTiming timing = ComputeJCalibrationTiming(ctx.cam, f.W, f.H, f.frame.bPlus);
    const JCalInputs inputs{.cam = ctx.cam,
                            .frame = f.frame,
                            .plan = plan,
                            .pairIndex = args.pairIndex,
                            .procLevel = ctx.options.procLevel,
                            .calibFmt2 = ctx.options.calibFmt2,
                            .multiPointFile = ctx.cam.file.bCalibLoaded,
                            .periodSteps = timing.P,
                            .exposureSteps = timing.E,
                            .readOutSteps = static_cast<uint32_t>(std::min<uint64_t>(timing.R, UINT32_MAX)),
                            .calRoiWidth = ctx.cal.m_nCalRoiWidth,
                            .calRoiHeight = ctx.cal.m_nCalRoiHeight,
                            .frameFile = args.file,
                            .curCalAcquiring = ctx.options.curCalAcquiring};
    Stages st{.ctx = ctx,
              .args = args,
              .plan = plan,
              .rules = JHostRulesOf(ctx.cam.traits.jHost),
              .f = f,
              .indices = ChooseJCalibrationIndices(inputs),
              .cal = {}};
    if (!st.indices.skip) st.cal = ChooseJCalibrationFrames(inputs, st.indices, ctx.cal, f.W, f.H);
    RecordJCalibrationChoice(ctx.lastFrame, st.cal);

    // A stored frame the camera corrected itself keeps its samples.
    if (!st.indices.noHostCorrection) {
        // Stage 3: the dark columns level the rows and go, but for a player's
        // frame in the sensor's window whose rows keep them for the resizer's
        // emulation, which cuts the region from beside them.
        const bool keep = ctx.cam.file.Settings.bNoiseRed != 0 || st.indices.current;
        if (!plan.darkColumnsKept)
            if (const QV_ERROR r = JDarkColumnStage(ctx, f, keep); r != QV_ERR_NONE) return r;
        // Stage 4.
        if (ctx.options.imageOffset != 0)
            AddImageOffset(Samples(ctx, 0), f.N, static_cast<int>(f.B), ctx.options.imageOffset);

        if (!st.indices.skip) {
            if (f.B == kEightBit) {
                // Stage 9 in place of stages 5 to 7.
                st.EightBit();
                if (st.cal.gainOn) st.RowsAndClock();
            } else if (f.B == kNineBit) {
                if (const QV_ERROR r = st.Background(); r != QV_ERR_NONE) return r;
            } else {
                if (const QV_ERROR r = st.Background(); r != QV_ERR_NONE) return r;
                if (st.cal.gainOn) st.Gain();
                st.Dots();
                if (st.cal.gainOn) st.RowsAndClock();
            }
        }
        // Stage 10.
        st.DigitalGain();
    }
    return JOutputStage(ctx, args, plan, f);
}
