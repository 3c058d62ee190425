// Legend for the step formulas: H a host step (_ACQSTEP), C a camera step
// (_PROGSTEPS_STEP); Hn and Cn their words at byte offset n. x, y, w, h the
// working window; gw, gh the application ROI size a block carries.
#include "camera/step_program.h"

#include <cstring>
#include <iterator>

#include "camera/ae_mt_windows.h"
#include "camera/clock_steps.h"
#include "camera/double_to_u32.h"
#include "camera/models/step_rules.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_ratio.h"
#include "camera/ssd_address.h"

namespace {

// Request bits of the block flag word, one row per flag of ConfigureAcquisitionSteps.
struct RequestRow {
    // flag is a mask tested against the caller's flags, and blockBit is what that flag adds to the
    // block flag word. The pairs do not follow one common shift, which is why they are tabulated.
    uint32_t flag, blockBit;
};
// clang-format off
constexpr RequestRow kRequestRows[] = {
    {0x01, 0x010000}, {0x02, 0x020000}, {0x04, 0x040000}, {0x08, 0x400000},
    {0x10, 0x800000}, {0x20, 0x080000}, {0x40, 0x100000}, {0x80, 0x200000},
};
// clang-format on

// Step flags word: two host flags and three host values.
constexpr uint32_t kStepFlagBit1 = 0x2;  // H48
constexpr uint32_t kStepFlagBit2 = 0x4;  // H0
// The mask also covers bits 0-7, with no effect on the value: encoding shifts zeros into them and
// decoding shifts them out.
constexpr uint32_t kStepValue8Shift = 8, kStepValue8Mask = 0xFFFF;        // H68: bits 8-15
constexpr uint32_t kStepValue16Shift = 16, kStepValue16Mask = 0xFF0000;   // H20: bits 16-23
// Three bits hold 0 to 7; a larger value loses its upper bits, so 9 would arrive as 1.
constexpr uint32_t kStepValue24Shift = 24, kStepValue24Mask = 0x7000000;  // H24: bits 24-26

// Cameras with capability bit 9 take the width with 8 more columns at the
// maximum width, else 32 more.
constexpr uint32_t kExtraColumnsAtMax = 8, kExtraColumns = 32;
// Frame counts are even; other cameras record 2 frames more than the step asks.
constexpr uint32_t kExtraFrames = 2;
// A double, so that milliseconds times this factor is computed in floating point; in 32-bit
// integers the product would overflow from 4295 ms on.
constexpr double kNsPerMs = 1000000.0;
// The J4-class sensors are 1024 columns wide; an application width of 1016 is the whole sensor.
constexpr uint32_t kJ4WholeWidth = 1016, kJ4SensorWidth = 1024;
// An index above this chooses a predefined window.
constexpr uint32_t kIndexChooses = 1;
// J8: the resolution word is class | selector << 8 | ROI-given << 16.
constexpr uint32_t kJ8SelectorShift = 8, kJ8GivenShift = 16;
// The frame size read back: 10-bit samples with 32 extra columns, in bytes.
constexpr uint32_t kReadBackBitsPerSample = 10, kReadBackExtraColumns = 32;

// The default programs.
constexpr uint32_t kDefaultExposureNs = 500000;
constexpr uint32_t kDefaultValue24 = 1;
constexpr uint32_t kDefaultValue68 = 80;
// One row of a default program. flag0 goes to the host step's bFlagBit2; the exposure and the
// other values are common to all rows and are set by the fill lambda of DefaultStepProgram.
struct DefaultStep {
    uint32_t periodNs, durationMs, flag0;
};
constexpr DefaultStep kFiveSteps[] = {
    {1000000, 5500, 1}, {16666666, 65000, 0}, {2500000, 6000, 1}, {16666666, 360000, 0}, {33333333, 400000, 0},
};
constexpr uint32_t kFiveStepSide = 1016;  // ROI 0, 0, 1016 x 1016
// The window is centred vertically, (1016 - 512) / 2 = 252, and lies 28 columns left of the
// horizontal centre.
constexpr aemt::Window kFiveStepAe{224, 252, 512, 512};
constexpr DefaultStep kOneStep{1000000, 500, 0};

struct Roi {
    uint32_t x = 0, y = 0, w = 0, h = 0;
};

// Null means that no ratio family applies. TR7M ends there too, because its conversion needs the
// camera's own window, and SensorRoi handles it in a separate branch.
const ratio::Family* RatioFamily(StepRatio r) {
    switch (r) {
    case StepRatio::Z9: return &ratio::kZ9;
    case StepRatio::Z5: return &ratio::kZ5;
    case StepRatio::J10: return &ratio::kJ10;
    case StepRatio::Z7: return &ratio::kZ7;
    case StepRatio::TR7: return &ratio::kTR7;
    case StepRatio::J3S: return &ratio::kJ3S;
    case StepRatio::TR7M:
    case StepRatio::None: break;
    }
    return nullptr;
}

// Null means the model has no predefined windows; callers must test for it before they dereference
// the result.
const indexed::Family* IndexFamily(StepIndex i) {
    switch (i) {
    case StepIndex::P5: return &indexed::kP5;
    case StepIndex::Z5: return &indexed::kZ5;
    case StepIndex::J10: return &indexed::kJ10;
    case StepIndex::None: break;
    }
    return nullptr;
}

// The application's ROI in sensor coordinates, by the model's rule.
Roi SensorRoi(const CameraView& cam, const StepRoiRule& rule, const _ACQSTEP& H, Roi roi) {
    // This branch returns early, so the 1024-column and dark-row adjustments at the end do not
    // touch a J8 window. Without a given ROI the window comes from the index, the selector and the
    // two positions.
    if (rule.j8Words) {
        Roi real = roi;
        if (H.bRoiGiven != 0)
            J8ResizedToRealROI(H.nResIndex, roi.x, roi.y, roi.w, roi.h, real.x, real.y, real.w, real.h);
        else
            J8IndexToRealROI(H.nResIndex, H.nSizeSelector, H.nPosX, H.nPosY, real.x, real.y, real.w, real.h);
        return real;
    }
    const indexed::Family* index = IndexFamily(rule.indexOut);
    // A chosen predefined window takes precedence over scaling. Index 0 or 1 falls through to the
    // ratio rules, which work from the ROI's own numbers.
    if (index != nullptr && H.nResIndex > kIndexChooses) {
        indexed::IndexToRealROI(*index, H.nResIndex, roi.x, roi.y, roi.w, roi.h);
    } else if (rule.out == StepRatio::TR7M) {
        Roi real;
        TR7MResizedToRealROI(cam.TrMiniWindow(), roi.x, roi.y, roi.w, roi.h, real.x, real.y, real.w, real.h);
        roi = real;
    } else if (const ratio::Family* family = RatioFamily(rule.out)) {
        Roi real;
        ratio::ResizedToRealROI(*family, roi.x, roi.y, roi.w, roi.h, real.x, real.y, real.w, real.h);
        roi = real;
    }
    // Tested after the conversion, so it is the converted width that is compared with 1016.
    if (rule.width1016 && roi.w == kJ4WholeWidth) roi.w = kJ4SensorWidth;
    // Added last, so that the conversions above see image rows only.
    if (rule.darkRowsOut) roi.h += cam.darkRows;
    return roi;
}

// Frames of a step: its duration over its period, the nearest whole count
// taken up to an even one, plus the extra frames of cameras without bit 9.
uint32_t FrameCount(bool pipelineInCamera, uint32_t durationMs, uint32_t periodNs) {
    // periodNs must not be 0; EncodeStep rejects that before calling. For 100 ms at 33333333 ns
    // the quotient is about 3.0, so t is 3 and the even count is 4, or 6 with the extra frames. A
    // saturated t is handled apart, because t + 1 would wrap to 0.
    const uint32_t t = SaturateToU32(durationMs * kNsPerMs / periodNs + 0.5);
    uint32_t frames = t == 0xFFFFFFFF ? 0xFFFFFFFE : (t + 1) & ~1u;
    // The bound keeps the addition from wrapping: 0xFFFFFFFE stays as it is, while 0xFFFFFFFC
    // still becomes 0xFFFFFFFE.
    if (!pipelineInCamera && frames <= 0xFFFFFFFF - kExtraFrames) frames += kExtraFrames;
    return frames;
}

}  // namespace

