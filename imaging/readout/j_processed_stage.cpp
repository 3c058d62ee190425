// Frames the camera processed itself: the transfer already is an image of the
// requested format, framed by extra columns (dark columns, the resizer's
// margins) and rows, perhaps chroma-subsampled (preview) and perhaps carrying
// the camera's header in its first pixels. The stage cuts the image out,
// converts previews, repairs the header rows, bins, rotates and flips. No
// host calibration runs.
//
// Every extent is checked before the first write: what the extraction reads
// against the buffer it reads, what each step writes against the buffer it
// writes. With binning, extraction and repair run in a work buffer and only
// the binned image goes into the caller's buffer, which holds no more.
//
// Legend: w x h the image before binning, d its depth, p its bytes a pixel,
// S = w h p its bytes; f the binning factor; dx, dy, ox, oy the transfer
// plan's extra columns and rows and offsets; z the frame's zoom in percent;
// k the dark columns the camera left in each row; q the rows the HD-window
// copy skips; fs the frame's settings, cur the camera's current ones.
#include "imaging/readout/j_processed_stage.h"

#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "camera/models/j_processed_rules.h"
#include "camera/roi_ratio.h"
#include "camera/zoom.h"
#include "imagelib/bayer_mosaic.h"
#include "imagelib/xrgb_pixels.h"
#include "imaging/colour/chroma_conversion.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_header_rows.h"
#include "imaging/readout/j_orientation.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/pipeline_extract.h"

namespace {

constexpr int32_t kPercent = 100;
// The HD windows from this index are sent with q = 4 z / 100 rows above and
// below the image.
constexpr uint32_t kHdRoiWindowed = 2;
constexpr int32_t kHdSkipRows = 4;
// Rows above the image: the Z5 resizer's, the Z7 and TR7 resizers', and the
// least the J10 resizer sends.
constexpr int32_t kZ5TopRows = 4, kZ7TopRows = 2, kJ10TopRowsMin = 4;
// The P5 window with the sensor-variant word set: 32 columns left of the image.
constexpr int32_t kP5VariantColumns = 32;
// The J4Super form skips up to 32 dark columns (at zoom 100), and takes the
// 1016-wide picture from rows with 8 more columns.
constexpr int32_t kJ4SuperDarkColumns = 32;
constexpr uint32_t kJ4NarrowWidth = 1016;
constexpr int32_t kJ4SuperMoreColumns = 8;
constexpr uint32_t kBinningLargest = BINNING_4x4;

int32_t Scaled(uint32_t value, uint32_t z) { return static_cast<int32_t>(uint64_t{value} * z / kPercent); }

uint32_t DarkColumnsOf(JDarkCount count) {
    switch (count) {
    case JDarkCount::None: return 0;
    case JDarkCount::J3S: return J3SDarkCols();
    case JDarkCount::Z5: return Z5DarkCols();
    case JDarkCount::J10: return J10DarkCols();
    case JDarkCount::Z7: return Z7DarkCols();
    case JDarkCount::TR7: return TR7DarkCols();
    case JDarkCount::Z9: return Z9DarkCols();
    case JDarkCount::Fixed32: return kProcessedFixedDarkColumns;
    }
    return 0;
}

// The extraction past k dark columns (dx columns a row more than the image,
// native frames 32), dy rows down; a preview is converted over dx + w columns
// and convRows rows, and the extraction from the conversion starts at column 0.
void PlanGeneric(JProcessedPlan& e, int32_t dx, int32_t k, int32_t dy, uint32_t convRows, int32_t convDy) {
    e.kind = JProcessedKind::Generic;
    e.extra = dx;
    if (e.preview) {
        e.convW = static_cast<uint32_t>(dx) + e.w;
        e.convH = convRows;
        e.x0 = 0;
        e.y0 = convDy;
    } else {
        e.x0 = k;
        e.y0 = dy;
    }
}

}  // namespace

