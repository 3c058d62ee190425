#include "camera/xedr.h"

#include <algorithm>

#include "camera/exposure_timing.h"
#include "camera/info_values.h"
#include "imaging/xdr_ratio.h"

void SetXEDRPixelDepth(const CameraView& cam, _CAMERA_SETTINGS& S, uint32_t requestedDepth) {
    const bool pipe12 = (S.nPipeFlags & kPipe12BitFlag) != 0;
    if (cam.file.bFwPipe12 != 0 && S.nExpMode == 2 && pipe12 && cam.id.interfaceType != 4) return;
    const uint32_t bits = SensorBits(cam);
    const bool keep = cam.file.bFwXdrMerge != 0 && S.nExpMode == 3 && pipe12;
    if (requestedDepth > 16 && S.nExpMode != 2) {
        S.nPixDepth = keep ? std::max(3 * bits, S.nPixDepth) : 3 * bits;
        S.nImgFormat = bits < 9 ? 2 : 7;
    } else {
        S.nPixDepth = keep ? std::max(bits, S.nPixDepth) : bits;
        S.nImgFormat = bits > 8 ? 1 : 0;
    }
}

uint32_t ComputeXEDRRatio(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const uint32_t bits = SensorBits(cam);
    const uint32_t depth = S.nPixDepth > 16 ? S.nPixDepth / 3 : S.nPixDepth;
    if (S.nExpMode == 3) {
        const int ratio =
            XdrRatioCode(static_cast<int>(S.nExposureNs), static_cast<int>(ComputeSecondExposure(cam, S)));
        S.nXdrRatio = static_cast<uint32_t>(ratio);
        return S.nXdrRatio;
    }
    if (S.nExpMode == 2 && depth > bits) {
        const uint32_t shift = std::min(depth - bits, 31u);
        const uint32_t r = 1u << shift;
        S.nXdrRatio = std::min(r, 8u);
        return r;
    }
    return S.nExpMode;
}
