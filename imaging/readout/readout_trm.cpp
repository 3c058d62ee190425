// The TR-M read-out: one pass under the port lock from the transfer plan
// through the port read, the frame header and the early returns (undecoded and
// compressed frames) to the unpacking of the samples, and then one of two ways:
// an image the camera processed itself is cut out of its rows, binned, turned
// and flipped; raw samples are corrected on the host (dark samples kept for the
// application, image offset, current-conditions or polynomial calibration, dark
// columns dropped, dots) and built into the requested format, on a camera
// directly, on a player as the camera's resizer would have.
//
// Every size that comes from the frame's settings (which on a player come from
// a file) is checked against the work buffers and the caller's image before the
// port is asked for anything.
//
// Legend: p the transfer plan and fs the frame's settings; W x H the raster's
// image samples (the region, or the real sensor size) and D its dark samples a
// row; S the rows above a processed image; w x h a processed image unbinned; px
// bytes of an output pixel; d its bits; L the transferred bytes.
#include <algorithm>
#include <cstring>
#include <optional>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_roi.h"
#include "camera/frame_size.h"
#include "camera/roi_ratio.h"
#include "camera/settings_read_rules.h"
#include "camera/zoom.h"
#include "imagelib/bayer_mosaic.h"
#include "imagelib/image_bytes.h"
#include "imagelib/packed_samples.h"
#include "imagelib/xrgb_pixels.h"
#include "imaging/colour/chroma_conversion.h"
#include "imaging/dark_columns/image_offset.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/pixels/mosaic_resize.h"
#include "imaging/readout/built_frame_output.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_decode.h"
#include "imaging/readout/j_orientation.h"
#include "imaging/readout/j_processed_stage.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/pipeline_extract.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "imaging/readout/trm_calibration.h"
#include "imaging/readout/trm_plan.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

// Where the transfer keeps what the header takes besides its own 128 bytes:
// the word whose three values every read-out keeps, the time block's validity
// bit and its eight time bytes, and the marker byte.
constexpr size_t kTransferWord4 = 20;
constexpr size_t kTransferTimeFlag = 21, kHeaderTimeFlag = 5;
constexpr size_t kTransferTime = 22, kHeaderTime = 6, kTimeBytes = 8;
constexpr size_t kTransferMarker = 30, kHeaderMarker = 14;
// QVP_JPEG 2: the caller receives the compressed data behind its length.
constexpr uint32_t kCompressedToCaller = 2;
constexpr size_t kCompressedLengthBytes = 4;
// Firmware-information word 19, bit 11: the camera compresses its frames.
constexpr FwField kFwCompressor = kFwJpegEncoder;
// The compression ratio: 24-bit pixels per compressed byte, x 100.
constexpr uint64_t kRatioScale = 300;
// Processed samples brought to the frame's depth.
constexpr uint32_t kElevenBitDepths[] = {11, 33};
constexpr uint32_t kNineBitDepths[] = {9, 27};
constexpr uint16_t kElevenBitLimit = 2047;
constexpr uint32_t kBuildBits = 12;  // the image library builds from 12-bit samples
constexpr uint32_t kByteBits = 8, kTenBits = 10;
constexpr uint32_t kGreyDepthLimit = 16;
// The TRMH firmware up to this hardware version sends its processed images one
// byte late.
constexpr uint32_t kTrmhLateByteLastHwVersion = 218;
// The raw-file player widens each row by four samples on either side, and from
// the hardware that sends no skipped rows adds four rows above and below.
constexpr uint32_t kMarginSamples = 4, kMarginRows = 4;
constexpr uint32_t kLastSkippingHwVersion = 219;
// The resizer's row margin on a camera with more memory banks.
constexpr uint32_t kWideMemConfig = 6, kLeastRowMargin = 12;
constexpr uint32_t kCiModeDefault = 1;
constexpr uint32_t kLargestPixelBytes = 6;
constexpr uint32_t kColourByteDepth = 24;  // below it a colour sensor's build is resized as its mosaic

