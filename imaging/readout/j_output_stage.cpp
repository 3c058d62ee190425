// The output stage of the J-family host pipeline: plus completion, packed raw
// output, the J6's calibration frame, the standard conversion with its
// filters, and the orientation. Every byte the stage writes is counted before
// the first write: the caller's buffer against the image its settings ask for,
// the work buffers against every copy the steps make.
//
// Legend: W x H the working geometry, N the samples in work buffer 0, B their
// bits, w x h the output image, p its bytes per pixel, d its bits per pixel,
// k the dark samples a row kept for the X-calibration, sb bytes per sample,
// px the largest bytes per pixel any step writes for the output.
#include "imaging/readout/j_output_stage.h"

#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "camera/models/j_host_rules.h"
#include "camera/settings_read_rules.h"
#include "imagelib/image_bytes.h"
#include "imagelib/packed_samples.h"
#include "imaging/readout/j_orientation.h"
#include "imaging/readout/j_stages.h"
#include "imaging/xdr/plus_rebuild.h"

namespace {

constexpr uint32_t kByteBits = 8, kPackedTenBits = 10, kPackedTwelveBits = 12;
constexpr uint32_t kGreyMaxDepth = 16;  // deeper outputs are colour
constexpr uint32_t kColourBytesDepth = 24, kXrgbDepth = 32;
constexpr uint32_t kWideColourBytes = 6, kXrgbBytes = 4, kColourBytes = 3, kWordBytes = 2;
constexpr uint32_t kXcalPitch = 32;  // X-calibration samples a row, used or not
constexpr uint32_t kNoZoom = 100;
// Exposure modes whose frames the image library converts with the pixel gain.
constexpr uint32_t kLastGainedExpMode = kExpModeDouble;
// Depths whose pixel gain the raw player keeps for frames in sensor geometry.
constexpr uint32_t kNineBitGrey = 9, kNineBitColour = 27;
constexpr uint32_t kCiThresholdShift = 8;  // the demosaic threshold sits above the mode
constexpr uint32_t kCiModeEx = 1;

const JHostRules& RulesOf(const ReadOutContext& ctx) { return JHostRulesOf(ctx.cam.traits.jHost); }

bool IsJ6(const ReadOutContext& ctx) { return ctx.cam.traits.jHost == JHostRow::J6; }

// The frame's sensor-variant word above 1 on an old-generation camera of a
// line whose rows it widens: the output starts at the region's column.
bool WideRows(const ReadOutContext& ctx, const ReadOutArgs& args) {
    constexpr uint32_t kWideVariant = 1;
    return RulesOf(ctx).variantWideRows && ctx.cam.id.newGen == 0 && args.file != nullptr &&
           args.file->nSensorVariant > kWideVariant;
}

uint32_t Binned(uint32_t n, uint32_t binning) { return n * (binning + 1); }

int32_t PixelGainOf(const ReadOutContext& ctx, const JTransferPlan& plan, const _CAMERA_SETTINGS& fs) {
    if (fs.nExpMode > kLastGainedExpMode) return 0;
    if (plan.rawPlayer && ctx.cam.id.newGen != 0 && plan.native)
        return (fs.nPixDepth == kNineBitGrey || fs.nPixDepth == kNineBitColour) && fs.nPixGain != 0 ? 1 : 0;
    return static_cast<int32_t>(fs.nPixGain);
}

int32_t DemosaicOf(const ReadOutContext& ctx, const JTransferPlan& plan, const _CAMERA_SETTINGS& fs) {
    if (RulesOf(ctx).hDemosaic && ctx.cam.id.hwVersion >= kHDemosaicFirstHwVersion) {
        if (plan.native && fs.nCiMode != kCiModeEx) return static_cast<int32_t>(fs.nCiMode);
        return DEMOSAIC_H;
    }
    return static_cast<int32_t>((fs.nCiThr << kCiThresholdShift) + fs.nCiMode);
}

uint64_t PackedBytes(uint32_t d, uint64_t N) {
    if (d <= kByteBits) return N;
    if (d <= kPackedTenBits) return (N + 3) / 4 * 5;  // four samples in five bytes
    return (N + 1) / 2 * 3;                           // two samples in three bytes
}

QV_ERROR Refused(const JTransferPlan& plan) { return plan.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED; }

// Plus completion: the half image repeated, or the full height rebuilt; the
// X-calibration's dark samples repeated for the second half.
void CompletePlus(const ReadOutContext& ctx, const JTransferPlan& plan, JHostFrame& frame) {
    const uint64_t halfBytes = uint64_t{frame.N} * JSampleBytes(frame.B);
    frame.N *= 2;
    frame.H *= 2;
    if (ctx.options.plusDuplicate != 0) {
        std::memcpy(ctx.work[0].data() + halfBytes, ctx.work[0].data(), halfBytes);
    } else if (!plan.Player() || !plan.pipeline) {
        BuildPlusImage(ctx.host->ImageHandle(), ctx.work[0].data(), ctx.work[1].data(), ctx.work[2].data(), frame.W,
                       frame.H, frame.B, frame.colour, RulesOf(ctx).plusRebuildDrop);
    }
    if (ctx.xcal.empty()) return;
    const size_t k = std::min<size_t>(RulesOf(ctx).xcalPerRow, kXcalPitch);
    const size_t half = frame.H / 2;
    const size_t rows = ctx.xcal.size() / kXcalPitch;
    for (size_t r = 0; r < half && half + r < rows; ++r)
        std::copy_n(ctx.xcal.begin() + r * kXcalPitch, k, ctx.xcal.begin() + (half + r) * kXcalPitch);
}

void PackRaw(const ReadOutContext& ctx, const JHostFrame& frame, const JOutput& o, uint8_t* out) {
    const size_t n = frame.N;
    uint16_t* samples = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    if (frame.B <= kByteBits) {
        // Bytes already: as they are for bytes out, widened for the packers.
        const uint8_t* bytes = ctx.work[0].data();
        if (o.d <= kByteBits) {
            std::memcpy(out, bytes, n);
            return;
        }
        uint16_t* wide = reinterpret_cast<uint16_t*>(ctx.work[1].data());
        for (size_t i = 0; i < n; ++i) wide[i] = bytes[i];
        samples = wide;
    } else if (o.d <= kByteBits) {
        const uint32_t shift = frame.B - kByteBits;
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(samples[i] >> shift);
        return;
    }
    if (o.d <= kPackedTenBits) {
        Pack10BitData(out, samples, static_cast<int32_t>(n));
        return;
    }
    const uint32_t B = std::min(frame.B, kPackedTwelveBits);
    const uint32_t shift = kPackedTwelveBits - B;
    if (shift != 0)
        for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint16_t>(samples[i] << shift);
    Pack12BitData(out, samples, static_cast<int32_t>(n));
}

void Convert(HIMG image, const JHostFrame& frame, const JOutput& o, uint32_t W, uint32_t H, uint32_t start,
             const uint8_t* source, uint8_t* destination) {
    const _CAMERA_SETTINGS& fs = frame.frame;
    const auto format = static_cast<int32_t>(o.pixels.format);
    const auto binning = static_cast<int32_t>(fs.nBinning);
    const auto bits = static_cast<int32_t>(frame.B);
    if (frame.B <= kByteBits)
        ImgConvert8(image, format, o.demosaic, static_cast<int32_t>(frame.bayer), binning, static_cast<int32_t>(W),
                    static_cast<int32_t>(H), static_cast<int32_t>(start), 0, static_cast<int32_t>(o.w),
                    static_cast<int32_t>(o.h), source, destination, bits, 0);
    else
        ImgConvert16(image, format, o.demosaic, static_cast<int32_t>(frame.bayer), binning, static_cast<int32_t>(o.d),
                     o.pixelGain, static_cast<int32_t>(W), static_cast<int32_t>(H), static_cast<int32_t>(start), 0,
                     static_cast<int32_t>(o.w), static_cast<int32_t>(o.h), reinterpret_cast<const uint16_t*>(source),
                     destination, bits, 0);
}

// The work buffer a 32-bit output is finished in before it is delivered: one
// the kind's last steps no longer read (the standard and calibration frames
// convert from buffer 0 into 1 and smooth through 2; the emulation builds from
// buffer 0 into 2 and 1), and never buffer 1, through which the image is turned.
uint32_t StagingBuffer(JOutputKind kind) { return kind == JOutputKind::ResizerEmulation ? 0 : 2; }

}  // namespace

