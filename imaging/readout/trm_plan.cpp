// Legend: W x H the frame's unbinned region, or the real sensor size when the
// camera sends the whole sensor; D the dark samples of a row; S the rows above
// a processed image; E the samples sent; b their bytes; L the bytes an
// undecoded read delivers.
#include "imaging/readout/trm_plan.h"

#include <cstdint>

#include "QvTypes.h"
#include "camera/roi_ratio.h"
#include "imaging/readout/readout_context.h"

namespace {

constexpr uint32_t kSkipRows = 4;
constexpr uint32_t kLastSkippingHwVersion = 219;
// From this firmware on the camera sends the leading block (the TRMH firmware
// not while its pipeline is on).
constexpr uint32_t kLeadingBlockFirmware = 197;
// Firmware-information word 19, bit 13: the camera sends its raw samples as
// 8-bit display values (its pipeline off).
constexpr FwField kFwEightBitRaw = FwFlag(FwWord::Features19, 13);
// Depths whose processed samples arrive as 12 bits.
constexpr uint32_t kTwelveBitGreyDepths[] = {11, 12};
constexpr uint32_t kTwelveBitAbove = 30;
constexpr uint32_t kPreviewMode = 1;
constexpr uint32_t kUnzoomed = 100, kZoomMargin = 2, kZoomScale = 10000;
// The camera's transfer block; a camera read asks half a block more.
constexpr uint64_t kTransferBlock = 4096, kCameraReadSlack = 2048;
constexpr int32_t kModeFlags = kReadOutMemoryBlock | kReadOutSecondRawMode;

uint64_t RaiseToBlock(uint64_t bytes) { return (bytes + kTransferBlock - 1) / kTransferBlock * kTransferBlock; }

bool TwelveBitDepth(uint32_t depth) {
    for (uint32_t d : kTwelveBitGreyDepths)
        if (depth == d) return true;
    return depth > kTwelveBitAbove;
}

// The real sensor size behind a region of the resized output.
void RealSize(const CameraView& cam, uint32_t& W, uint32_t& H) {
    uint32_t rw = W, rh = H;
    switch (cam.traits.roiFamily) {
    case RoiFamily::TR7M: TR7MResizedToRealSize(cam.TrMiniWindow(), W, H, rw, rh); break;
    case RoiFamily::TR9M: Z9ResizedToRealSize(W, H, rw, rh); break;
    case RoiFamily::None:
    case RoiFamily::J6:
    case RoiFamily::J3:
    case RoiFamily::J8:
    case RoiFamily::J7:
    case RoiFamily::P5:
    case RoiFamily::J3S:
    case RoiFamily::J4:
    case RoiFamily::Z5:
    case RoiFamily::J10:
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::Z9: break;  // the TRMH model sends its region as it is
    }
    W = rw;
    H = rh;
}

// Bytes of E samples in a packing.
uint64_t PackedBytes(TrmPacking packing, uint64_t E) {
    switch (packing) {
    case TrmPacking::Bytes:
    case TrmPacking::Degamma8: return E;
    case TrmPacking::Packed10: return E * 5 / 4;
    case TrmPacking::Packed12: return E * 3 / 2;
    }
    return E;
}

}  // namespace

uint32_t ComputeTRMSkipRows(bool calibrationMode, uint32_t hwVersion) {
    return calibrationMode || hwVersion > kLastSkippingHwVersion ? 0 : kSkipRows;
}

uint64_t TrmPackedSampleBytes(uint64_t count, uint32_t depth) {
    if (depth <= 8) return count;
    if (depth <= 10) return (count + 3) / 4 * 5;
    return (count + 1) / 2 * 3;
}