template <size_t N>
bool OneOf(uint32_t v, const uint32_t (&set)[N]) {
    return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

uint64_t Area(uint64_t w, uint64_t h) { return w * h; }

// The samples a packing unpacks whole groups of, and the groups for E samples.
packed::SampleGroup GroupOf(TrmPacking packing) {
    return packing == TrmPacking::Packed12 ? packed::kGroup12 : packed::kGroup10;
}
bool Packed(TrmPacking packing) { return packing == TrmPacking::Packed10 || packing == TrmPacking::Packed12; }

// What the unpacking reads of the transfer behind the leading block and
// writes into the first work buffer: every byte the camera sent (a processed
// colour frame has three samples a pixel, a zoomed one more pixels than the
// region), in whole groups of packed samples.
struct Unpacking {
    uint64_t groups = 0;  // packed groups
    uint64_t count = 0;   // samples written (bytes for processed bytes)
    uint64_t reads = 0;   // bytes read behind the leading block
    uint64_t writes = 0;  // bytes written
};
Unpacking UnpackingOf(const TrmPlan& p) {
    Unpacking u;
    const uint64_t b = p.sampleBytes;
    if (Packed(p.packing)) {
        const packed::SampleGroup g = GroupOf(p.packing);
        u.groups = (b + g.bytes - 1) / g.bytes;
        u.count = u.groups * g.samples;
        u.reads = u.groups * g.bytes;
        u.writes = u.count * sizeof(uint16_t);
    } else {
        u.count = b;
        u.reads = b;
        u.writes = p.packing == TrmPacking::Bytes ? b : b * sizeof(uint16_t);
    }
    return u;
}

// Bits of the unpacked raw samples: the raw-file player's are 12-bit.
uint32_t SampleBits(const TrmPlan& p) { return p.packing == TrmPacking::Packed12 ? kBuildBits : kTenBits; }

// What the read makes of the frame after the transfer.
enum class Route : uint8_t { Undecoded, Compressed, Processed, PackedRaw, CameraRaw, PlayerRaw };

struct Read {
    TrmPlan p;
    const _CAMERA_SETTINGS& fs;
    Route route = Route::CameraRaw;
    bool calibrationMode = false;
    // The processed image.
    uint32_t w = 0, h = 0;
    // The raw raster: W image samples and D dark samples a row, H rows.
    uint32_t W = 0, H = 0, D = 0;
    // The image the read finishes: its pixel bytes and bits (a 32-bit output
    // is finished as the 24-bit image and delivered into 4-byte pixels).
    uint32_t px = 1, d = 8;
    OutputPixels o{};
    uint32_t outW = 0, outH = 0;
    // A raw-file player's rows keep their dark samples and are widened on
    // either side, with rows added above and below from the hardware that
    // skips none.
    bool widened = false, tall = false;
};

Route RouteOf(const ReadOutContext& ctx, const TrmPlan& p, const _CAMERA_SETTINGS& fs) {
    if (p.undecoded && !p.flashPlayer) return Route::Undecoded;
    if (fs.nJpeg != 0 && p.pipeline && ctx.cam.Fw().Has(kFwCompressor) && !p.rawPlayer) return Route::Compressed;
    if (p.pipeline && !p.rawPlayer && !(p.undecoded && p.flashPlayer)) return Route::Processed;
    if (p.undecoded) return Route::PackedRaw;
    return p.Player() ? Route::PlayerRaw : Route::CameraRaw;
}

// The resizer's margins and the region's offset in the built image of a
// player frame.
struct PlayerRegion {
    uint32_t columnMargin = 0, rowMargin = 0, columnOffset = 0, rowOffset = 0;
    bool resize = false;  // brought to the region and its margins first
};

// Column offsets of the region within the resized image, from the column margin.
uint32_t TR7MColumnOffset(uint32_t margin) { return margin / 6 * 5 + 1; }
uint32_t TR9MColumnOffset(uint32_t margin) { return static_cast<uint32_t>(margin * 17.0 / 18.0 + 0.5) + 1; }

PlayerRegion PlayerRegionOf(const ReadOutContext& ctx, const Read& r) {
    const bool widened = r.widened, tall = r.tall;
    const CameraView& cam = ctx.cam;
    const TrmPlan& p = r.p;
    PlayerRegion g;
    if (p.trmh) return g;
    const uint32_t roiW = r.fs.nRoiWidth * (r.fs.nBinning + 1), roiH = r.fs.nRoiHeight * (r.fs.nBinning + 1);
    switch (cam.traits.roiFamily) {
    case RoiFamily::TR7M:
    case RoiFamily::TR9M: {
        uint32_t dx = 0, dy = 0;
        if (cam.traits.roiFamily == RoiFamily::TR7M) {
            TR7MResizedToResizedDelta(cam.TrMiniWindow(), roiW, roiH, dx, dy, widened ? 1 : 0, tall ? 1 : 0);
            g.columnOffset = p.rawPlayer ? TR7MColumnOffset(dx) & ~1u : 0;
        } else {
            TR9MResizedToResizedDelta(roiW, roiH, dx, dy, widened ? 1 : 0, tall ? 1 : 0);
            g.columnOffset = p.rawPlayer ? TR9MColumnOffset(dx) & ~1u : 0;
        }
        if (tall && dy < kLeastRowMargin && cam.id.memConfig > kWideMemConfig) dy = kLeastRowMargin;
        g.columnMargin = dx;
        g.rowMargin = dy;
        g.rowOffset = tall ? dy / 2 : 0;
        break;
    }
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
    case RoiFamily::Z9:
        if (p.rawPlayer) {
            g.columnMargin = r.D + 2 * kMarginSamples;
            g.rowMargin = 2 * kMarginRows;
            g.columnOffset = r.D + kMarginSamples;
            g.rowOffset = kMarginRows;
        }
        break;
    }
    g.rowOffset += p.skipRows / 2;
    g.resize = true;
    return g;
}

// The player's built image and the region in it: rowW x rows built, brought
// to sourceW x sourceRows when resized; the region's rows moved to its top
// before the shared finishing cuts, bins and turns it.
struct PlayerGeometry {
    uint32_t rowW = 0, rows = 0;
    uint32_t sourceW = 0, sourceRows = 0;
    PlayerRegion g;
    BuiltFrame built;
};

PlayerGeometry PlayerGeometryOf(const ReadOutContext& ctx, const Read& r) {
    PlayerGeometry pg;
    pg.rowW = r.widened ? r.W + r.D + 2 * kMarginSamples : r.W;
    pg.rows = r.H + (r.tall ? 2 * kMarginRows : 0);
    pg.g = PlayerRegionOf(ctx, r);
    const uint32_t w = r.fs.nRoiWidth * (r.fs.nBinning + 1), h = r.fs.nRoiHeight * (r.fs.nBinning + 1);
    pg.sourceW = pg.g.resize ? w + pg.g.columnMargin : pg.rowW;
    pg.sourceRows = pg.g.resize ? h + r.p.skipRows + pg.g.rowMargin : pg.rows;
    pg.built = {.buffer = pg.g.resize ? 1u : 2u,
                .W = pg.sourceW,
                .R = h,
                .x0 = pg.g.columnOffset,
                .regionWidth = w,
                .binning = r.fs.nBinning,
                .depth = r.d,
                .xrgb = r.o.xrgb};
    return pg;
}

// The bytes each work buffer must hold for the read.
struct Needs {
    uint64_t bytes[kWorkBuffers] = {};
    uint64_t caller = 0;  // written into the caller's image
    void Need(uint32_t buffer, uint64_t n) { bytes[buffer] = std::max(bytes[buffer], n); }
};

Needs NeedsOf(const ReadOutContext& ctx, const Read& r) {
    const TrmPlan& p = r.p;
    Needs n;
    const Unpacking u = UnpackingOf(p);
    n.Need(1, std::max<uint64_t>(p.requestBytes, p.leadingBytes + u.reads));
    n.Need(0, u.writes);
    const uint64_t raster = Area(uint64_t{r.W} + r.D, r.H) * sizeof(uint16_t);
    const uint64_t out = Area(r.outW, r.outH) * r.px;
    const uint64_t delivered = Area(r.outW, r.outH) * r.o.DeliveredBytes();
    switch (r.route) {
    case Route::Undecoded: break;
    case Route::Compressed: break;
    case Route::Processed: {
        const uint64_t image = Area(r.w, r.h) * r.px;
        const uint64_t rows = uint64_t{r.h} + p.skipRows;
        if (p.chroma) {
            const uint64_t valueBytes = r.fs.nPixDepth == kByteBits ? 1 : 2;
            const uint32_t h = static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX));
            n.Need(0, ChromaSubValues(r.w, h) * valueBytes);
            n.Need(2, ChromaSubToRGBBytes(r.w, h, r.fs.nPixDepth));
        } else {
            n.Need(0, Area(r.w, uint64_t{r.h} + p.skipRows / 2) * r.px);
        }
        n.Need(1, image);
        n.Need(2, image);
        n.caller = out;
        break;
    }
    case Route::PackedRaw:
        n.Need(0, raster);
        n.Need(2, raster);
        n.caller = p.leadingBytes + TrmPackedSampleBytes(Area(uint64_t{r.W} + r.D, r.H), r.fs.nPixDepth);
        break;
    case Route::CameraRaw: {
        n.Need(0, raster);
        n.Need(2, raster);
        const uint64_t built = Area(r.W, r.H) * kLargestPixelBytes;
        n.Need(1, built);
        n.Need(2, built);
        if (r.o.xrgb) n.Need(0, out);  // the image finished there, then delivered
        n.caller = delivered;
        break;
    }
    case Route::PlayerRaw: {
        const PlayerGeometry pg = PlayerGeometryOf(ctx, r);
        const uint64_t largest = std::max(Area(pg.rowW, pg.rows), Area(pg.sourceW, pg.sourceRows)) * kLargestPixelBytes;
        n.Need(0, std::max(raster, largest));
        n.Need(1, largest);
        n.Need(2, largest);
        break;
    }
    }
    return n;
}