uint32_t JSampleBytes(uint32_t B) { return B > kByteBits ? 2 : 1; }

uint32_t JOutputPixelBytes(uint32_t d) {
    if (d <= kByteBits) return 1;
    if (d <= kGreyMaxDepth) return kWordBytes;
    if (d == kXrgbDepth) return kXrgbBytes;
    if (d <= kColourBytesDepth) return kColourBytes;
    return kWideColourBytes;
}

// The image library builds pixels deeper than grey and other than B, G, R
// bytes as three words, whatever the caller's format holds.
uint64_t JLargestPixelBytes(uint32_t d, uint32_t format) {
    return std::max<uint64_t>({JOutputPixelBytes(d), GetImageSizeBytes(format, 1), kWideColourBytes});
}

JOutput PlanJOutput(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan,
                    const JHostFrame& frame) {
    const _CAMERA_SETTINGS& fs = frame.frame;
    JOutput o;
    o.pixels = OutputPixelsOf(fs.nImgFormat, fs.nPixDepth);
    o.d = o.pixels.depth;
    o.p = JOutputPixelBytes(o.d);
    o.matching = frame.colour ? o.d > kGreyMaxDepth : o.d <= kGreyMaxDepth;
    o.plus = ctx.cam.file.Settings.bPlus != 0 && ctx.options.calBank2 == 0;
    o.pixelGain = PixelGainOf(ctx, plan, fs);
    o.demosaic = DemosaicOf(ctx, plan, fs);
    const uint32_t H = o.plus ? frame.H * 2 : frame.H;
    const uint64_t N = o.plus ? uint64_t{frame.N} * 2 : frame.N;
    o.sourceWidth = frame.W;

    if (plan.undecoded && plan.flashPlayer) {
        o.kind = JOutputKind::PackedRaw;
        o.bytes = PackedBytes(o.d, N);
        return o;
    }
    o.orient = ctx.options.bkgAcquiring == 0 && ctx.options.skipOrientation == 0;
    if (IsJ6(ctx) && ctx.options.calAcquiring != 0) {
        o.kind = JOutputKind::CalibrationFrame;
        o.w = frame.W;
        o.h = H;
        o.bytes = uint64_t{o.w} * o.h * std::max<uint64_t>(o.p, GetImageSizeBytes(fs.nImgFormat, 1));
        return o;
    }
    o.w = fs.nRoiWidth;
    o.h = fs.nRoiHeight;
    if (EmulatesResizer(ctx, plan)) {
        o.kind = JOutputKind::ResizerEmulation;
        o.bytes = uint64_t{o.w} * o.h * o.pixels.DeliveredBytes();
        return o;
    }
    o.kind = JOutputKind::Standard;
    if (ctx.options.calBank2 != 0) o.h /= 2;
    if (IsJ6(ctx))
        o.start = frame.W >= o.w ? (frame.W - o.w) / 2 : 0;
    else if (WideRows(ctx, args))
        o.start = fs.nRoiX;
    if (ctx.options.bkgAcquiring != 0 && ctx.options.procLevel != 0) {
        o.w += frame.darkCols;
        o.sourceWidth += frame.darkCols;
    }
    o.bytes = uint64_t{o.w} * o.h * o.pixels.DeliveredBytes();
    return o;
}