// ---- The two camera forms ------------------------------------------------------

void NewStepsToOldSteps(_PROGSTEPS_DATA_V1* out, const _PROGSTEPS_DATA* in) {
    // Clears the unused tail as well. It runs before anything is read from in, so the two blocks
    // must not overlap.
    std::memset(out, 0, sizeof *out);
    out->nMagic = kStepsMagicV1;
    out->nFlags = in->nFlags;
    // Works because the old step is a plain prefix of the new one. The words from offset 44 on are
    // dropped: the application ROI and AE window, the resolution index and the J8 positions. All
    // 60 slots are copied, whatever the step count says.
    for (uint32_t i = 0; i < kMaxProgramSteps; ++i) std::memcpy(out->aSteps[i], &in->aSteps[i], kOldStepBytes);
}

void OldStepsToNewSteps(_PROGSTEPS_DATA* out, const _PROGSTEPS_DATA_V1* in) {
    std::memset(out, 0, sizeof *out);
    out->nMagic = kStepsMagic;
    out->nFlags = in->nFlags;
    // The words from offset 44 on stay 0. DecodeStep takes a zero application size as not given,
    // so a program from the old form gets its AE window from the sensor words.
    for (uint32_t i = 0; i < kMaxProgramSteps; ++i) std::memcpy(&out->aSteps[i], in->aSteps[i], kOldStepBytes);
}

