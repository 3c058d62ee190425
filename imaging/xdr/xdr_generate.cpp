// Legend: S the camera's current settings; P the output depth the caller asked
// for; W0, W1, W2 the work buffers.
#include "imaging/xdr/xdr_generate.h"

#include <cstring>

#include "camera/exposure_timing.h"
#include "imaging/xdr/xdr_merge.h"
#include "imaging/xdr/xdr_split.h"

namespace {

// Output depths from here up are B, G, R pixels: the single frame is
// demosaiced, as 10-bit samples, into 30-bit pixels before the merge.
constexpr uint32_t kColourDepth = 24;
constexpr uint32_t kDemosaicInputBits = 10;
constexpr uint32_t kDemosaicedDepth = 30;
// Bytes of a demosaiced pixel (three 16-bit words): what each work buffer must hold per pixel.
constexpr uint64_t kDemosaicedPixelBytes = 6;

// A mosaic of 10-bit samples demosaiced into B, G, R words, as the sensor's pattern and the settings' method say.
bool Demosaic(const CameraView& cam, HIMG image, const uint8_t* mosaic, uint8_t* pixels, uint32_t width,
              uint32_t height) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    return ImgConvert16(image, IMG_FMT_BGR48, static_cast<int32_t>(S.nCiMode),
                        static_cast<int32_t>(cam.file.nBayerPattern), 0, static_cast<int32_t>(kDemosaicedDepth), 0, w,
                        h, 0, 0, w, h, reinterpret_cast<const uint16_t*>(mosaic), pixels,
                        static_cast<int32_t>(kDemosaicInputBits), 0) != 0;
}

}  // namespace

void GenerateXdrImage(const CameraView& cam, const XdrWork& work, uint8_t* first, const uint8_t* second, uint32_t width,
                      uint32_t height, uint32_t imageBytes, uint8_t* out, uint32_t depth) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    const uint32_t P = depth;
    const bool pipeMerged = (S.nPipeFlags & kPipe12BitFlag) != 0 && !cam.RawPlayer();
    const uint64_t need = kDemosaicedPixelBytes * width * height;
    if (need == 0) return;
    for (const std::span<uint8_t>& buffer : work.buffers)
        if (buffer.size() < need || buffer.size() < imageBytes) return;
    uint8_t* const W0 = work.buffers[0].data();
    uint8_t* const W1 = work.buffers[1].data();
    uint8_t* const W2 = work.buffers[2].data();
    const bool colour = cam.id.color == 1;

    if (S.nExpMode == kExpModeXdr) {
        if (cam.file.bFwPipe12 != 0 && pipeMerged) return;  // the camera merged the frame itself
        if (P < kColourDepth) {
            if (!PrepareImagesForEDR(work.image, first, W1, W2, width, height, S.nPixDepth, S.nPixDepth, colour, true))
                return;
            MergeXdrImages(out, W1, W2, width, height, S.nPixDepth, static_cast<int>(S.nXdrRatio), P, 0);
            return;
        }
        // Both exposures are demosaiced within the work buffers: out, the
        // caller's buffer, has room for the merged image only.
        if (!PrepareImagesForEDR(work.image, first, W1, W2, width, height, kDemosaicInputBits, kDemosaicInputBits,
                                 colour, true))
            return;
        if (!Demosaic(cam, work.image, W1, W0, width, height) || !Demosaic(cam, work.image, W2, W1, width, height))
            return;
        MergeXdrImages(out, W0, W1, width, height, kDemosaicedDepth, static_cast<int>(S.nXdrRatio), P, 0);
        return;
    }

    const auto exposure = static_cast<int>(S.nExposureNs);
    const auto secondExposure = static_cast<int>(ComputeSecondExposure(cam, S));
    if (cam.file.bFwXdrMerge != 0 && pipeMerged) {
        // The camera merged the pair: its one image is rescaled by the gain.
        std::memcpy(W2, first, imageBytes);
        MergeXdrPair(out, W2, W2, width, height, P < kColourDepth ? kDemosaicInputBits : kDemosaicedDepth, exposure,
                     secondExposure, P, static_cast<int>(S.nGain));
        return;
    }
    std::memcpy(W1, first, imageBytes);
    std::memcpy(W2, second, imageBytes);
    MergeXdrPair(out, W1, W2, width, height, S.nPixDepth, exposure, secondExposure, P, 0);
}