JProcessedPlan PlanJProcessed(const CameraView& cam, const _CAMERA_FILE& frame, const JTransferPlan& plan) {
    const _CAMERA_SETTINGS& fs = frame.Settings;
    JProcessedPlan e;
    const uint32_t z = fs.nImgZoom;
    e.factor = fs.nBinning + 1;
    e.w = static_cast<uint32_t>(ZoomedValue(static_cast<int>(z), static_cast<int>(fs.nRoiWidth))) * e.factor;
    e.h = static_cast<uint32_t>(ZoomedValue(static_cast<int>(z), static_cast<int>(fs.nRoiHeight))) * e.factor;
    e.d = fs.nPixDepth;
    e.p = FinishingPixelBytes(e.d);
    e.preview = plan.preview;

    const auto dx = static_cast<int32_t>(plan.dx), dy = static_cast<int32_t>(plan.dy);
    const auto ox = static_cast<int32_t>(plan.ox), oy = static_cast<int32_t>(plan.oy);
    const bool native = plan.native;
    const bool dkcol = fs.bNoiseDkCol != 0;
    const JProcessedRules& rules = JProcessedRulesOf(cam.traits.jProcessed);
    // Native frames carry 32 dark columns whatever the model's count.
    const int32_t zdx = native ? static_cast<int32_t>(kProcessedNativeDarkColumns) : dx;
    const uint32_t darkColumns = native ? kProcessedNativeDarkColumns : DarkColumnsOf(rules.darkCount);
    const int32_t k = dkcol ? 0 : Scaled(darkColumns, z);
    const uint32_t below = e.h + static_cast<uint32_t>(dy);  // rows of a conversion with the plan's rows

    const auto copy = [&] {
        e.kind = JProcessedKind::Copy;
        e.convW = e.w;
        e.convH = e.h;
    };
    const auto hdCopy = [&] {
        e.kind = JProcessedKind::HdCopy;
        e.q = static_cast<uint32_t>(Scaled(kHdSkipRows, z));
        e.convW = e.w;
        e.convH = e.h + 2 * e.q;
    };
    // The J4 window's edge repair, without a conversion.
    const auto j4ex = [&] {
        e.kind = JProcessedKind::J4Ex;
        e.preview = false;
        e.extra = dx;
        e.x0 = Scaled(static_cast<uint32_t>(ox), z);
        e.y0 = Scaled(static_cast<uint32_t>(oy), z);
    };
    const auto j10 = [&] {
        const int32_t rows = std::max(kJ10TopRowsMin, (Scaled(cam.darkRows, z) + 1) & ~1);
        PlanGeneric(e, zdx, k, rows, e.h + static_cast<uint32_t>(rows), rows);
    };

    switch (cam.traits.jProcessed) {
    case JProcessedRow::Copy: copy(); break;
    case JProcessedRow::J4:
        if (frame.bSuper1024 != 0 && !native) {
            e.kind = JProcessedKind::J4Super;
            e.extra = dx;
            e.y0 = dy;
            e.convW = static_cast<uint32_t>(dx) + e.w;
            e.convH = below;
        } else {
            j4ex();
        }
        break;
    case JProcessedRow::J3Wide:
        if (native) {
            j4ex();
        } else {
            e.kind = JProcessedKind::J3S;
            e.extra = dx;
            e.x0 = Scaled(DarkColumnsOf(rules.darkCount), z);
            e.y0 = dy;
            e.convW = static_cast<uint32_t>(dx) + e.w;
            e.convH = below;
        }
        break;
    case JProcessedRow::P5:
        if (frame.nSensorVariant != 0 && !dkcol) {
            e.kind = JProcessedKind::Generic;
            e.preview = false;
            e.extra = kP5VariantColumns;
            e.x0 = kP5VariantColumns;
            e.y0 = 0;
        } else if (fs.nHdRoi >= kHdRoiWindowed) {
            hdCopy();
        } else {
            copy();
        }
        break;
    case JProcessedRow::Z5P5:
        if (fs.nHdRoi >= kHdRoiWindowed)
            hdCopy();
        else
            copy();
        break;
    case JProcessedRow::Z5: {
        const int32_t rows = native ? 0 : kZ5TopRows;
        PlanGeneric(e, zdx, k, rows, e.h + static_cast<uint32_t>(rows), rows);
        break;
    }
    case JProcessedRow::J10: j10(); break;
    case JProcessedRow::J10Window:
        if (native)
            j10();
        else
            PlanGeneric(e, zdx, k, dy, below, dy);
        break;
    case JProcessedRow::J10NativeOnly:
        if (native)
            j10();
        else
            copy();
        break;
    case JProcessedRow::Z7:
    case JProcessedRow::TR7: PlanGeneric(e, zdx, k, native ? 0 : kZ7TopRows, below, dy); break;
    case JProcessedRow::Z9:
    case JProcessedRow::Z9Fixed: PlanGeneric(e, zdx, k, 0, below, dy); break;
    case JProcessedRow::Z16: PlanGeneric(e, zdx, k, 0, e.h, 0); break;
    case JProcessedRow::J6:
        e.kind = JProcessedKind::J6;
        e.extra = dx;
        e.convW = static_cast<uint32_t>(dx) + e.w;
        e.convH = e.h;
        break;
    case JProcessedRow::Hd:
        if (native) {
            j4ex();
        } else {
            e.kind = JProcessedKind::Generic;
            e.extra = dx;
            e.x0 = ox;
            e.y0 = oy;
            e.convW = static_cast<uint32_t>(dx) + e.w;
            e.convH = below;
        }
        break;
    }
    if (!e.preview) e.convW = e.convH = 0;
    return e;
}