uint32_t StepRequestBits(uint32_t flags) {
    uint32_t bits = 0;
    // Flags 0x09, for example, give 0x010000 | 0x400000 = 0x410000. Flags without a row add
    // nothing.
    for (const RequestRow& row : kRequestRows)
        if ((flags & row.flag) != 0) bits |= row.blockBit;
    return bits;
}

// ---- Default programs ------------------------------------------------------------

_ACQSTEP_CFG DefaultStepProgram(const CameraView& cam) {
    // Zeroed first, so disk addresses, ROI origins and unused steps that are not set below are 0.
    _ACQSTEP_CFG program{};
    const auto fill = [](_ACQSTEP& H, const DefaultStep& d) {
        H.nPeriodNs = d.periodNs;
        H.nExposureNs = kDefaultExposureNs;
        H.nDurationMs = d.durationMs;
        H.bFlagBit2 = d.flag0;
        H.nValueBits24 = kDefaultValue24;
        H.nValueBits8 = kDefaultValue68;
    };
    if (cam.PipelineInCamera()) {
        program.nSteps = static_cast<uint32_t>(std::size(kFiveSteps));
        for (uint32_t i = 0; i < program.nSteps; ++i) {
            _ACQSTEP& H = program.aSteps[i];
            fill(H, kFiveSteps[i]);
            H.bFlagBit1 = 1;
            H.nRoiWidth = H.nRoiHeight = kFiveStepSide;
            H.nAeRoiX = kFiveStepAe.x;
            H.nAeRoiY = kFiveStepAe.y;
            H.nAeRoiWidth = kFiveStepAe.w;
            H.nAeRoiHeight = kFiveStepAe.h;
        }
        return program;
    }
    program.nSteps = 1;
    _ACQSTEP& H = program.aSteps[0];
    fill(H, kOneStep);
    // The AE window covers the whole frame; both origins stay at 0, 0.
    H.nRoiWidth = H.nAeRoiWidth = cam.file.nMaxWidth;
    H.nRoiHeight = H.nAeRoiHeight = cam.file.nMaxHeight;
    return program;
}

// ---- Host step to camera step ------------------------------------------------------