// The region within the camera's largest, and every buffer the read uses large enough.
QV_ERROR CheckRead(const ReadOutContext& ctx, const Read& r) {
    const TrmPlan& p = r.p;
    const QV_ERROR bad = p.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    const _CAMERA_FILE& camera = ctx.cam.file;
    if (p.tooLarge || p.regionW == 0 || p.regionH == 0 || r.fs.nBinning > BINNING_4x4) return bad;
    if (p.regionW > camera.nMaxWidth || p.regionH > camera.nMaxHeight) return bad;
    const Needs n = NeedsOf(ctx, r);
    for (uint32_t i = 0; i < kWorkBuffers; ++i)
        if (n.bytes[i] > ctx.work[i].size()) return bad;
    if (r.route != Route::Undecoded && r.route != Route::Compressed && r.route != Route::PackedRaw &&
        n.caller > CallerImageBytes(r.fs))
        return QV_ERR_BUFFER_TOO_SMALL;
    if ((r.route == Route::Processed || r.route == Route::CameraRaw || r.route == Route::PlayerRaw) &&
        ctx.host == nullptr)
        return QV_ERR_FAILED;
    // The camera makes no 32-bit pixels: asked for them it sends one sample a
    // pixel, no colour image there is to deliver.
    if (r.route == Route::Processed && pixform::IsXrgbFormat(r.fs.nImgFormat)) return QV_ERR_NOT_SUPPORTED;
    if (r.route == Route::PlayerRaw) {
        // A recording of the camera's chroma-subsampled preview frames holds
        // no raw samples, and the player builds its images from raw samples
        // only: such a frame cannot be made an image here.
        if (p.rawPlayer && p.chroma) return QV_ERR_NOT_SUPPORTED;
        // The download keeps each frame in a record of twice the region's
        // pixels. With a narrow region and many dark samples a row, the packed
        // samples of the window run past it: the frame is not whole in the
        // recording (its last rows lie in the next record, or past the file).
        const uint64_t frameBytes = uint64_t{p.leadingBytes} + UnpackingOf(p).reads;
        if (p.rawPlayer && frameBytes > ComputeFrameSourceSize(ctx.cam, r.fs)) return QV_ERR_BAD_STORED_DATA;
        const PlayerGeometry pg = PlayerGeometryOf(ctx, r);
        // The region's rows lie within the image it is cut from.
        if (uint64_t{pg.g.rowOffset} + pg.built.R > pg.sourceRows) return bad;
        return CheckBuiltFrame(ctx, r.fs, pg.built);
    }
    return QV_ERR_NONE;
}