namespace {

// Bytes of a pixel as the extraction counts them: by format, or for the J6
// form by depth.
uint32_t ExtractPixelBytes(const JProcessedPlan& e, uint32_t format) {
    if (e.kind == JProcessedKind::J6) return e.d <= 8 ? 1 : e.d <= 16 ? 2 : e.d <= 24 ? 3 : 6;
    switch (format) {
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return 2;
    case IMG_FMT_BGR24: return 3;
    case IMG_FMT_BGR48: return 6;
    default: return 1;
    }
}

struct Extent {
    uint64_t reads = 0;   // bytes from the source's start that the step reads
    uint64_t writes = 0;  // bytes it writes into the image
};

// What the step reads of its source and writes of the image; the column an
// extraction starts at is bounded by its row's extra pixels and, for the forms
// that work it out, by the dark columns they skip.
Extent ExtentOf(const JProcessedPlan& e, uint32_t format, int32_t zoom) {
    const uint64_t S = e.Bytes();
    if (e.kind == JProcessedKind::Copy) return {S, S};
    if (e.kind == JProcessedKind::HdCopy) return {S + (e.h == 0 ? 0 : S * e.q / e.h), S};
    const uint64_t pb = ExtractPixelBytes(e, format);
    int64_t extra = e.extra;
    int64_t x0 = std::max<int64_t>(e.x0, 0);
    switch (e.kind) {
    case JProcessedKind::J4Super:
        x0 = std::max<int64_t>(extra, int64_t{zoom} * kJ4SuperDarkColumns / kPercent);
        if (e.w == kJ4NarrowWidth) extra += kJ4SuperMoreColumns;
        break;
    case JProcessedKind::J3S: x0 = std::max<int64_t>(extra, x0); break;
    case JProcessedKind::J6: x0 = extra / 2; break;
    case JProcessedKind::Copy:
    case JProcessedKind::HdCopy:
    case JProcessedKind::J4Ex:
    case JProcessedKind::Generic: break;
    }
    if (extra < 0 || e.y0 < 0) return {UINT64_MAX, UINT64_MAX};
    // The last row read starts y0 + h - 1 rows in, x0 pixels along.
    const uint64_t stride = e.w + static_cast<uint64_t>(extra);
    const uint64_t lastRow = uint64_t{e.h} - 1 + static_cast<uint64_t>(e.y0);
    return {(lastRow * stride + static_cast<uint64_t>(x0) + e.w) * pb, uint64_t{e.w} * e.h * pb};
}

void Extract(const JProcessedPlan& e, const _CAMERA_SETTINGS& fs, const uint8_t* src, uint8_t* image) {
    const auto w = static_cast<int32_t>(e.w), h = static_cast<int32_t>(e.h);
    const auto format = static_cast<int32_t>(fs.nImgFormat);
    switch (e.kind) {
    case JProcessedKind::Copy: std::memcpy(image, src, e.Bytes()); break;
    case JProcessedKind::HdCopy: std::memcpy(image, src + e.Bytes() * e.q / e.h, e.Bytes()); break;
    case JProcessedKind::J4Super:
        ExtractPipelineImageJ4Super(src, image, static_cast<int32_t>(fs.nRoiX), w, h, format,
                                    static_cast<int32_t>(fs.nImgZoom), e.extra, e.y0,
                                    static_cast<int32_t>(fs.bNoiseDkCol));
        break;
    case JProcessedKind::J4Ex: ExtractPipelineImageJ4Ex(src, image, w, h, format, e.extra, e.x0, e.y0); break;
    case JProcessedKind::J3S:
        ExtractPipelineImageJ3S(src, image, static_cast<int32_t>(fs.nRoiX), w, h, format, e.extra, e.y0,
                                static_cast<int32_t>(fs.bNoiseDkCol), e.x0);
        break;
    case JProcessedKind::Generic: ExtractPipelineImageGeneric(src, image, w, h, format, e.extra, e.x0, e.y0); break;
    case JProcessedKind::J6: ExtractPipelineImageJ6(src, image, w, h, static_cast<int32_t>(e.d), e.extra); break;
    }
}

// Depths whose pixels the image library's resize, binning, rotation and flip
// take at the bytes the image has: 8, 9-16, 24, and 25-48 except 32 (the
// library's 32-bit pixel, which no processed frame is).
bool ImageLibraryTakes(uint32_t d) {
    constexpr uint32_t kByte = 8, kWord = 16, kBgr = 24, kXrgb = 32, kDeepest = 48;
    return d == kByte || (d > kByte && d <= kWord) || d == kBgr || (d > kBgr && d <= kDeepest && d != kXrgb);
}

// A work buffer other than `taken`, and other than `alsoTaken` when it can be.
uint32_t OtherWork(uint32_t taken, uint32_t alsoTaken = kWorkBuffers) {
    for (uint32_t i = 0; i < kWorkBuffers; ++i)
        if (i != taken && i != alsoTaken) return i;
    return taken == 0 ? 1 : 0;
}

}  // namespace