TrmPlan PlanTrmTransfer(const CameraView& cam, const _CAMERA_FILE& frame, const TrmRequest& request) {
    const _CAMERA_SETTINGS& fs = frame.Settings;
    TrmPlan p;
    p.rawPlayer = cam.RawPlayer();
    p.flashPlayer = cam.FlashPlayer();
    p.trmh = cam.TrmhFirmware();
    p.pipeline = (fs.nPipeFlags & kPipe12BitFlag) != 0;
    p.chroma = p.pipeline && fs.nPrevMode == kPreviewMode;
    // The two mode bits travel with the port read; whatever else is set asks
    // for the undecoded frame.
    p.undecoded = (request.flags & ~kModeFlags) != 0;
    p.portMode = request.mode1 + request.mode2 + (request.flags & kReadOutSecondRawMode);
    p.thirdWord = p.flashPlayer ? static_cast<uint32_t>(request.pairIndex) : 0;
    p.headerOnly = p.rawPlayer && request.rawReadTimestamps != 0;

    const uint64_t bin = uint64_t{fs.nBinning} + 1;
    const uint64_t regionW = fs.nRoiWidth * bin, regionH = fs.nRoiHeight * bin;
    if (regionW > UINT32_MAX || regionH > UINT32_MAX) {
        p.tooLarge = true;
        return p;
    }
    p.regionW = static_cast<uint32_t>(regionW);
    p.regionH = static_cast<uint32_t>(regionH);
    p.darkCols = cam.darkCols;
    p.skipRows = ComputeTRMSkipRows(request.calibrationMode != 0, cam.id.hwVersion);
    p.bits = p.pipeline && TwelveBitDepth(fs.nPixDepth) ? 12 : 10;
    p.leadingBytes = cam.id.firmware >= kLeadingBlockFirmware && !(p.trmh && p.pipeline) ? kTrmLeadingBlockBytes : 0;

    const bool processedBytes =
        !p.rawPlayer && p.pipeline && (fs.nImgFormat == IMG_FMT_MONO8 || fs.nImgFormat == IMG_FMT_BGR24);
    if (cam.Fw().Has(kFwEightBitRaw) && !p.pipeline)
        p.packing = TrmPacking::Degamma8;
    else if (processedBytes)
        p.packing = TrmPacking::Bytes;
    else if ((p.rawPlayer || p.bits == 12) && !p.trmh)
        p.packing = TrmPacking::Packed12;
    else
        p.packing = TrmPacking::Packed10;

    uint64_t W = p.regionW, H = p.regionH;
    const uint64_t D = p.darkCols;
    uint64_t E = 0;
    if (request.calibrationMode != 0) {
        E = p.pipeline ? W * H : (W + D) * H;
    } else if (p.undecoded || p.Player()) {
        uint32_t rw = p.regionW, rh = p.regionH;
        RealSize(cam, rw, rh);
        W = rw;
        H = rh;
        E = (W + D) * H;
    } else {
        E = (H + p.skipRows) * W;
    }
    p.transferW = static_cast<uint32_t>(W);
    p.transferH = static_cast<uint32_t>(H);
    p.samples = E;

    // The bytes as the samples' packing has them; a processed frame as its format.
    uint64_t b = PackedBytes(p.packing == TrmPacking::Bytes ? TrmPacking::Packed10 : p.packing, E);
    if (p.pipeline && !p.undecoded && !p.rawPlayer) {
        if (fs.nImgFormat == IMG_FMT_BGR24)
            b = 3 * E;
        else if (fs.nImgFormat == IMG_FMT_MONO8)
            b = E;
        else if (fs.nImgFormat == IMG_FMT_BGR48)
            b = 3 * b;  // three packed samples a pixel
    }
    if (p.chroma) b /= 2;
    if (p.pipeline && fs.nImgZoom != kUnzoomed) {
        const uint64_t z = uint64_t{fs.nImgZoom} + kZoomMargin;
        b = z * z * b / kZoomScale;
    }
    p.sampleBytes = b;

    uint64_t L = 0, asked = 0;
    if (p.Player()) {
        // The player's slot holds the leading block and the samples behind it.
        L = request.rawReadTimestamps != 0 ? kTransferBlock : RaiseToBlock(b + p.leadingBytes);
        asked = L;
    } else {
        L = (b + kTransferBlock) & ~(kTransferBlock - 1);
        asked = L + kCameraReadSlack;
    }
    if (asked > UINT32_MAX) {
        p.tooLarge = true;
        return p;
    }
    p.transferBytes = static_cast<uint32_t>(L);
    p.requestBytes = static_cast<uint32_t>(asked);
    return p;
}

uint32_t TrmUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame) {
    const TrmPlan p = PlanTrmTransfer(cam, frame, {.flags = kReadOutUndecoded});
    if (p.tooLarge) return 0;
    if (!p.flashPlayer) return p.transferBytes;
    // The flash-file player delivers the leading block and the samples packed at the frame's depth.
    const uint64_t packedBytes = TrmPackedSampleBytes(p.samples, frame.Settings.nPixDepth);
    const uint64_t bytes = RaiseToBlock(p.leadingBytes + packedBytes);
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}
