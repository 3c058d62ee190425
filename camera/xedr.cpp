// Legend: S the settings record; r the XDR ratio, a power of two.
#include "camera/xedr.h"

#include <algorithm>

#include "Pixform.h"
#include "camera/exposure_timing.h"
#include "camera/info_values.h"
#include "camera/xdr_ratio.h"

// In XDR mode with the 12-bit pipe flag and bFwPipe12 set, S keeps its depth and format, unless
// the camera is a raw player.
void SetXEDRPixelDepth(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t requestedDepth) {
    const bool pipe12 = (S.nPipeFlags & kPipe12BitFlag) != 0;
    if (cam.file.bFwPipe12 != 0 && S.nExpMode == kExpModeXdr && pipe12 && !cam.RawPlayer()) return;
    const uint32_t bits = SensorBits(cam);
    const bool keep = cam.file.bFwXdrMerge != 0 && S.nExpMode == kExpModeExdr && pipe12;
    // XDR mode takes the mono branch whatever depth is asked for. In colour, 8 sensor bits give
    // depth 24 with BGR24, and 12 give 36 with BGR48.
    if (requestedDepth > 16 && S.nExpMode != kExpModeXdr) {
        S.nPixDepth = keep ? std::max(3 * bits, S.nPixDepth) : 3 * bits;
        S.nImgFormat = bits < 9 ? IMG_FMT_BGR24 : IMG_FMT_BGR48;
    } else {
        S.nPixDepth = keep ? std::max(bits, S.nPixDepth) : bits;
        S.nImgFormat = bits > 8 ? IMG_FMT_MONO16 : IMG_FMT_MONO8;
    }
}

uint32_t ComputeXEDRRatio(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const uint32_t bits = SensorBits(cam);
    const uint32_t depth = S.nPixDepth > 16 ? S.nPixDepth / 3 : S.nPixDepth;
    if (S.nExpMode == kExpModeExdr) {
        const int ratio =
            XdrRatioCode(static_cast<int>(S.nExposureNs), static_cast<int>(ComputeSecondExposure(cam, S)));
        S.nXdrRatio = static_cast<uint32_t>(ratio);
        return S.nXdrRatio;
    }
    if (S.nExpMode == kExpModeXdr && depth > bits) {
        // The cap keeps the shift below the word's 32 bits, past which it is undefined. Depth 16
        // on a 12-bit sensor shifts by 4: 16 is returned, 8 stored.
        const uint32_t shift = std::min(depth - bits, 31u);
        const uint32_t r = 1u << shift;
        S.nXdrRatio = std::min(r, 8u);
        return r;
    }
    return S.nExpMode;
}