Read PlanRead(const ReadOutContext& ctx, const ReadOutArgs& args) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    Read r{.p = PlanTrmTransfer(ctx.cam, *args.file,
                                {.mode1 = args.mode1,
                                 .mode2 = args.mode2,
                                 .flags = args.flags,
                                 .pairIndex = args.pairIndex,
                                 .calibrationMode = ctx.options.calibrationMode,
                                 .rawReadTimestamps = ctx.options.rawReadTimestamps}),
           .fs = fs};
    r.calibrationMode = ctx.options.calibrationMode != 0;
    r.route = RouteOf(ctx, r.p, fs);
    const uint32_t bin = fs.nBinning + 1;
    const int zoom = static_cast<int>(fs.nImgZoom);
    r.w = static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(fs.nRoiWidth))) * bin;
    r.h = static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(fs.nRoiHeight))) * bin;
    r.W = r.p.transferW;
    r.H = r.p.transferH;
    r.D = r.p.darkCols;
    r.widened =
        r.route == Route::PlayerRaw && r.p.rawPlayer && !r.p.trmh && r.H >= kMarginRows && r.W + r.D >= kMarginSamples;
    r.tall = r.widened && ctx.cam.id.hwVersion > kLastSkippingHwVersion;
    if (r.route == Route::Processed) {
        r.px = GetImageSizeBytes(fs.nImgFormat, 1);
        r.d = r.px * kByteBits;
        r.outW = r.w / bin;
        r.outH = r.h / bin;
    } else {
        r.o = OutputPixelsOf(fs.nImgFormat, fs.nPixDepth);
        r.d = r.o.depth;
        r.px = r.o.bytes;
        r.outW = fs.nRoiWidth;
        r.outH = fs.nRoiHeight;
    }
    return r;
}

// The frame header: cleared, and on a player or with time codes on taken from
// the transfer; the three values of its word 4 from the transfer's word.
void KeepHeader(const ReadOutContext& ctx, const TrmPlan& p, const _CAMERA_SETTINGS& fs, const uint8_t* t) {
    LastFrame& last = ctx.lastFrame;
    uint8_t* header = last.m_abFrameHeader;
    std::memset(header, 0, kFrameHeaderBytes);
    if (p.Player() || fs.bIrig != 0) {
        std::memcpy(header, t + kTrmHeaderStart, kFrameHeaderBytes);
        header[kHeaderTimeFlag] = static_cast<uint8_t>(1 - (t[kTransferTimeFlag] & 1));
        std::memcpy(header + kHeaderTime, t + kTransferTime, kTimeBytes);
        header[kHeaderMarker] = t[kTransferMarker];
    }
    const uint32_t w4 = LoadLE32(t + kTransferWord4);
    last.m_nFrameAeSteps = w4 & kHeaderAeStepsMask;
    last.m_bFrameTimeValid = 1 - ((w4 >> kHeaderTimeInvalidBit) & 1);
    last.m_nFrameMarker = w4 >> kHeaderMarkerBit;
}

