// The image object: the conversions' arguments checked, the region and the
// Bayer phase worked out, and the pixel work handed to the kernels.
//
// Names: a the conversion's arguments, f the binning factor, k the kernels.
#include "imagelib/orv_image.h"

#include <cstring>
#include <vector>

#include "imagelib/bayer_fold.h"
#include "imagelib/bpp_layout.h"
#include "imagelib/build_bands.h"
#include "imagelib/kernels.h"
#include "imagelib/lut10to8.h"
#include "imagelib/xrgb_pixels.h"

int32_t CORVImage::m_nRenderMode = 0;

CORVImage::CORVImage() = default;
CORVImage::~CORVImage() = default;

namespace {

constexpr int kMaxFactor = 4;
constexpr int32_t kSourceBits8 = 8;  // the 8-bit conversion's samples

// The demosaic argument: the algorithm in its low byte, the edge-directed
// algorithm's threshold in the next.
constexpr int32_t kAlgorithmMask = 0xFF;
constexpr int kThresholdShift = 8;
constexpr int32_t kThresholdMask = 0xFF;

// A mosaic region needs a whole Bayer cell.
constexpr int64_t kMosaicMinSide = 2;

bool IsGreyFormat(int format, bool sixteenBit) {
    return format == IMG_FMT_MONO8 || (sixteenBit && format == IMG_FMT_MONO16);
}

// The region (in binned pixels) lies inside the frame of width x height samples.
bool RegionInFrame(const CORVImage::ConvertArgs& a, int64_t f) {
    if (a.x0 < 0 || a.y0 < 0 || a.outWidth < 0 || a.outHeight < 0 || a.width < 0 || a.height < 0) return false;
    return (int64_t{a.x0} + a.outWidth) * f <= a.width && (int64_t{a.y0} + a.outHeight) * f <= a.height;
}

bool UsesTable(const CORVImage::ConvertArgs& a) {
    if (a.gainMode >= IMG_GAIN_1 && a.gainMode <= IMG_GAIN_4) return false;
    return a.format == IMG_FMT_MONO8 || a.format == IMG_FMT_BGR24 || a.format == IMG_FMT_XRGB32 ||
           a.format == IMG_FMT_XRGB32B || a.format == IMG_FMT_GREY8;
}

}  // namespace

int32_t CORVImage::ImageConvert(const ConvertArgs& a, bool sixteenBit, bool sourceIsColour) {
    return Convert(a, sixteenBit, sourceIsColour, m_anLut) == ConvertResult::Done ? 1 : 0;
}

CORVImage::ConvertResult CORVImage::Convert(const ConvertArgs& a, bool sixteenBit, bool sourceIsColour,
                                            const uint16_t* lut) {
    using R = ConvertResult;
    if (!sixteenBit && (a.format == IMG_FMT_MONO16 || a.format == IMG_FMT_GREY16)) return R::Refused;
    const bool grey = IsGreyFormat(a.format, sixteenBit);
    const int algorithm = a.demosaic & kAlgorithmMask;
    if (!grey && !sourceIsColour && algorithm > DEMOSAIC_H) return R::Refused;
    if (a.binning < BINNING_1x1 || a.binning > BINNING_4x4) return R::Done;  // no such binning: nothing written
    const int f = a.binning + 1;
    if (!grey && pixform::OutputPixelBytes(a.format, sixteenBit) == 0)
        return R::Done;  // a format this conversion writes nothing for

    pixform::ConvertJob job;
    job.format = a.format;
    job.factor = f;
    job.outputBits = a.outputBits;
    job.gainMode = a.gainMode;
    job.bits = sixteenBit ? a.bits : kSourceBits8;
    job.stride = a.width;
    job.frameHeight = a.height;
    job.outWidth = a.outWidth;
    job.outHeight = a.outHeight;
    job.destination = a.destination;
    const size_t sample = sixteenBit ? 2 : 1;
    const auto* src = static_cast<const uint8_t*>(a.source);

    uint8_t table[pixform::kLut10Entries];
    if (sixteenBit && UsesTable(a)) {
        pixform::Create10To8BitLUT(table, a.gainMode, lut, a.bits - pixform::kLutInputBits);
        job.table = table;
    }

    const pixform::Kernels& k = pixform::ActiveKernels();
    if (sourceIsColour && !grey) {
        // A B, G, R image of exactly the region: the frame arguments do not apply.
        if (a.outWidth < 0 || a.outHeight < 0) return R::Refused;
        job.source = src;
        (sixteenBit ? k.colour16 : k.colour8)(job);
        return R::Done;
    }
    if (!RegionInFrame(a, f)) return R::Refused;
    if (a.outWidth == 0 || a.outHeight == 0) return R::Done;
    if (grey) {
        job.source = src + static_cast<size_t>(f * (int64_t{a.x0} + int64_t{a.y0} * a.width)) * sample;
        (sixteenBit ? k.grey16 : k.grey8)(job);
        return R::Done;
    }
    // A mosaic: the source pointer designates the region's first row; the
    // region's origin shifts the Bayer phase.
    if (int64_t{a.outWidth} * f < kMosaicMinSide || int64_t{a.outHeight} * f < kMosaicMinSide) return R::Refused;
    job.algorithm = algorithm;
    job.threshold = (a.demosaic >> kThresholdShift) & kThresholdMask;
    job.bayer = pixform::FoldBayerOrigin(a.bayer, int64_t{a.x0} * f, int64_t{a.y0} * f);
    job.source = src + static_cast<size_t>(int64_t{a.x0} * f) * sample;
    const bool done = (sixteenBit ? k.mosaic16 : k.mosaic8)(job, m_Work);
    return done ? R::Done : R::NoMemory;
}

void CORVImage::ImageBinning(int32_t width, int32_t height, int32_t bpp, const void* source, void* destination,
                             int32_t binning) {
    if (binning < BINNING_1x1 || binning > BINNING_4x4 || width <= 0 || height <= 0 || bpp < 1) return;
    pixform::BinJob job;
    job.bpp = bpp;
    job.factor = binning + 1;
    job.width = width;
    job.height = height;
    job.source = source;
    job.destination = destination;
    std::vector<uint8_t> bgr;
    if (bpp == pixform::kXrgbBpp) {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        bgr.resize(pixels * pixform::kChannels);
        pixform::XrgbToBgr(static_cast<const uint8_t*>(source), bgr.data(), pixels);
        job.source = bgr.data();
    }
    pixform::ActiveKernels().binning(job);
}

void CORVImage::LoadLookupTable(const uint16_t* table, int32_t count) {
    if (!table || count <= 0) return;
    const int32_t n = count > kLutEntries ? kLutEntries : count;
    std::memcpy(m_anLut, table, static_cast<size_t>(n) * sizeof(uint16_t));
}