QV_ERROR CheckJOutput(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan,
                      const JHostFrame& frame, const JOutput& o) {
    const QV_ERROR refused = Refused(plan);
    if (ctx.host == nullptr || args.buffer == nullptr || args.file == nullptr) return refused;
    const _CAMERA_SETTINGS& fs = frame.frame;

    // The caller's buffer: an undecoded read is sized for the transfer; the
    // calibration procedures size theirs for the whole frame they ask for;
    // an application's holds its settings' image.
    if (o.kind == JOutputKind::PackedRaw) {
        if (o.bytes > plan.alignedBytes) return refused;
    } else if (ctx.options.calAcquiring == 0 && ctx.options.bkgAcquiring == 0 && o.bytes > CallerImageBytes(fs)) {
        if (fs.nImgZoom != kNoZoom) return QV_ERR_BUFFER_TOO_SMALL;
        return refused;
    }
    if (o.kind != JOutputKind::PackedRaw && (o.w == 0 || o.h == 0)) return refused;

    // The work buffers.
    const uint64_t sb = JSampleBytes(frame.B);
    const uint64_t H = o.plus ? uint64_t{frame.H} * 2 : frame.H;
    const uint64_t samples = o.plus ? uint64_t{frame.N} * 2 : frame.N;
    uint64_t need[kWorkBuffers] = {samples * sb, 0, 0};
    auto Need = [&](uint32_t i, uint64_t n) { need[i] = std::max(need[i], n); };
    if (o.plus && ctx.options.plusDuplicate == 0) {
        Need(0, frame.W * H * sb);
        Need(1, frame.W * H * sb);
        Need(2, frame.W * H * sb);
    }
    const uint64_t px = JLargestPixelBytes(o.d, o.pixels.format);
    const uint64_t image = uint64_t{o.w} * o.h * px;
    switch (o.kind) {
    case JOutputKind::PackedRaw:
        if (frame.B <= kByteBits && o.d > kByteBits) Need(1, samples * kWordBytes);
        break;
    case JOutputKind::CalibrationFrame: Need(0, frame.W * H * sb); break;
    case JOutputKind::ResizerEmulation: {
        const JEmulationNeeds e = ResizerEmulationNeeds(ctx, plan, frame, o);
        if (e.work1 == 0 && e.work2 == 0) return refused;
        Need(1, e.work1);
        Need(2, e.work2);
        break;
    }
    case JOutputKind::Standard:
        // The region within the frame, or the library would write nothing.
        if (uint64_t{Binned(o.start + o.w, fs.nBinning)} > o.sourceWidth || Binned(o.h, fs.nBinning) > H)
            return refused;
        Need(0, uint64_t{o.sourceWidth} * H * sb);
        Need(1, image);
        if (fs.nGaussFlt != 0 && o.matching) Need(2, image);
        break;
    }
    if (o.orient && o.kind != JOutputKind::PackedRaw) Need(1, image);
    if (o.pixels.xrgb && o.kind != JOutputKind::PackedRaw) Need(StagingBuffer(o.kind), image);
    for (uint32_t i = 0; i < kWorkBuffers; ++i)
        if (need[i] > ctx.work[i].size()) return refused;
    return QV_ERR_NONE;
}