QV_ERROR JCameraProcessedStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& frame) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    const QV_ERROR bad = frame.plan.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    // The camera makes no 32-bit pixels: asked for them it sends one sample a
    // pixel, no colour image there is to deliver. A depth of 32 in another
    // format would be counted as 4-byte pixels against the camera's words.
    if (pixform::IsXrgbFormat(fs.nImgFormat) || fs.nPixDepth == static_cast<uint32_t>(pixform::kXrgbBpp))
        return QV_ERR_NOT_SUPPORTED;

    const JProcessedPlan e = PlanJProcessed(ctx.cam, *args.file, frame.plan);
    if (e.w == 0 || e.h == 0 || fs.nBinning > kBinningLargest || !ImageLibraryTakes(e.d)) return bad;
    const bool binning = fs.nBinning != 0;
    const uint64_t S = e.Bytes();
    if ((binning ? e.BinnedBytes() : S) > CallerImageBytes(fs)) return QV_ERR_BUFFER_TOO_SMALL;

    // Where each step reads and writes.
    uint32_t sourceIndex = frame.buffer;
    uint64_t sourceBytes = ctx.work[sourceIndex].size();
    const bool convert = e.preview && !frame.jpeg;
    if (convert) {
        if (ChromaSubValues(e.convW, e.convH) > sourceBytes ||
            PreviewChromaSubToRGBBytes(e.convW, e.convH, e.d) > ctx.work[2].size())
            return bad;
        sourceIndex = 2;
        sourceBytes = PreviewChromaSubToRGBBytes(e.convW, e.convH, e.d);
    }
    const uint32_t imageIndex = OtherWork(sourceIndex);
    uint8_t* out = static_cast<uint8_t*>(args.buffer);
    uint8_t* image = binning ? ctx.work[imageIndex].data() : out;
    const uint64_t imageBytes = binning ? ctx.work[imageIndex].size() : CallerImageBytes(fs);

    Extent extent;
    if (frame.jpeg) {
        // A decoded frame smaller than the image is not the frame asked for.
        if (uint64_t{frame.jpegWidth} * frame.jpegHeight < uint64_t{e.w} * e.h) return QV_ERR_FAILED;
        extent = {S, S};
    } else {
        extent = ExtentOf(e, fs.nImgFormat, static_cast<int32_t>(fs.nImgZoom));
    }
    if (extent.reads > sourceBytes || std::max(extent.writes, S) > imageBytes) return bad;

    const JHeaderRepair repair = PlanJHeaderRepair(JHeaderRulesOf(ctx.cam.traits.jHeaderRows), fs, cur, e.w, e.h, S);
    const uint32_t scratchIndex = OtherWork(binning ? imageIndex : kWorkBuffers);
    const uint64_t scratchBytes = ctx.work[scratchIndex].size();
    const bool turned = JRotationIndex(fs, ctx.cam.UnturnedSensor()) != 0;
    if (JHeaderStretchScratchBytes(repair) > scratchBytes || (turned && e.BinnedBytes() > scratchBytes)) return bad;

    if (convert) ChromaSubToRGB(ctx.work[frame.buffer].data(), ctx.work[2].data(), e.convW, e.convH, e.d, fs.nPixGain);
    if (frame.jpeg)
        std::memcpy(image, ctx.work[frame.buffer].data(), S);
    else
        Extract(e, fs, ctx.work[sourceIndex].data(), image);

    HIMG handle = ctx.host->ImageHandle();
    RepairJHeaderRows(image, repair);
    StretchOverJHeaderRows(handle, image, ctx.work[scratchIndex].data(), repair);

    uint32_t w = e.w, h = e.h;
    if (binning) {
        // Binned from the extracted image itself, whose rows are w wide.
        w /= e.factor;
        h /= e.factor;
        const uint32_t bayer = BayerCodeAt(ctx.cam.file.nBayerPattern, fs.bPlus, fs.nRoiX, fs.nRoiY);
        BinProcessedImage(handle, fs, static_cast<int32_t>(fs.nCiMode), bayer, e.d, e.w, e.h, frame.bits, image, out);
    }

    JOutput o;
    o.w = w;
    o.h = h;
    o.p = e.p;
    o.d = e.d;
    JOrient(handle, fs, ctx.cam.UnturnedSensor(), out, ctx.work[scratchIndex].data(), o);
    return QV_ERR_NONE;
}

void BinProcessedImage(HIMG image, const _CAMERA_SETTINGS& fs, int32_t demosaic, uint32_t bayer, uint32_t depth,
                       uint32_t w, uint32_t h, uint32_t bits, const uint8_t* from, uint8_t* to) {
    const auto format = static_cast<int32_t>(fs.nImgFormat), binning = static_cast<int32_t>(fs.nBinning);
    const auto code = static_cast<int32_t>(bayer);
    const auto W = static_cast<int32_t>(w), H = static_cast<int32_t>(h);
    const auto ow = static_cast<int32_t>(w / (fs.nBinning + 1)), oh = static_cast<int32_t>(h / (fs.nBinning + 1));
    if (fs.nImgFormat == IMG_FMT_MONO16 || fs.nImgFormat == IMG_FMT_BGR48)
        ImgConvert16(image, format, demosaic, code, binning, static_cast<int32_t>(depth),
                     static_cast<int32_t>(fs.nPixGain), W, H, 0, 0, ow, oh, reinterpret_cast<const uint16_t*>(from), to,
                     static_cast<int32_t>(bits), 1);
    else
        ImgConvert8(image, format, demosaic, code, binning, W, H, 0, 0, ow, oh, from, to, 8, 1);
}
