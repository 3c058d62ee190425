// Colour settings that change nothing: gammas 1.0, brightness 25, contrast 1.0,
// hue 180, saturation 1.0, the identity white balance, no digital gain, paint
// gains 100 % and offsets at their bias. Tests of the colour tables start here
// and change what a case is about.
#pragma once

#include <algorithm>
#include <cstdint>

#include "camera/camera_file.h"

namespace qvtest {

inline void SetNeutralColour(_CAMERA_SETTINGS& s, uint32_t pixelDepth) {
    s.nPixDepth = pixelDepth;
    s.nBrightness = 25;
    s.nContrast = 10;
    s.nHue = 180;
    s.nSaturation = 10;
    s.nGain = 0;
    s.wGamma = 10;
    s.wGamma1 = 10;
    s.wGammaLevel = s.wGammaLevel1 = 0;
    s.nWb11 = s.nWb22 = s.nWb33 = 0x10000;
    s.nWb12 = s.nWb13 = s.nWb21 = s.nWb23 = s.nWb31 = s.nWb32 = 0;
    const uint16_t paint[6] = {100, 100, 100, 250, 250, 250};
    std::copy(paint, paint + 6, s.awParam143);
}

}  // namespace qvtest
