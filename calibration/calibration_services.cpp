/*
 * Collects what the layout rules give for one camera view into a single value, so a procedure can
 * work from fixed counts and sizes without asking the rules again.
 */
#include "calibration/calibration_services.h"

CalibrationBanks CalibrationBanksOf(const CalibrationView& rules) {
    const CalibrationFrameCounts counts = CalibrationFrames(rules);
    return CalibrationBanks{.backgrounds = counts.backgrounds,
                            .singlePoint = counts.singlePoint,
                            .frameSamples = CalibrationBufferSize(rules, false),
                            .frameBytes = CalibrationBufferSize(rules, true),
                            .pixelDepth = CalibrationPixelDepth(rules),
                            .slotBytes = BackgroundSlotBytes(rules)};
}
