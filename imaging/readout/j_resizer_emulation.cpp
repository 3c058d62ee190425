// The players' emulation of the camera's resizer: a frame recorded at sensor
// size is built whole, brought to the size and margins the camera's resizer
// would have sent, cut to the frame's region by its line's extraction, and
// binned last. The build runs unbinned: the binning and region of the frame's
// copy are changed for it and restored, the caller's record is only read.
//
// Legend: W x H the built (sensor) geometry, B the samples' bits, w x h the
// region unbinned, tw x th the resize's target, dx, dy the resizer's extra
// columns and rows, ox, oy the region's offset in them, k the dark columns an
// extraction skips, d the output's bits per pixel, px the largest bytes a
// pixel takes in any step, sb bytes per sample, c the mosaic flag of the resize.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "camera/models/j_host_rules.h"
#include "camera/roi_ratio.h"
#include "camera/settings_read_rules.h"
#include "imaging/pixels/mosaic_resize.h"
#include "imaging/readout/j_output_stage.h"
#include "imaging/readout/pipeline_extract.h"

namespace {

constexpr uint32_t kByteBits = 8, kBuildBits = 12;
constexpr uint32_t kColourChannels = 3;
constexpr uint32_t kColourBytesDepth = 24;  // from here the output is demosaiced
constexpr uint32_t kHdRoiResizing = 2;      // HD ROI indices from here go through the resizer
// Memory configurations whose frames hold the region without resizing.
constexpr uint32_t kDirectMemConfigFirst = 2, kDirectMemConfigLast = 4, kDirectMemConfigBelow = 5;
// The extra rows some resizers send, and the first row of the region in them.
constexpr uint32_t kFourRows = 4, kTwoRows = 2, kEightRows = 8;
// The J4's 1016-column region is resized 1024 wide.
constexpr uint32_t kJ4NarrowWidth = 1016, kJ4SensorWidth = 1024;
constexpr int32_t kNoZoom = 100;
// The J4 layouts' rows: 32 columns beside the region, 32 more while the dark
// columns are in; a 1016-wide region in rows of 1024, 8 more in the enlarged
// layout.
constexpr uint64_t kJ4LayoutMargin = 32, kJ4NarrowExtra = 8;

enum class Extract : uint8_t { Copy, Generic, J3S, J4, J4FirstRow, J4Super };

struct Steps {
    bool resize = false;
    uint32_t tw = 0, th = 0;  // target of the resize, in work buffer 1
    bool fromBuilt = false;   // the extraction reads the built image (work buffer 2)
    Extract extract = Extract::Copy;
    uint32_t extra = 0, x0 = 0, y0 = 0;  // the generic extraction's window; y0 rows skipped for a copy
};

const JHostRules& RulesOf(const ReadOutContext& ctx) { return JHostRulesOf(ctx.cam.traits.jHost); }

Steps ResizeThen(uint32_t tw, uint32_t th, Extract e, uint32_t extra, uint32_t x0, uint32_t y0) {
    return {.resize = true, .tw = tw, .th = th, .extract = e, .extra = extra, .x0 = x0, .y0 = y0};
}

// Dark columns the generic extraction skips: none once they are removed, and
// never more than the resizer's margin dx beside the region, so that the
// region's rows stay within the resized rows.
uint32_t Skipped(const _CAMERA_SETTINGS& fs, const ratio::Family& family, uint32_t dx) {
    return fs.bNoiseDkCol != 0 ? 0 : std::min(family.darkColumns, dx);
}

Steps StepsOf(const ReadOutContext& ctx, const JTransferPlan& plan, const JHostFrame& frame, uint32_t w, uint32_t h) {
    const _CAMERA_SETTINGS& fs = frame.frame;
    const uint32_t dx = plan.dx, dy = plan.dy, mc = ctx.cam.id.memConfig;
    switch (RulesOf(ctx).resizer) {
    case JResizerSteps::Direct: return ResizeThen(w, h, Extract::Copy, 0, 0, 0);
    case JResizerSteps::J3S: return ResizeThen(dx + w, dy + h, Extract::J3S, dx, 0, dy);
    case JResizerSteps::MemConfig2to4:
    case JResizerSteps::MemConfigBelow5: {
        const bool direct = RulesOf(ctx).resizer == JResizerSteps::MemConfig2to4
                                ? mc >= kDirectMemConfigFirst && mc <= kDirectMemConfigLast
                                : mc < kDirectMemConfigBelow;
        if (direct) return {.fromBuilt = true, .extract = Extract::Generic, .extra = dx, .x0 = plan.ox, .y0 = plan.oy};
        return ResizeThen(dx + w, dy + h, Extract::Generic, dx, plan.ox, plan.oy);
    }
    case JResizerSteps::J10: return ResizeThen(dx + w, dy + h, Extract::Generic, dx, Skipped(fs, ratio::kJ10, dx), dy);
    case JResizerSteps::J10Fixed: {
        // Rows of the built image are the sensor's: the region's width and
        // what lies beside it.
        const uint32_t extra = frame.W > w ? frame.W - w : 0;
        return {.fromBuilt = true,
                .extract = Extract::Generic,
                .extra = extra,
                .x0 = Skipped(fs, ratio::kJ10, extra),
                .y0 = frame.darkRows};
    }
    case JResizerSteps::Z7:
        return ResizeThen(dx + w, dy + h + kFourRows, Extract::Generic, dx, Skipped(fs, ratio::kZ7, dx), kTwoRows);
    case JResizerSteps::TR7:
        return ResizeThen(dx + w, dy + h + kFourRows, Extract::Generic, dx, Skipped(fs, ratio::kTR7, dx), kTwoRows);
    case JResizerSteps::Z9: return ResizeThen(dx + w, dy + h, Extract::Generic, dx, Skipped(fs, ratio::kZ9, dx), 0);
    case JResizerSteps::Z5:
        return ResizeThen(dx + w, dy + h + kFourRows, Extract::Generic, dx, Skipped(fs, ratio::kZ5, dx), kFourRows);
    case JResizerSteps::P5: return ResizeThen(w, h + kEightRows, Extract::Copy, 0, 0, kFourRows);
    case JResizerSteps::J4:
        // The J4 layout starts 8 dark rows down; a sensor without dark rows
        // sends none, and its region starts at the first row.
        if (ctx.cam.file.bSuper1024 == 0)
            return {.fromBuilt = true, .extract = frame.darkRows != 0 ? Extract::J4 : Extract::J4FirstRow};
        return ResizeThen((w == kJ4NarrowWidth ? kJ4SensorWidth : w) + dx,
                          h + dy + (ctx.cam.file.Settings.bPlus != 0 ? kFourRows : 0), Extract::J4Super, dx, 0, dy);
    }
    return ResizeThen(w, h, Extract::Copy, 0, 0, 0);
}

bool MosaicResize(const JHostFrame& frame, uint32_t d) { return frame.colour && d < kColourBytesDepth; }

// The bytes the extraction reads of its source: rows from y0 of w + extra
// pixels, the region's last pixel at most x0 into its row. A window past its
// rows' end reads into the next row, which is the image's own, so only the
// last byte read matters. The layouts place their window themselves: the J3S
// one never below y0 nor further in than the margin or its dark columns, the
// J4 one 8 rows down (or 0) and 34 columns in, in rows of its own.
uint64_t ExtractionReads(const Steps& s, uint32_t w, uint32_t h, uint64_t px, bool darkColumnsRemoved) {
    const uint64_t rowPixels = uint64_t{w} + s.extra, rows = uint64_t{s.y0} + h;
    switch (s.extract) {
    case Extract::Copy: return rows * w * px;
    case Extract::Generic: return (rows * rowPixels + s.x0) * px;
    case Extract::J3S: return (rows * rowPixels + std::max<uint64_t>(s.extra, ratio::kJ3S.darkColumns)) * px;
    case Extract::J4:
    case Extract::J4FirstRow: {
        uint64_t stride = w == kJ4NarrowWidth ? kJ4SensorWidth : uint64_t{w} + kJ4LayoutMargin;
        if (!darkColumnsRemoved) stride += kJ4LayoutMargin;
        return ((s.extract == Extract::J4 ? kEightRows : 0) + uint64_t{h}) * stride * px;
    }
    case Extract::J4Super: return rows * (rowPixels + kJ4NarrowExtra) * px;
    }
    return 0;
}

}  // namespace

