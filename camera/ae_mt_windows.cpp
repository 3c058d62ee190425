// Legend: S the settings record; W, H its ROI's width and height; win the
// window (x, y its column and row, w, h its width and height); R the columns
// a window must stay inside; g the camera's grid and e half of it; s the speed
// choice; v the threshold value a configuration word carries.
#include "camera/ae_mt_windows.h"

#include <algorithm>

#include "camera/less_or_zero.h"
#include "camera/models/model_table.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"

namespace aemt {

namespace {

// The super-1024 cameras (their resizer's route) align without that mode on a
// rule of their own.
constexpr uint32_t kWideGrid = 32, kWideHalfGrid = 16;
constexpr uint32_t kWideMtWidthStep = 256;
constexpr uint32_t kFullWidthExtra = 8;  // a full-width window takes the 8 columns past the image

constexpr uint32_t kMtGridUnits = 8;  // an MT window is a whole number of 8 grid units wide

constexpr uint32_t kFirstIndexedWindow = 2;  // HD ROI indexes from 2 select a predefined window
constexpr uint32_t kJ3HdWindowIndex = 2;     // the J3 sensor's one predefined window of the HD ROI
constexpr uint32_t kMtEndFirmware = 96;      // above it the MT window end is its size / 8
constexpr uint32_t kMtSizeUnit = 8;
constexpr uint32_t kGridShift = 12, kWordShift = 16;

void ScaleByFamily(const CameraView& cam, const _CAMERA_SETTINGS& S, Window& win) {
    const uint32_t W = S.nRoiWidth, H = S.nRoiHeight, index = S.nHdRoi;
    uint32_t rw = 0, rh = 0;
    switch (cam.traits.roiFamily) {
    case RoiFamily::J3S: J3SResizedToRealAutoROI(W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::J7:
    case RoiFamily::J8: {
        // The HD resizers: by the output size with the 2R zoom option, else by the zoom index.
        const hd::Family& family = cam.traits.roiFamily == RoiFamily::J7 ? hd::kJ7 : hd::kJ8;
        if (S.nHdZoom2R != 0)
            hd::ResizedToRealAutoROIx(family, index, W, H, rw, rh, win.x, win.y, win.w, win.h);
        else
            hd::ResizedToRealAutoROI(family, index, S.nHdZoom, rw, rh, win.x, win.y, win.w, win.h);
        break;
    }
    case RoiFamily::J3:
        if (cam.traits.j3ByHdRoi || index == kJ3HdWindowIndex) J3IndexToRealAutoROI(index, win.x, win.y, win.w, win.h);
        break;
    case RoiFamily::Z9:
    case RoiFamily::TR9M: Z9ResizedToRealAutoROI(W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::TR7: TR7ResizedToRealAutoROI(W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::TR7M: TR7MResizedToRealAutoROI(cam.TrMiniWindow(), W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::Z5:
    case RoiFamily::J10: {
        // Windows by ratio below the first predefined window, by index from it.
        const bool z5 = cam.traits.roiFamily == RoiFamily::Z5;
        if (index < kFirstIndexedWindow)
            ratio::ResizedToRealAutoROI(z5 ? ratio::kZ5 : ratio::kJ10, W, H, rw, rh, win.x, win.y, win.w, win.h);
        else
            indexed::IndexToRealAutoROI(z5 ? indexed::kZ5 : indexed::kJ10, index, rw, rh, win.x, win.y, win.w, win.h);
        break;
    }
    case RoiFamily::P5:
        if (index >= kFirstIndexedWindow) P5IndexToRealAutoROI(index, rw, rh, win.x, win.y, win.w, win.h);
        break;
    case RoiFamily::J6: J6ResizedToRealAutoROI(W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::Z7: Z7ResizedToRealAutoROI(W, H, rw, rh, win.x, win.y, win.w, win.h); break;
    case RoiFamily::J4:
    case RoiFamily::None: break;
    }
}

// The width kept inside R, then the start moved so that the window ends inside it.
void FitWidth(Window& win, uint32_t R) {
    if (win.w > R) win.w = R;
    if (win.x + win.w > R) win.x = R - win.w;
}

}  // namespace

Window WindowOf(const _CAMERA_SETTINGS& S, Unit unit) {
    if (unit == Unit::AutoExposure) return {S.nAeRoiX, S.nAeRoiY, S.nAeRoiWidth, S.nAeRoiHeight};
    return {S.nMtRoiX, S.nMtRoiY, S.nMtRoiWidth, S.nMtRoiHeight};
}

void StoreWindow(_CAMERA_SETTINGS& S, Unit unit, const Window& window) {
    if (unit == Unit::AutoExposure) {
        S.nAeRoiX = window.x, S.nAeRoiY = window.y, S.nAeRoiWidth = window.w, S.nAeRoiHeight = window.h;
    } else {
        S.nMtRoiX = window.x, S.nMtRoiY = window.y, S.nMtRoiWidth = window.w, S.nMtRoiHeight = window.h;
    }
}

Window ClampToRoi(const _CAMERA_SETTINGS& S, Window win) {
    const uint32_t W = S.nRoiWidth * (S.nBinning + 1), H = S.nRoiHeight * (S.nBinning + 1);
    if (win.w > W) win.w = W;
    if (win.x + win.w > W) win.x = W - win.w;
    if (win.h > H) win.h = H;
    if (win.y + win.h > H) win.y = H - win.h;
    return win;
}

Window CorrectWindow(const CameraView& cam, const _CAMERA_SETTINGS& S, Unit unit, Window win) {
    if (!cam.RealSize()) ScaleByFamily(cam, S, win);
    const uint32_t R = S.nRoiWidth;
    const bool mt = unit == Unit::MotionTrigger;
    if (cam.traits.resizeRoute == ResizeRoute::Super1024 && cam.file.bSuper1024 == 0) {
        win.x = (win.x + kWideHalfGrid) / kWideGrid * kWideGrid;
        if (win.w == cam.file.nMaxWidth)
            win.w += kFullWidthExtra;
        else if (mt)
            win.w = std::max(win.w / kWideMtWidthStep * kWideMtWidthStep, kWideMtWidthStep);
        else
            win.w = std::max((win.w + kWideHalfGrid) / kWideGrid * kWideGrid, kWideGrid);
        FitWidth(win, R);
        win.y += cam.darkRows;
    } else {
        const uint32_t g = cam.traits.aeGrid16 ? 16 : 32, e = g / 2;
        win.x = g * ((win.x + e) / g);
        if (mt)
            win.w = std::max(win.w / (kMtGridUnits * g) * (kMtGridUnits * g), kMtGridUnits * g);
        else
            win.w = std::max(g * ((win.w + e) / g), g);
        FitWidth(win, R);
    }
    win.y &= ~1u;
    win.h &= ~1u;
    return win;
}

bool SixteenBitWindows(const CameraView& cam) { return cam.traits.trMini || cam.traits.group == ModelGroup::PciX; }

WindowWords AeWindowWords(const CameraView& cam, const Window& win) {
    if (SixteenBitWindows(cam)) return {(win.y << kWordShift) + win.x, (win.h << kWordShift) + win.w};
    const uint32_t lastRow = LessOrZero(win.y + win.h, 2u), lastColumn = LessOrZero(win.x + win.w, 1u);
    return {(win.y << kGridShift) + win.x, (lastRow << kGridShift) + lastColumn};
}

WindowWords MtWindowWords(uint32_t firmware, const Window& win) {
    const WindowWords words{.start = (win.y << kGridShift) + win.x, .end = 0};
    if (firmware <= kMtEndFirmware)
        return {words.start, (LessOrZero(win.y + win.h, 1u) << kGridShift) + LessOrZero(win.x + win.w, 1u)};
    return {words.start, ((win.h / kMtSizeUnit) << kGridShift) + win.w / kMtSizeUnit};
}

uint32_t AeReferenceWord(uint32_t reference, uint32_t margin, bool sixteenBit) {
    constexpr uint32_t kTop = 255;
    const uint32_t upper = reference > kTop - margin ? kTop : (reference + margin) & 0xFF;
    const uint32_t lower = reference < margin ? 0 : (reference - margin) & 0xFF;
    if (sixteenBit) return (upper << 16) | (lower << 8) | reference;
    return (upper << 16) | (reference << 8) | lower;
}

uint32_t AeControlWord(uint32_t speed, uint32_t mode, bool sixteenBit, bool extended) {
    // clang-format off
    constexpr uint32_t kSpeed16[8] = {4, 20, 36, 52, 6, 22, 38, 54};
    constexpr uint32_t kSpeed12[8] = {32, 20, 24, 28, 18, 22, 26, 30};
    // clang-format on
    constexpr uint32_t kAeOn = 1, kModeShift = 9;
    const uint32_t s = speed & 7u;
    uint32_t word = (sixteenBit ? kSpeed16[s] : kSpeed12[s]) | kAeOn;
    if (extended && mode > 1) word += (mode - 1) << kModeShift;
    return word;
}

uint32_t MtThresholdValue(uint32_t threshold) {
    constexpr uint32_t kTopThreshold = 400, kTopValue = 4095, kScale = 1024, kPercent = 100;
    return threshold == kTopThreshold ? kTopValue : threshold * kScale / kPercent;
}

uint32_t MtConfigurationWord(uint32_t mode, uint32_t threshold, bool sixteenBit) {
    // clang-format off
    constexpr uint32_t kMode16[4] = {0, 4, 8, 28};
    constexpr uint32_t kMode12[4] = {0, 4, 8, 0x1000C};
    // clang-format on
    if (mode < 1 || mode > 4) return 0;
    const uint32_t v = MtThresholdValue(threshold);
    if (sixteenBit) return (v << 16) + kMode16[mode - 1];
    return (v << 4) + kMode12[mode - 1];
}

uint32_t AeMaxExposureSteps(uint32_t maxSteps, uint32_t periodSteps, uint32_t minSteps) {
    return maxSteps < periodSteps ? maxSteps : LessOrZero(periodSteps, minSteps);
}

}  // namespace aemt
