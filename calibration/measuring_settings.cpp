/*
 * Neutralises the processing fields of a caller's settings record in place, clearing only the
 * record-mode bits of nFlags2 and leaving fields not assigned here unchanged.
 */
#include "calibration/measuring_settings.h"

#include "camera/settings_read_rules.h"

void ApplyNeutralRecording(_CAMERA_SETTINGS& s) {
    s.nFlags2 &= ~kFlags2RecordMode;
    s.nBinning = 0;
    s.nDynamicNr = 0;
    s.nSharpen = 0;
    s.bNoiseSens = 0;
    s.bNoiseRed = 0;
    s.bNoiseApsc = 0;
    s.bNoiseAuto = 0;
    s.wGamma = kNeutralGamma;
    s.wGamma1 = kNeutralGamma;
    s.nBrightness = kNeutralBrightness;
    s.nContrast = kNeutralContrast;
    s.nCmpRatio = kNeutralCompression;
}
