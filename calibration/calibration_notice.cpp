/*
 * Packs a camera file's current settings and the caller's description of a recording into ten
 * words, masking each packed field before shifting it so an oversized value loses its high bits
 * instead of spilling into its neighbour.
 */
#include "calibration/calibration_notice.h"

#include "camera/clock_steps.h"

namespace {
constexpr uint32_t kByte = 0xFF;
constexpr uint32_t kHalf = 0xFFFF;
constexpr uint32_t kPixGainShift = 8;
constexpr uint32_t kExposureModeShift = 19;
constexpr uint32_t kFlagShift = 8;
constexpr uint32_t kStepShift = 16;
constexpr uint32_t kRoiHeightShift = 16;
}  // namespace

CalibrationNoticeValues PackCalibrationNotice(const _CAMERA_FILE& file, uint32_t kind, uint32_t step, uint32_t flag,
                                              uint32_t frames, uint32_t slot) {
    const _CAMERA_SETTINGS& S = file.Settings;
    // Reduced to 0 or 1 so the shift sets bit 19 alone: gain 2, pixel gain 1 and the mode on pack
    // to 0x80102.
    const uint32_t exposureMode = (S.nFlags1 & kNoticeExposureModeFlag) != 0 ? 1 : 0;
    return CalibrationNoticeValues{
        Steps2NS(file.nClockHz, file.nClockDivider, S.nExposureSteps),
        Steps2NS(file.nClockHz, file.nClockDivider, S.nPeriodSteps),
        (S.nGain & kByte) | (S.nPixGain & kByte) << kPixGainShift | exposureMode << kExposureModeShift,
        frames,
        (kind & kByte) | (flag & kByte) << kFlagShift | (step & kHalf) << kStepShift,
        slot,
        (S.nRoiWidth & kHalf) | (S.nRoiHeight & kHalf) << kRoiHeightShift,
        0,
        0,
        0,
    };
}