QV_ERROR JOutputStage(const ReadOutContext& ctx, const ReadOutArgs& args, const JTransferPlan& plan,
                      JHostFrame& frame) {
    const JOutput o = PlanJOutput(ctx, args, plan, frame);
    const QV_ERROR checked = CheckJOutput(ctx, args, plan, frame, o);
    if (checked != QV_ERR_NONE) return checked;
    const _CAMERA_SETTINGS& fs = frame.frame;
    HIMG image = ctx.host->ImageHandle();
    auto* const caller = static_cast<uint8_t*>(args.buffer);

    if (o.plus) CompletePlus(ctx, plan, frame);
    if (o.kind == JOutputKind::PackedRaw) {
        PackRaw(ctx, frame, o, caller);
        return QV_ERR_NONE;
    }
    // Where the image is made: the caller's buffer, or the staging buffer from
    // which a 32-bit output is delivered.
    uint8_t* const out = o.pixels.xrgb ? ctx.work[StagingBuffer(o.kind)].data() : caller;

    switch (o.kind) {
    case JOutputKind::PackedRaw: break;
    case JOutputKind::CalibrationFrame:
        ImgConvert16(image, static_cast<int32_t>(o.pixels.format), o.demosaic, static_cast<int32_t>(frame.bayer),
                     static_cast<int32_t>(fs.nBinning), static_cast<int32_t>(o.d), o.pixelGain,
                     static_cast<int32_t>(frame.W), static_cast<int32_t>(frame.H), 0, 0, static_cast<int32_t>(o.w),
                     static_cast<int32_t>(o.h), reinterpret_cast<const uint16_t*>(ctx.work[0].data()), out,
                     static_cast<int32_t>(frame.B), 0);
        break;
    case JOutputKind::ResizerEmulation: EmulateResizer(ctx, plan, frame, o, out); break;
    case JOutputKind::Standard: {
        uint8_t* converted = ctx.work[1].data();
        Convert(image, frame, o, o.sourceWidth, frame.H, o.start, ctx.work[0].data(), converted);
        const uint64_t bytes = uint64_t{o.w} * o.h * o.p;
        const auto w = static_cast<int32_t>(o.w), h = static_cast<int32_t>(o.h), d = static_cast<int32_t>(o.d);
        if (fs.nGaussFlt != 0 && o.matching) {
            std::memcpy(ctx.work[2].data(), converted, bytes);
            ImgGaussian(image, ctx.work[2].data(), converted, w, h, d, static_cast<int32_t>(fs.nGaussFlt));
        }
        if (o.matching || plan.native) {
            if (fs.nSharpen == 0)
                std::memcpy(out, converted, bytes);
            else
                ImgSharpen(image, w, h, d, converted, out, static_cast<int32_t>(fs.nSharpen),
                           static_cast<int32_t>(fs.nSharpenThr));
            // The built width, which a background acquisition widens by the
            // dark columns: the region's width would shear the rows.
            GBCHS(out, w, h, d, frame.wb, static_cast<int32_t>(GammaWordOf(fs)),
                  static_cast<int32_t>(GammaLevelWordOf(fs)), static_cast<int32_t>(fs.nBrightness),
                  static_cast<int32_t>(fs.nContrast), static_cast<int32_t>(fs.nHue),
                  static_cast<int32_t>(fs.nSaturation), 0);
            if (fs.nLut != 0) ctx.host->ApplyLookupTableRaw(out, w, h, d);
        } else {
            std::memcpy(out, converted, bytes);
        }
        break;
    }
    }
    if (o.orient) JOrient(image, fs, ctx.cam.UnturnedSensor(), out, ctx.work[1].data(), o);
    if (out != caller) DeliverImage(o.pixels, out, caller, uint64_t{o.w} * o.h);
    return QV_ERR_NONE;
}
