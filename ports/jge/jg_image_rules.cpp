// Legend of the segment count: W and H are the ROI width and height of the
// settings, W' the width the sensor reads out, F the image format, p the bits
// per sample the camera sends, B the bytes of the image, D the datagram size;
// s the transfer settings.
#include "ports/jge/jg_image_rules.h"

#include "camera/camera_file.h"
#include "camera/models/model_traits.h"

namespace qvport {

namespace {

// Mode values of the J reads (after the option bits).
constexpr int32_t kRequestOnlyMemoryRead = 3;
constexpr int32_t kFirstRequestOnlyRead = 4;  // and up: the read of the value minus 4, request alone

// Firmware from 108 on takes the size in the request.
constexpr uint32_t kLastFwWithoutSizeHint = 107;
// Firmware from 124 on merges exposure pairs itself.
constexpr uint32_t kLastFwWithoutMerging = 123;

// Cameras that read dark columns with every row (the model table's
// jDarkColumns) read this many, and send format 0 at 10 bits without the 12-bit
// pipeline. What else they send follows their jSampleBits: the new generation
// sends 12 bits where that is 12, else 10.
constexpr uint32_t kDarkColumns = 40;
constexpr uint32_t kTwelveBits = 12;

// Image formats (QVP_IMG_FORMAT): 0 grey 8 bits, 1 grey 16 bits, 2 and up colour.
constexpr uint32_t kFormatGrey8 = 0, kFormatGrey16 = 1, kFormatColour = 2;
constexpr uint32_t kColourSamples = 3;
constexpr uint32_t kPreviewHalf = 1;  // QVP_PREV_MODE: the preview of a colour image counts twice
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kTrailerAndOne = 9;  // the datagram trailer, and one for the rounding up
constexpr uint32_t kTrailer = 8;

// Bytes of H x W samples at p bits, in the camera's 32-bit arithmetic.
uint32_t PackedBytes(uint32_t samples, uint32_t bits) {
    switch (bits) {
    case 12: return samples * 12 / kBitsPerByte;
    case 10:
    case 30: return samples * 10 / kBitsPerByte;
    case 9:
    case 27: return samples * 9 / kBitsPerByte;
    default: return samples;
    }
}

}  // namespace

bool JSizeHint(const PortIdentity& id) { return id.m_bNewGeneration != 0 && id.m_nFwVersion > kLastFwWithoutSizeHint; }

ImageRead JImageRead(int mode, const PortIdentity& id, const TransferSettings& s) {
    ImageRead read = SplitModeWord(mode);
    if (read.mode == kRequestOnlyMemoryRead) {
        read.mode = 0;
        read.requestOnly = true;
    } else if (read.mode >= kFirstRequestOnlyRead) {
        read.mode -= kFirstRequestOnlyRead;
        read.requestOnly = true;
    }
    read.live = read.mode != 0;
    read.merge = MergesPair(id, s, read.mode);
    read.sizeHint = JSizeHint(id);
    return read;
}

uint32_t JSegmentCount(const PortIdentity& id, const TransferSettings& s, uint32_t bytes, uint32_t datagramBytes,
                       bool sizeHint, int32_t mode) {
    const ModelRow& row = ModelRowOf(id.m_nModel);
    const bool darkColumns = row.jDarkColumns;
    const uint32_t D = datagramBytes;
    auto segments = [D](uint32_t B) { return (D + B - kTrailerAndOne) / (D - kTrailer); };
    if (sizeHint || (!id.m_bNewGeneration && darkColumns)) return segments(bytes);

    const uint32_t H = s.roiHeight, F = s.imgFormat;
    if (id.m_bNewGeneration) {
        const uint32_t W = s.roiWidth + (darkColumns ? kDarkColumns : 0);  // W'
        if (mode != 0 && s.prevMode == kPreviewHalf && F != kFormatGrey8 && F != kFormatGrey16 && id.m_bColorSensor &&
            s.binning == 0)
            return 2 * segments(H * W);
        uint32_t p;
        if (F == kFormatGrey8 || F == kFormatColour)
            p = darkColumns && (s.pipeFlags & kPipe12BitFlag) == 0 ? 10 : 8;
        else
            p = row.jSampleBits == kTwelveBits ? kTwelveBits : 10;
        const uint32_t samples = F >= kFormatColour ? kColourSamples : 1;
        const uint32_t B = p == kBitsPerByte ? H * W * samples : (H * W * samples * p) / kBitsPerByte;
        return segments(B);
    }
    const uint32_t W = s.roiWidth;
    if (mode != 0 && s.prevMode != 0) return segments(H * W);
    const uint32_t p = row.jSampleBits != 0 ? row.jSampleBits : s.pixDepth;
    return segments(PackedBytes(H * W, p));
}

MergeFlags JMergeFlagsWithoutBlock(uint32_t model, uint32_t subModel, uint32_t firmware) {
    const bool merging = firmware > kLastFwWithoutMerging;
    MergeFlags flags;
    const CameraMerges merges = ResolveCameraTraits({.model = model, .subModel = subModel}).blocklessMerges;
    flags.xdr = merging && merges == CameraMerges::PairsAndFrames;
    flags.exdr = merging && merges != CameraMerges::None;
    return flags;
}

}  // namespace qvport