// A compressed frame: the caller receives the data behind its length; no
// other form can be decoded here.
QV_ERROR DeliverCompressed(const ReadOutContext& ctx, const Read& r, const uint8_t* t, uint32_t bytesRead,
                           void* buffer) {
    const TrmPlan& p = r.p;
    ctx.lastFrame.m_nLastCmpRatio =
        bytesRead == 0 ? 0 : static_cast<uint32_t>(kRatioScale * p.regionW * p.regionH / bytesRead);
    if (r.fs.nJpeg != kCompressedToCaller) return QV_ERR_NOT_SUPPORTED;
    const uint32_t received = bytesRead != 0 ? std::min(bytesRead, p.requestBytes) : p.requestBytes;
    const uint32_t data = received > p.leadingBytes ? received - p.leadingBytes : 0;
    if (kCompressedLengthBytes + uint64_t{data} > CallerImageBytes(r.fs)) return QV_ERR_BUFFER_TOO_SMALL;
    auto* out = static_cast<uint8_t*>(buffer);
    StoreLE32(out, data);
    std::memcpy(out + kCompressedLengthBytes, t + p.leadingBytes, data);
    return QV_ERR_NONE;
}

// The samples behind the leading block into the first work buffer, brought to
// the frame's depth when the camera processed them.
void Unpack(const ReadOutContext& ctx, const Read& r) {
    const TrmPlan& p = r.p;
    const uint8_t* in = ctx.work[1].data() + p.leadingBytes;
    uint8_t* out = ctx.work[0].data();
    auto* samples = reinterpret_cast<uint16_t*>(out);
    const Unpacking u = UnpackingOf(p);
    const uint64_t E = u.count;
    switch (p.packing) {
    case TrmPacking::Bytes: std::memcpy(out, in, E); return;
    case TrmPacking::Degamma8:
        for (uint64_t i = 0; i < E; ++i) samples[i] = g_anDeG[in[i]];
        break;
    case TrmPacking::Packed12: packed::UnpackGroups12(in, u.groups, samples); break;
    case TrmPacking::Packed10: packed::UnpackGroups10(in, u.groups, samples); break;
    }
    if (!p.pipeline || p.rawPlayer) return;
    const uint32_t depth = r.fs.nPixDepth;
    if (p.packing == TrmPacking::Packed12 && OneOf(depth, kElevenBitDepths))
        ShiftAndLimitSamples(out, E, 1, kElevenBitLimit);
    else if (p.packing == TrmPacking::Packed10 && OneOf(depth, kNineBitDepths))
        FitNineBitSamples(out, E, r.fs.nPixGain == 0);
}

void Orient(const ReadOutContext& ctx, const Read& r, uint8_t* out) {
    JOrient(ctx.host->ImageHandle(), r.fs, false, out, ctx.work[2].data(),
            {.w = r.outW, .h = r.outH, .p = r.px, .d = r.d});
}

uint32_t BayerOf(const ReadOutArgs& args) {
    const _CAMERA_FILE& file = *args.file;
    return BayerCodeAt(file.nBayerPattern, 0, file.Settings.nRoiX, file.Settings.nRoiY);
}

// An image the camera processed: cut out of its rows (below the skipped
// rows), binned, turned and flipped.
void FinishProcessed(const ReadOutContext& ctx, const ReadOutArgs& args, const Read& r) {
    const TrmPlan& p = r.p;
    const _CAMERA_SETTINGS& fs = r.fs;
    HIMG image = ctx.host->ImageHandle();
    auto* out = static_cast<uint8_t*>(args.buffer);
    const uint8_t* source = ctx.work[0].data();
    if (p.chroma) {
        ChromaSubToRGB(ctx.work[0].data(), ctx.work[2].data(), r.w, r.h + p.skipRows, fs.nPixDepth);
        source = ctx.work[2].data();
    }
    // The TRMH firmware's early hardware sends the image one byte late: the
    // image keeps that byte's shift, and the byte that would fall behind the
    // caller's image is not written.
    const bool late = p.trmh && ctx.cam.id.hwVersion <= kTrmhLateByteLastHwVersion;
    const bool binned = fs.nBinning != 0;
    uint8_t* stage = binned || late ? ctx.work[1].data() : out;
    const auto format = static_cast<int32_t>(fs.nImgFormat);
    ExtractPipelineImageGeneric(source, stage, static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), format, 0, 0,
                                static_cast<int32_t>(p.skipRows / 2));
    const uint8_t* finished = stage;
    if (binned) {
        uint8_t* to = late ? ctx.work[2].data() : out;
        const uint32_t bits = fs.nImgFormat == IMG_FMT_BGR48 ? fs.nPixDepth / 3 : fs.nPixDepth;
        BinProcessedImage(image, fs, 0, BayerOf(args), fs.nPixDepth, r.w, r.h, bits, stage, to);
        finished = to;
    }
    const uint64_t bytes = Area(r.outW, r.outH) * r.px;
    if (late && bytes > 0) std::memmove(out + 1, finished, bytes - 1);
    Orient(ctx, r, out);
}