bool EmulatesResizer(const ReadOutContext& ctx, const JTransferPlan& plan) {
    if (!plan.Player() || ctx.cam.OwnCalibration()) return false;
    const bool hdRoi = ctx.cam.file.Settings.nHdRoi >= kHdRoiResizing;
    const bool newGen = ctx.cam.id.newGen != 0;
    switch (RulesOf(ctx).emulation) {
    case JEmulation::Never: return false;
    case JEmulation::Always: return true;
    case JEmulation::HdRoi2: return hdRoi;
    case JEmulation::NewGeneration: return newGen;
    case JEmulation::NewGenerationHdRoi2: return newGen && hdRoi;
    }
    return false;
}

JEmulationNeeds ResizerEmulationNeeds(const ReadOutContext& ctx, const JTransferPlan& plan, const JHostFrame& frame,
                                      const JOutput& o) {
    const _CAMERA_SETTINGS& fs = frame.frame;
    const uint32_t b = fs.nBinning + 1;
    const uint64_t w = uint64_t{o.w} * b, h = uint64_t{o.h} * b;
    if (w > UINT32_MAX || h > UINT32_MAX) return {};
    const Steps s = StepsOf(ctx, plan, frame, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    const uint64_t px = JLargestPixelBytes(o.d, o.pixels.format);
    // The frame as the build takes it: a plus frame completed to full height.
    const uint64_t built = uint64_t{frame.W} * frame.H * (o.plus ? 2 : 1);
    // Samples widened to the build's 12 bits on the flash-file player.
    if (built * 2 > ctx.work[0].size()) return {};
    JEmulationNeeds n;
    n.work2 = built * px;
    n.work1 = built * std::max<uint64_t>(px, JSampleBytes(std::max(frame.B, kBuildBits)));
    const uint64_t region = w * h * px;
    if (s.resize) {
        const uint64_t target = uint64_t{s.tw} * s.th;
        n.work1 = std::max(n.work1, target * px);
        if (MosaicResize(frame, o.d)) {
            n.work1 = std::max(n.work1, built * kColourChannels * 2);
            n.work2 = std::max(n.work2, target * kColourChannels * 2);
        }
    }
    const uint64_t reads =
        ExtractionReads(s, static_cast<uint32_t>(w), static_cast<uint32_t>(h), px, fs.bNoiseDkCol != 0);
    uint64_t& source = s.fromBuilt ? n.work2 : n.work1;
    source = std::max(source, reads);
    if (s.extract != Extract::Copy) {
        uint64_t& target = s.fromBuilt ? n.work1 : n.work2;
        target = std::max(target, region);
    }
    return n;
}

void EmulateResizer(const ReadOutContext& ctx, const JTransferPlan& plan, JHostFrame& frame, const JOutput& o,
                    uint8_t* out) {
    _CAMERA_SETTINGS& fs = frame.frame;
    HIMG image = ctx.host->ImageHandle();
    uint8_t* const work0 = ctx.work[0].data();
    uint8_t* const work1 = ctx.work[1].data();
    uint8_t* const work2 = ctx.work[2].data();

    // Built unbinned: the region at sensor pixels.
    const uint32_t binning = fs.nBinning, roiWidth = fs.nRoiWidth, roiHeight = fs.nRoiHeight;
    fs.nBinning = 0;
    fs.nRoiWidth = roiWidth * (binning + 1);
    fs.nRoiHeight = roiHeight * (binning + 1);
    const uint32_t w = fs.nRoiWidth, h = fs.nRoiHeight;

    const size_t n = size_t{frame.W} * frame.H;
    if (plan.flashPlayer && frame.B < kBuildBits) {
        const uint32_t shift = kBuildBits - frame.B;
        auto* samples = reinterpret_cast<uint16_t*>(work0);
        if (frame.B <= kByteBits) {
            // Bytes widened in place from the end, so none is overwritten before it is read.
            for (size_t i = n; i-- > 0;) samples[i] = static_cast<uint16_t>(uint32_t{work0[i]} << shift);
        } else {
            for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint16_t>(samples[i] << shift);
        }
        frame.B = kBuildBits;
    }

    const auto W = static_cast<int32_t>(frame.W), H = static_cast<int32_t>(frame.H), d = static_cast<int32_t>(o.d);
    const auto bayer = static_cast<int32_t>(frame.bayer);
    ImgBuild(image, 0, W, H, static_cast<int32_t>(frame.B), work0, work1, work2, frame.colour ? 1 : 0, bayer,
             o.demosaic, o.pixelGain, static_cast<int32_t>(fs.nBinning), d, 0, static_cast<int32_t>(fs.nGaussFlt),
             static_cast<int32_t>(fs.nSharpen), static_cast<int32_t>(fs.nSharpenThr), nullptr, nullptr);
    if (o.matching) {
        GBCHS(work2, W, H, d, frame.wb, static_cast<int32_t>(GammaWordOf(fs)),
              static_cast<int32_t>(GammaLevelWordOf(fs)), static_cast<int32_t>(fs.nBrightness),
              static_cast<int32_t>(fs.nContrast), static_cast<int32_t>(fs.nHue), static_cast<int32_t>(fs.nSaturation),
              0);
        if (fs.nLut != 0) ctx.host->ApplyLookupTableRaw(work2, W, H, d);
    }

    const Steps s = StepsOf(ctx, plan, frame, w, h);
    if (s.resize)
        ResizeMosaic(image, MosaicResize(frame, o.d) ? 1 : 0, W, H, static_cast<int32_t>(s.tw),
                     static_cast<int32_t>(s.th), d, bayer, work2, work1);
    const uint8_t* source = s.fromBuilt ? work2 : work1;
    uint8_t* region = s.fromBuilt ? work1 : work2;
    const auto format = static_cast<int32_t>(o.pixels.format);
    const auto iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
    const int32_t darkColumnsRemoved = fs.bNoiseDkCol != 0 ? 1 : 0;
    const size_t bytes = size_t{w} * h * o.p;
    switch (s.extract) {
    case Extract::Copy: region = const_cast<uint8_t*>(source) + size_t{s.y0} * w * o.p; break;
    case Extract::Generic:
        ExtractPipelineImageGeneric(source, region, iw, ih, format, static_cast<int32_t>(s.extra),
                                    static_cast<int32_t>(s.x0), static_cast<int32_t>(s.y0));
        break;
    case Extract::J3S:
        ExtractPipelineImageJ3S(source, region, static_cast<int32_t>(fs.nRoiX), iw, ih, format,
                                static_cast<int32_t>(s.extra), static_cast<int32_t>(s.y0), darkColumnsRemoved,
                                static_cast<int32_t>(ratio::kJ3S.darkColumns));
        break;
    case Extract::J4: ExtractPipelineImageJ4(source, region, iw, ih, format, darkColumnsRemoved); break;
    case Extract::J4FirstRow: ExtractPipelineImageJ4Rows(source, region, iw, ih, format, darkColumnsRemoved, 0); break;
    case Extract::J4Super:
        ExtractPipelineImageJ4Super(source, region, static_cast<int32_t>(fs.nRoiX), iw, ih, format, kNoZoom,
                                    static_cast<int32_t>(s.extra), static_cast<int32_t>(s.y0), darkColumnsRemoved);
        break;
    }

    // The region binned into the caller's buffer, or copied as it is.
    if (binning != 0)
        ImgBinning(image, iw, ih, d, region, out, static_cast<int32_t>(binning));
    else
        std::memcpy(out, region, bytes);
    fs.nBinning = binning;
    fs.nRoiWidth = roiWidth;
    fs.nRoiHeight = roiHeight;
}