bool EncodeStep(const CameraView& cam, const _ACQSTEP& H, _PROGSTEPS_STEP& C) {
    // FrameCount divides by the period, so a zero is refused before anything is written.
    if (H.nPeriodNs == 0) return false;
    // Words that a branch below does not set go out as 0, among them the reserved ones and, with
    // bit 9, the application AE pairs.
    C = _PROGSTEPS_STEP{};
    const uint32_t clockHz = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const bool bit9 = cam.PipelineInCamera();
    const uint32_t maxWidth = cam.file.nMaxWidth;

    C.nDiskAddrLo = H.nDiskAddrLo;
    C.nDiskAddrHi = H.nDiskAddrHi;
    // Converted in place, as one 64-bit address: user address 0 becomes 0x5000000, and a low word
    // of 0xFC000000 becomes 0x01000000 with a carry into the high word.
    ConvertSSDAddress(C.nDiskAddrLo, C.nDiskAddrHi, 1);
    C.nExposureSteps = NS2StepsOptimal(clockHz, divider, H.nExposureNs);
    C.nPeriodSteps = NS2StepsOptimal(clockHz, divider, H.nPeriodNs);
    // The ROI is kept as the application gave it, before any conversion, so that decoding can hand
    // it back or use its size as a guide.
    C.nAppRoiXY = StepPair(H.nRoiX, H.nRoiY);
    C.nAppRoiWH = StepPair(H.nRoiWidth, H.nRoiHeight);

    Roi roi{H.nRoiX, H.nRoiY, H.nRoiWidth, H.nRoiHeight};
    if (bit9) {
        // With a maximum width of 2040, a full-width step goes out as 2048 columns and one of 1016
        // as 1048. DecodeStep tells the two cases apart by whether the width exceeds the maximum.
        roi.w += roi.w == maxWidth ? kExtraColumnsAtMax : kExtraColumns;
        roi.h += cam.darkRows;
    } else {
        const StepRoiRule& rule = StepRoiRuleOf(cam.traits.stepRoi);
        roi = SensorRoi(cam, rule, H, roi);
        if (rule.j8Words) {
            // Index 3, selector 2 and a given ROI make 0x10203. The parts are added and
            // ApplicationRoi reads eight bits of each, so each must be below 256.
            C.nResIndex = H.nResIndex + (H.nSizeSelector << kJ8SelectorShift) + (H.bRoiGiven << kJ8GivenShift);
            C.nPositions = StepPair(H.nPosX, H.nPosY);
        } else if (rule.indexWord) {
            C.nResIndex = H.nResIndex;
        }
    }
    C.nRoiXY = StepPair(roi.x, roi.y);
    C.nRoiWH = StepPair(roi.w, roi.h);
    C.nFrames = FrameCount(bit9, H.nDurationMs, H.nPeriodNs);

    if (bit9) {
        // The window moves down by the dark rows, which were also added to the ROI height;
        // DecodeStep takes them off again. The width grows only when it is the full width.
        C.nAeXY = StepPair(H.nAeRoiX, H.nAeRoiY + cam.darkRows);
        C.nAeWH = StepPair(H.nAeRoiWidth == maxWidth ? H.nAeRoiWidth + kExtraColumnsAtMax : H.nAeRoiWidth,
                           H.nAeRoiHeight);
    } else {
        // The window is relative to the step's ROI, not to the camera's current
        // one: converted over a copy of the settings holding the step's ROI.
        _CAMERA_SETTINGS S = cam.file.Settings;
        S.nRoiX = H.nRoiX;
        S.nRoiY = H.nRoiY;
        S.nRoiWidth = H.nRoiWidth;
        S.nRoiHeight = H.nRoiHeight;
        const aemt::Window w = aemt::CorrectWindow(
            cam, S, aemt::Unit::AutoExposure, {H.nAeRoiX, H.nAeRoiY, H.nAeRoiWidth, H.nAeRoiHeight});
        C.nAeXY = StepPair(w.x, w.y);
        C.nAeWH = StepPair(w.w, w.h);
        // The window as asked for travels beside the converted one, and DecodeStep prefers it when
        // its size fits the ROI.
        C.nAppAeXY = StepPair(H.nAeRoiX, H.nAeRoiY);
        C.nAppAeWH = StepPair(H.nAeRoiWidth, H.nAeRoiHeight);
    }

    // The first step of the five-step default gives 80 << 8 = 0x5000, 1 << 24 = 0x1000000 and both
    // flag bits, 0x6, together 0x1005006.
    C.nFlags = ((H.nValueBits8 << kStepValue8Shift) & kStepValue8Mask) |
               ((H.nValueBits16 << kStepValue16Shift) & kStepValue16Mask) |
               (H.bFlagBit1 != 0 ? kStepFlagBit1 : 0) | (H.bFlagBit2 != 0 ? kStepFlagBit2 : 0) |
               ((H.nValueBits24 << kStepValue24Shift) & kStepValue24Mask);
    C.nCameraWord = 0;
    return true;
}

// ---- Camera block to host program -----------------------------------------------------