// The corrections of raw samples: dark samples kept for the application,
// image offset, current-conditions or polynomial calibration.
void CorrectRaw(const ReadOutContext& ctx, const ReadOutArgs& args, const Read& r) {
    const _CAMERA_SETTINGS& fs = r.fs;
    const CalibrationStore& cal = ctx.cal;
    auto* raster = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    const uint64_t count = Area(uint64_t{r.W} + r.D, r.H);
    if (!ctx.xcal.empty()) TrmStoreDarkSamples(ctx.xcal, raster, r.W, r.D, r.H);
    if (ctx.options.imageOffset != 0)
        AddImageOffset(raster, static_cast<uint32_t>(count), static_cast<int>(SampleBits(r.p)),
                       ctx.options.imageOffset);

    const bool current = fs.bNoiseAuto != 0 && cal.m_nCalRoiWidth >= r.D && cal.m_nCalRoiWidth - r.D == r.W;
    if (current) {
        const BufferSlot<uint16_t>& bkg = cal.m_apCurBkgBuf[0];
        const BufferSlot<uint16_t>& gain = cal.m_pCurGainBuf;
        if (bkg.Count() < count) return;
        const bool apsc = fs.bNoiseApsc != 0 && gain.Count() >= count;
        TrmCurrentCalibration(raster, r.W, r.D, r.H, bkg.Data(), apsc ? gain.Data() : nullptr,
                              {.view = ctx.cam, .procLevel = ctx.options.procLevel, .dcsOffset = ctx.options.dcsOffset},
                              {.dcMode = ctx.options.dcMode,
                               .dcsOffset = static_cast<int32_t>(ctx.options.dcsOffset),
                               .bkgGain = ctx.options.bkgGain});
        return;
    }
    if (fs.bNoiseRed == 0 || cal.m_apMultiPscBuf[0].Empty()) return;
    // The planes are as wide as the camera's largest region with its dark
    // samples; the flash file keeps the sensor's native frames.
    uint64_t width = args.file->nMaxWidth;
    uint64_t x0 = fs.nRoiX, y0 = fs.nRoiY;
    if (r.p.flashPlayer) {
        width = NativeSensorWidth({.view = ctx.cam, .procLevel = ctx.options.procLevel});
        if (const std::optional<RoiOrigin> origin = NativeRoiOrigin(ctx.cam, ctx.cam.file.Settings)) {
            x0 = origin->x;
            y0 = origin->y;
        }
    }
    const uint64_t pitch = width + r.D;
    if (pitch > UINT32_MAX) return;
    const TrmPlanes planes =
        ChooseTrmPlanes(cal, fs.nGain, pitch * y0 + x0, static_cast<uint32_t>(pitch), r.W, r.D, r.H);
    if (!planes.present) return;
    calcorr::PolynomialGain({raster, count}, planes.planes, planes.walk, kTrmPolynomialKeepAbove, (1u << kTenBits) - 1);
}

// Each row keeps its W image samples.
void DropDarkColumns(uint16_t* raster, uint32_t W, uint32_t D, uint32_t H) {
    for (size_t row = 0; row < H; ++row)
        std::memmove(raster + row * W, raster + row * (size_t{W} + D) + D, size_t{W} * sizeof(uint16_t));
}

void ShiftSamples(uint16_t* samples, uint64_t count, uint32_t left) {
    if (left == 0) return;
    for (uint64_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(samples[i] << left);
}

// The output suits the sensor: grey output up to 16 bits of a grey sensor, or
// colour output above 16 bits of a colour sensor.
bool SuitsSensor(const ReadOutContext& ctx, uint32_t depth) {
    const bool colour = ctx.cam.id.color != 0;
    return colour ? depth > kGreyDepthLimit : depth <= kGreyDepthLimit;
}

int32_t DemosaicOf(const Read& r) {
    return r.calibrationMode && r.fs.nCiMode != kCiModeDefault ? static_cast<int32_t>(r.fs.nCiMode) : DEMOSAIC_H;
}

void ColourAdjust(ReadOutHost& host, const _CAMERA_SETTINGS& fs, uint8_t* image, uint32_t w, uint32_t h, uint32_t d) {
    uint32_t wb[9];
    host.WhiteBalance(wb);
    GBCHS(image, static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(d), wb,
          static_cast<int32_t>(GammaWordOf(fs)), static_cast<int32_t>(GammaLevelWordOf(fs)),
          static_cast<int32_t>(fs.nBrightness), static_cast<int32_t>(fs.nContrast), static_cast<int32_t>(fs.nHue),
          static_cast<int32_t>(fs.nSaturation), 0);
    if (fs.nLut != 0) host.ApplyLookupTableRaw(image, static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
}

// The undecoded form of the flash-file player: the leading block, then the
// samples with their dark columns, packed at the frame's depth.
void OutputPackedRaw(const ReadOutContext& ctx, const Read& r, uint8_t* out) {
    const TrmPlan& p = r.p;
    std::memcpy(out, ctx.work[1].data(), p.leadingBytes);
    out += p.leadingBytes;
    auto* samples = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    const uint64_t count = Area(uint64_t{r.W} + r.D, r.H);
    const uint32_t B = SampleBits(p), depth = r.fs.nPixDepth;
    if (depth <= kByteBits) {
        for (uint64_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(samples[i] >> (B - kByteBits));
    } else if (depth <= kTenBits) {
        Pack10BitData(out, samples, static_cast<int32_t>(count));
    } else {
        ShiftSamples(samples, count, kBuildBits - B);
        Pack12BitData(out, samples, static_cast<int32_t>(count));
    }
}

// A camera's raw frame: 12-bit samples converted, cropped and binned in one
// pass, then filtered when the output suits the sensor, into `out` (the
// caller's buffer, or work buffer 0 for a 32-bit output).
void OutputCameraRaw(const ReadOutContext& ctx, const Read& r, uint32_t bayer, uint8_t* out) {
    const _CAMERA_SETTINGS& fs = r.fs;
    HIMG image = ctx.host->ImageHandle();
    auto* samples = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    uint8_t* work1 = ctx.work[1].data();
    uint8_t* work2 = ctx.work[2].data();
    ShiftSamples(samples, Area(r.W, r.H), kBuildBits - SampleBits(r.p));
    const auto roiW = static_cast<int32_t>(fs.nRoiWidth), roiH = static_cast<int32_t>(fs.nRoiHeight);
    const auto d = static_cast<int32_t>(r.d);
    ImgConvert16(image, static_cast<int32_t>(r.o.format), DemosaicOf(r), static_cast<int32_t>(bayer),
                 static_cast<int32_t>(fs.nBinning), d, static_cast<int32_t>(fs.nPixGain), static_cast<int32_t>(r.W),
                 static_cast<int32_t>(r.H), 0, 0, roiW, roiH, samples, work1, static_cast<int32_t>(kBuildBits), 0);
    const uint64_t bytes = Area(r.outW, r.outH) * r.px;
    const bool suits = SuitsSensor(ctx, r.d);
    if (fs.nGaussFlt != 0 && suits) {
        std::memcpy(work2, work1, bytes);
        ImgGaussian(image, work2, work1, roiW, roiH, d, static_cast<int32_t>(fs.nGaussFlt));
    }
    if (!suits && !r.calibrationMode) {
        std::memcpy(out, work1, bytes);
        return;
    }
    if (fs.nSharpen != 0)
        ImgSharpen(image, roiW, roiH, d, work1, out, static_cast<int32_t>(fs.nSharpen),
                   static_cast<int32_t>(fs.nSharpenThr));
    else
        std::memcpy(out, work1, bytes);
    ColourAdjust(*ctx.host, fs, out, r.outW, r.outH, r.d);
}

// Widens each row of W + D samples by four samples on either side (copies of
// its first and last four) from `from` into `to`, with four rows above and
// below (copies of the first and last four) when `tall`.
void WidenRows(const uint16_t* from, uint16_t* to, uint32_t rowSamples, uint32_t rows, bool tall) {
    const size_t wide = size_t{rowSamples} + 2 * kMarginSamples;
    const uint32_t above = tall ? kMarginRows : 0;
    const uint32_t total = rows + 2 * above;
    for (uint32_t rr = 0; rr < total; ++rr) {
        // The rows above repeat the first four, those below the last four.
        uint32_t source = rr - above;
        if (rr < above) source = rr;
        if (rr >= above + rows) source = rows - kMarginRows + (rr - above - rows);
        const uint16_t* in = from + size_t{std::min(source, rows - 1)} * rowSamples;
        uint16_t* out = to + rr * wide;
        std::copy(in, in + kMarginSamples, out);
        std::copy(in, in + rowSamples, out + kMarginSamples);
        std::copy(in + rowSamples - kMarginSamples, in + rowSamples, out + kMarginSamples + rowSamples);
    }
}

// A player's raw frame, built at the size the camera sends and brought to the
// region as the camera's resizer would have, then binned.
void OutputPlayerRaw(const ReadOutContext& ctx, const Read& r, uint32_t bayer, uint8_t* out) {
    const TrmPlan& p = r.p;
    const _CAMERA_SETTINGS& fs = r.fs;
    HIMG image = ctx.host->ImageHandle();
    uint8_t* work0 = ctx.work[0].data();
    uint8_t* work1 = ctx.work[1].data();
    uint8_t* work2 = ctx.work[2].data();
    auto* samples = reinterpret_cast<uint16_t*>(work0);

    uint32_t rowW = r.W, rows = r.H;
    if (r.widened) {
        WidenRows(samples, reinterpret_cast<uint16_t*>(work1), r.W + r.D, r.H, r.tall);
        rowW = r.W + r.D + 2 * kMarginSamples;
        rows = r.H + (r.tall ? 2 * kMarginRows : 0);
        std::memcpy(work0, work1, Area(rowW, rows) * sizeof(uint16_t));
    }
    // The build takes 12-bit samples: narrower ones (a camera's 10-bit frames,
    // and the TRMH firmware's as recorded) are brought to 12 bits first.
    ShiftSamples(samples, Area(rowW, rows), kBuildBits - SampleBits(p));

    const auto d = static_cast<int32_t>(r.d);
    ImgBuild(image, 0, static_cast<int32_t>(rowW), static_cast<int32_t>(rows), static_cast<int32_t>(kBuildBits), work0,
             work1, work2, ctx.cam.id.color != 0 ? 1 : 0, static_cast<int32_t>(bayer), DemosaicOf(r),
             static_cast<int32_t>(fs.nPixGain), 0, d, 0, static_cast<int32_t>(fs.nGaussFlt),
             static_cast<int32_t>(fs.nSharpen), static_cast<int32_t>(fs.nSharpenThr), nullptr, nullptr);
    if (SuitsSensor(ctx, r.d)) ColourAdjust(*ctx.host, fs, work2, rowW, rows, r.d);

    // The region, cut out of the built image or of its resized form, its rows
    // first; then binned and turned as every built frame.
    const PlayerGeometry pg = PlayerGeometryOf(ctx, r);
    if (pg.g.resize)
        ResizeMosaic(image, ctx.cam.id.color != 0 && r.d < kColourByteDepth ? 1 : 0, static_cast<int32_t>(rowW),
                     static_cast<int32_t>(rows), static_cast<int32_t>(pg.sourceW), static_cast<int32_t>(pg.sourceRows),
                     d, static_cast<int32_t>(bayer), work2, work1);
    uint8_t* built = ctx.work[pg.built.buffer].data();
    const size_t rowBytes = size_t{pg.sourceW} * LibraryPixelBytes(r.d);
    if (pg.g.rowOffset != 0) std::memmove(built, built + pg.g.rowOffset * rowBytes, size_t{pg.built.R} * rowBytes);
    FinishBuiltFrame(ctx, pg.built, {.rotation = r.fs.nRotAngle, .flip = r.fs.nFlip}, out);
}

}  // namespace

QV_ERROR CameraReadDataTRM(const ReadOutContext& ctx, const ReadOutArgs& args) {
    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();

    const Read r = PlanRead(ctx, args);
    const TrmPlan& p = r.p;
    if (const QV_ERROR checked = CheckRead(ctx, r); checked != QV_ERR_NONE) return checked;

    uint8_t* transfer = ctx.work[1].data();
    const uint32_t start = OS_GetTickCount();
    uint32_t bytesRead = 0;
    const int32_t rc = ctx.port->ReadImage(static_cast<uint64_t>(args.address), p.thirdWord, transfer, p.requestBytes,
                                           p.portMode, static_cast<uint32_t>(args.timeoutMs), &bytesRead);
    if (rc != 0) return PortReadFailure(rc);
    // What the port did not deliver, and what the unpacking reads past the
    // request, is no part of the frame.
    const uint32_t delivered = bytesRead != 0 ? std::min(bytesRead, p.requestBytes) : p.requestBytes;
    const uint64_t unpackedFrom = p.leadingBytes + UnpackingOf(p).reads;
    const uint64_t clearTo = std::min<uint64_t>(std::max<uint64_t>(p.requestBytes, unpackedFrom), ctx.work[1].size());
    if (clearTo > delivered) std::memset(transfer + delivered, 0, clearTo - delivered);
    if (p.undecoded) AddUndecodedRead(ctx.stats, start, p.transferBytes);

    KeepHeader(ctx, p, r.fs, transfer);
    if (p.headerOnly) return QV_ERR_NONE;
    auto* out = static_cast<uint8_t*>(args.buffer);
    if (r.route == Route::Undecoded) {
        std::memcpy(out, transfer, p.transferBytes);
        return QV_ERR_NONE;
    }
    if (r.route == Route::Compressed) return DeliverCompressed(ctx, r, transfer, bytesRead, out);

    Unpack(ctx, r);
    if (r.route == Route::Processed) {
        FinishProcessed(ctx, args, r);
        return QV_ERR_NONE;
    }
    // The raster holds every sample of its rows, whatever the transfer held.
    const uint64_t unpacked = UnpackingOf(p).count;
    const uint64_t rasterSamples = Area(uint64_t{r.W} + r.D, r.H);
    auto* raster = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    if (rasterSamples > unpacked) std::fill(raster + unpacked, raster + rasterSamples, 0);

    const uint32_t bayer = BayerOf(args);
    CorrectRaw(ctx, args, r);
    const bool keepDark = r.route == Route::PackedRaw || r.widened;
    if (!keepDark) DropDarkColumns(raster, r.W, r.D, r.H);
    if (ctx.options.dotCorrection != 0) {
        const uint32_t width = keepDark ? r.W + r.D : r.W;
        CorrectImageDots(ctx.work[0].data(), ctx.work[2].data(), static_cast<int32_t>(width), static_cast<int32_t>(r.H),
                         ctx.cam.id.color != 0 ? 1 : 0, static_cast<int32_t>(kTenBits));
    }
    switch (r.route) {
    case Route::PackedRaw: OutputPackedRaw(ctx, r, out); break;
    case Route::CameraRaw: {
        uint8_t* image = r.o.xrgb ? ctx.work[0].data() : out;
        OutputCameraRaw(ctx, r, bayer, image);
        Orient(ctx, r, image);
        if (image != out) DeliverImage(r.o, image, out, Area(r.outW, r.outH));
        break;
    }
    default: OutputPlayerRaw(ctx, r, bayer, out); break;
    }
    return QV_ERR_NONE;
}