namespace {

// The application's view of a sensor ROI read back, by the model's rule.
void ApplicationRoi(const CameraView& cam, const StepRoiRule& rule, const _PROGSTEPS_STEP& C, uint32_t gw,
                    uint32_t gh, _ACQSTEP& H) {
    // H must already hold the sensor ROI, without dark rows where the rule removes them. It is
    // copied because the same fields receive the result at the end.
    const Roi sensor{H.nRoiX, H.nRoiY, H.nRoiWidth, H.nRoiHeight};
    Roi view = sensor;
    const auto take = [&](Roi& r) {
        r = {PairFirst(C.nAppRoiXY), PairSecond(C.nAppRoiXY), gw, gh};
    };
    // DecodeStep passes 0 for a size that is absent or beyond the camera's maximum, so such a size
    // counts as not given.
    const bool given = gw != 0 && gh != 0;
    if (rule.j8Words) {
        // The reverse of the packing in EncodeStep: 0x10203 gives index 3, selector 2 and
        // ROI-given 1. The last of these must be known before the conversion is chosen below.
        H.nResIndex = C.nResIndex & 0xFF;
        H.nSizeSelector = (C.nResIndex >> kJ8SelectorShift) & 0xFF;
        H.bRoiGiven = (C.nResIndex >> kJ8GivenShift) & 0xFF;
        H.nPosX = PairFirst(C.nPositions);
        H.nPosY = PairSecond(C.nPositions);
        if (H.bRoiGiven != 0)
            J8RealToResizedROI(H.nResIndex, sensor.x, sensor.y, sensor.w, sensor.h, gw, gh, view.x, view.y, view.w,
                               view.h);
        else
            J8IndexToResizedROI(H.nResIndex, view.x, view.y, view.w, view.h);
    } else {
        // Must come before the window choice, which tests the index.
        if (rule.indexWord) H.nResIndex = C.nResIndex & 0xFF;
        const indexed::Family* index = IndexFamily(rule.indexBack);
        const ratio::Family* family = RatioFamily(rule.back);
        // The order sets the precedence: a predefined window, then the application ROI stored in
        // the block, then scaling back from the sensor ROI. If none applies, the sensor ROI is
        // returned unchanged.
        if (index != nullptr && H.nResIndex > kIndexChooses)
            indexed::IndexToResizedROI(*index, H.nResIndex, view.x, view.y, view.w, view.h);
        else if (rule.app == StepAppRoi::Always || (rule.app == StepAppRoi::WhenGiven && given))
            take(view);
        else if (family != nullptr)
            ratio::RealToResizedROI(*family, sensor.x, sensor.y, sensor.w, sensor.h, gw, gh, view.x, view.y, view.w,
                                    view.h);
    }
    H.nRoiX = view.x;
    H.nRoiY = view.y;
    H.nRoiWidth = view.w;
    H.nRoiHeight = view.h;
}

void DecodeStep(const CameraView& cam, const _PROGSTEPS_STEP& C, _ACQSTEP& H) {
    const uint32_t clockHz = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const bool bit9 = cam.PipelineInCamera();
    const uint32_t maxWidth = cam.file.nMaxWidth, maxHeight = cam.file.nMaxHeight;

    H.nDiskAddrLo = C.nDiskAddrLo;
    H.nDiskAddrHi = C.nDiskAddrHi;
    ConvertSSDAddress(H.nDiskAddrLo, H.nDiskAddrHi, 0);
    // The period is needed in nanoseconds further down, where frame counts are turned back into a
    // duration.
    H.nExposureNs = Steps2NS(clockHz, divider, C.nExposureSteps);
    H.nPeriodNs = Steps2NS(clockHz, divider, C.nPeriodSteps);

    // The sensor ROI is put into H first because the frame size is computed from it, before the
    // fields change to the application's view. For 1024 x 1000 that is (10240 + 320) * 1000 bits,
    // or 1320000 bytes; the 7 rounds up to whole bytes.
    H.nRoiX = PairFirst(C.nRoiXY);
    H.nRoiY = PairSecond(C.nRoiXY);
    H.nRoiWidth = PairFirst(C.nRoiWH);
    H.nRoiHeight = PairSecond(C.nRoiWH);
    // The camera's formula, in its own 32 bits.
    H.nFrameSize = ((H.nRoiWidth * kReadBackBitsPerSample + kReadBackExtraColumns * kReadBackBitsPerSample) *
                        H.nRoiHeight +
                    7) >>
                   3;

    const uint32_t gw = PairFirst(C.nAppRoiWH) <= maxWidth ? PairFirst(C.nAppRoiWH) : 0;
    const uint32_t gh = PairSecond(C.nAppRoiWH) <= maxHeight ? PairSecond(C.nAppRoiWH) : 0;

    if (bit9) {
        H.nRoiWidth = maxWidth < H.nRoiWidth ? maxWidth : H.nRoiWidth - kExtraColumns;
        H.nRoiHeight -= cam.darkRows;
        // Rounded to the nearest millisecond: 3900 frames of 16666666 ns are 64999.9974 ms, which
        // gives 65000.
        H.nDurationMs = SaturateToU32(C.nFrames * double{H.nPeriodNs} / kNsPerMs + 0.5);
        H.nAeRoiX = PairFirst(C.nAeXY);
        H.nAeRoiY = PairSecond(C.nAeXY);
        H.nAeRoiWidth = PairFirst(C.nAeWH);
        H.nAeRoiHeight = PairSecond(C.nAeWH);
        // A window starting above the dark rows' count is left alone, since the unsigned
        // subtraction would wrap.
        if (H.nAeRoiY >= cam.darkRows) H.nAeRoiY -= cam.darkRows;
        if (H.nAeRoiWidth > maxWidth) H.nAeRoiWidth = maxWidth;
    } else {
        const StepRoiRule& rule = StepRoiRuleOf(cam.traits.stepRoi);
        // Has to precede ApplicationRoi, which takes the height in H as its input.
        if (rule.darkRowsBack) H.nRoiHeight -= cam.darkRows;
        ApplicationRoi(cam, rule, C, gw, gh, H);
        // Other cameras record two frames more than the step's duration.
        H.nDurationMs = C.nFrames < kExtraFrames
                            ? 0
                            : SaturateToU32((C.nFrames - kExtraFrames) * double{H.nPeriodNs} / kNsPerMs + 0.5);
        H.nAeRoiX = PairFirst(C.nAeXY);
        H.nAeRoiY = PairSecond(C.nAeXY);
        H.nAeRoiWidth = PairFirst(C.nAeWH);
        H.nAeRoiHeight = PairSecond(C.nAeWH);
        const uint32_t appW = PairFirst(C.nAppAeWH), appH = PairSecond(C.nAppAeWH);
        // Compared with the ROI after ApplicationRoi, so both sizes are in application terms.
        // Otherwise the sensor window set just above remains, or is converted if the rule asks for
        // it.
        if (appW != 0 && appW <= H.nRoiWidth && appH != 0 && appH <= H.nRoiHeight) {
            H.nAeRoiX = PairFirst(C.nAppAeXY);
            H.nAeRoiY = PairSecond(C.nAppAeXY);
            H.nAeRoiWidth = appW;
            H.nAeRoiHeight = appH;
        } else if (rule.aeWindowBack) {
            Z5RealToResizedAutoROI(H.nAeRoiX, H.nAeRoiY, H.nAeRoiWidth, H.nAeRoiHeight, H.nRoiWidth, H.nRoiHeight,
                                   H.nAeRoiX, H.nAeRoiY, H.nAeRoiWidth, H.nAeRoiHeight);
        }
    }

    H.nValueBits8 = (C.nFlags & kStepValue8Mask) >> kStepValue8Shift;
    H.nValueBits16 = (C.nFlags & kStepValue16Mask) >> kStepValue16Shift;
    H.bFlagBit1 = (C.nFlags & kStepFlagBit1) != 0 ? 1 : 0;
    H.nValueBits24 = (C.nFlags & kStepValue24Mask) >> kStepValue24Shift;
    H.bFlagBit2 = (C.nFlags & kStepFlagBit2) != 0 ? 1 : 0;
    // This word travels only from camera to host; EncodeStep sends 0 in its place.
    H.nCameraWord = C.nCameraWord;
}

}  // namespace

void DecodeSteps(const CameraView& cam, const _PROGSTEPS_DATA& block, _ACQSTEP_CFG& program) {
    // StepCountOf caps the count, so a flag word of 0xFF00 gives 60 and not 255, and the loop
    // stays inside both arrays. Host steps from the count on keep what the caller had in them.
    program.nSteps = StepCountOf(block.nFlags);
    for (uint32_t i = 0; i < program.nSteps; ++i) DecodeStep(cam, block.aSteps[i], program.aSteps[i]);
}
