// The read-out of the old-generation P-family cameras (the new generation is
// the J read-out's: the dispatch sends it there). One pass under the port
// lock: the transfer in whole packets, the frame header, the packets'
// payloads put together, the plain samples unpacked or the block stream
// decoded, the sensor's rows and columns repaired, the calibration, the gains
// and the plus completion, and the image built and finished in a work buffer
// and delivered into the caller's.
//
// Every size that comes from the frame's settings (on a player they come
// from a file) is checked against the work buffers and the caller's image
// before the port is asked for anything; a refused read touches nothing.
//
// Legend: p the transfer plan, fs the frame's settings, cur the camera's
// current settings; W x H the raster, rows its rows after the plus
// completion, Hout the rows delivered, w the delivered width; N, S, L as the
// transfer plan has them; O the pedestal of the rows' dark-level correction.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "camera/exposure_timing.h"
#include "imagelib/bayer_mosaic.h"
#include "imagelib/packed_samples.h"
#include "imaging/dark_columns/dark_column_image.h"
#include "imaging/decompress/p_block.h"
#include "imaging/filters/p_repairs.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/filters/shutter_line_repair.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_output_stage.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/p_calibration.h"
#include "imaging/readout/p_transfer.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "imaging/xdr/plus_rebuild.h"
#include "platform/os_clock.h"

namespace {

constexpr uint32_t kSampleBits = 10;
constexpr uint64_t kSampleBytes = sizeof(uint16_t);
constexpr uint32_t kBayerColour = 1;             // the block stream is always laid out as a Bayer raster
constexpr uint32_t kCiThresholdShift = 8;        // the interpolation threshold above the demosaic code
constexpr uint32_t kDoubledStepsFlag = 1u << 3;  // settings flags word: the read-out runs twice
constexpr int32_t kNoCalibration = -1;           // pairIndex

uint16_t* Samples(const ReadOutContext& ctx, uint32_t buffer) {
    return reinterpret_cast<uint16_t*>(ctx.work[buffer].data());
}

// The bytes each work buffer must hold for the read.
struct BufferNeeds {
    uint64_t bytes[kWorkBuffers] = {};
    void Need(uint32_t buffer, uint64_t n) { bytes[buffer] = std::max(bytes[buffer], n); }
};

// Everything the decoded read decides before the port is asked.
struct PRead {
    const ReadOutContext& ctx;
    const ReadOutArgs& args;
    const PTransferPlan& p;
    const PReadOutRules& rules;
    const _CAMERA_SETTINGS& fs;
    bool colour = false;
    bool match = false;  // the current-conditions calibration fits the frame
    bool calibrate = false;
    bool dkcol = false;      // the rows are levelled by their dark levels
    bool p4Columns = false;  // the P4 rows with their dark samples
    bool darkLead = false;   // other rows with dark samples: the image after them
    P4Layout layout{};
    bool plusRebuild = false;  // the half rows of plus mode are completed
    uint32_t rows = 0;         // raster rows after the plus completion
    uint32_t w = 0, Hout = 0;
    OutputPixels o{};       // the output's pixels
    uint64_t outBytes = 0;  // the finished image in the work buffer
    DarkLevelArrays levels{};

    QV_ERROR Refused() const { return p.player ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED; }
    QV_ERROR Plan();
    void Decode(uint32_t L) const;
    void Calibrate(uint32_t O, int32_t shutterLine, uint32_t bayer) const;
    void Finish(uint32_t bayer) const;
};

QV_ERROR PRead::Plan() {
    const uint32_t W = p.W, H = p.H;
    colour = ctx.cam.id.color != 0;
    dkcol = fs.bNoiseDkCol != 0;
    match = fs.bNoiseAuto != 0 && ctx.cal.m_nCalRoiWidth == W && ctx.cal.m_nCalRoiHeight == H;
    const bool corrected = match || fs.bNoiseRed != 0;
    calibrate = args.pairIndex != kNoCalibration && corrected;
    p4Columns = rules.repair == PRepair::P4Columns && ctx.cam.darkCols != 0;
    darkLead = rules.repair != PRepair::P4Columns && ctx.cam.darkCols != 0;
    layout = {.R = p.rawW,
              .W = W,
              .H = H,
              .plus = p.plus,
              .darkRows = ctx.cam.darkRows != 0,
              .darkColumns = dkcol,
              .deferred = corrected};
    plusRebuild = p.plus && ctx.options.calBank2 == 0;
    rows = plusRebuild ? 2 * H : H;
    // With the second bank the camera delivers half the rows; every stage
    // after the conversion works on those.
    w = fs.nRoiWidth;
    Hout = ctx.options.calBank2 != 0 ? fs.nRoiHeight / 2 : fs.nRoiHeight;
    o = OutputPixelsOf(fs.nImgFormat, fs.nPixDepth);
    outBytes = uint64_t{w} * Hout * o.bytes;

    if (ctx.host == nullptr || outBytes == 0) return Refused();
    if (uint64_t{w} * Hout * o.DeliveredBytes() > CallerImageBytes(fs)) return QV_ERR_BUFFER_TOO_SMALL;
    // The conversion reads the region from the raster: its columns from x0
    // and its binned rows.
    const uint64_t binned = uint64_t{fs.nBinning} + 1;
    const uint64_t x0 = p.fullWidth ? fs.nRoiX : 0;
    if (x0 + w * binned > W || Hout * binned > rows) return Refused();
    switch (rules.repair) {
    case PRepair::P5Rows:
        if (H < 3) return Refused();
        break;
    case PRepair::P4Columns:
        if (p4Columns && !P4LayoutFits(layout)) return Refused();
        break;
    case PRepair::None: break;
    }
    if (darkLead && ctx.cam.darkCols < kDarkSamplesBeforeImage) return Refused();

    BufferNeeds needs;
    const uint64_t raster = uint64_t{W} * H * kSampleBytes;
    const uint64_t full = uint64_t{W} * rows * kSampleBytes;
    needs.Need(0, p.S);
    needs.Need(1, uint64_t{p.N} * kSampleBytes);
    needs.Need(1, full);
    needs.Need(2, raster);  // the dot correction's and the noise filter's copy
    needs.Need(2, full);
    if (p4Columns) {
        needs.Need(1, P4SourceSamples(layout) * kSampleBytes);
        needs.Need(2, uint64_t{p.rawW} * H * kSampleBytes);
    }
    if (plusRebuild && ctx.options.plusDuplicate == 0) needs.Need(0, full);
    needs.Need(2, uint64_t{w} * Hout * JLargestPixelBytes(o.depth, o.format));
    needs.Need(1, outBytes);  // the finishing's copy
    for (uint32_t i = 0; i < kWorkBuffers; ++i)
        if (needs.bytes[i] > ctx.work[i].size()) return Refused();

    // The rows' dark levels: one entry per raster row, none before this read.
    if (dkcol) {
        levels = ctx.host->DarkLevelRows(H);
        if (levels.firstEven == nullptr || levels.firstOdd == nullptr || levels.secondEven == nullptr ||
            levels.secondOdd == nullptr)
            return QV_ERR_FAILED;
        for (int* level : {levels.firstEven, levels.firstOdd, levels.secondEven, levels.secondOdd})
            std::fill_n(level, H, 0);
    }
    return QV_ERR_NONE;
}

// The transfer's L bytes of frame data into the raster of work buffer 1.
void PRead::Decode(uint32_t L) const {
    const uint8_t* transfer = ctx.work[0].data();
    uint16_t* raster = Samples(ctx, 1);
    if (!p.compressed) {
        constexpr size_t kGroupBytes = packed::kGroup10.bytes;
        constexpr size_t kGroupOutBytes = packed::kGroup10.samples * kSampleBytes;
        packed::UnpackGroups10(transfer, std::min<size_t>(L / kGroupBytes, ctx.work[1].size() / kGroupOutBytes),
                               raster);
        return;
    }
    // What the stream leaves undescribed is no earlier frame's.
    const uint32_t outputBytes = static_cast<uint32_t>(uint64_t{p.N} * kSampleBytes);
    std::memset(raster, 0, outputBytes);
    DecompressFrame(raster, outputBytes, transfer, L, p.rawW, nullptr, kBayerColour, rules.lanes);
}

void PRead::Calibrate(uint32_t O, int32_t shutterLine, uint32_t bayer) const {
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    const uint32_t W = p.W, H = p.H;
    uint16_t* raster = Samples(ctx, 1);
    const bool doubled = (cur.nFlags1 & kDoubledStepsFlag) != 0;
    const uint32_t RO = PReadOutSteps(*args.file, H, rules.roHalfRows, doubled);
    const PeriodAndExposure timing = CameraGetRealPeriodAndExposure(ctx.cam);
    const PCalIndices indices = ChoosePCalIndices(rules.index, fs.nGain, args.pairIndex, timing.periodSteps,
                                                  timing.exposureSteps, RO, doubled, ctx.cam.id.newGen != 0, p.player);
    const PCalPlanes planes = ChoosePCalPlanes({.store = ctx.cal,
                                                .frame = *args.file,
                                                .plan = p,
                                                .indices = indices,
                                                .pairIndex = args.pairIndex,
                                                .match = match,
                                                .colour = colour,
                                                .pairedPlusRows = rules.plusDoubleStep});
    LastFrame& last = ctx.lastFrame;
    last.m_pActiveBkgBuf = planes.selBkg;
    last.m_pActiveGainBuf = planes.selGain;
    last.m_nActiveCalIndex = planes.zone;

    CorrectP({raster, size_t{W} * H}, W, planes, levels, O, dkcol, bayer, colour);

    const auto dots = [&] {
        CorrectImageDots(ctx.work[1].data(), ctx.work[2].data(), static_cast<int32_t>(W), static_cast<int32_t>(H),
                         colour ? 1 : 0, static_cast<int32_t>(kSampleBits));
    };
    if (rules.dotsAlways) {
        if (shutterLine != 0) RemoveP4ShutterLine(ctx.cam, raster, W, H, shutterLine);
        if (cur.nExpMode != kExpModeXdr) dots();
    } else if (planes.gainOn) {
        dots();
    }
}

void PRead::Finish(uint32_t bayer) const {
    const uint32_t W = p.W, H = p.H;
    uint16_t* raster = Samples(ctx, 1);
    if (rules.digitalGain) calcorr::ApplyGainFactor(raster, W, H, kSampleBits, calcorr::DigitalGainFactor(fs.nGain));
    const HIMG image = ctx.host->ImageHandle();
    if (plusRebuild) {
        if (ctx.options.plusDuplicate != 0)
            std::memcpy(raster + size_t{W} * H, raster, size_t{W} * H * kSampleBytes);
        else
            BuildPlusImage(image, ctx.work[1].data(), ctx.work[2].data(), ctx.work[0].data(), W, rows, kSampleBits,
                           colour, rules.plusDrop);
    }
    if (fs.nDynamicNr2 != 0) {
        std::memcpy(ctx.work[2].data(), raster, size_t{W} * rows * kSampleBytes);
        BayerDenoise(ctx.work[2].data(), ctx.work[1].data(), static_cast<int32_t>(W), static_cast<int32_t>(rows),
                     static_cast<int32_t>(fs.nDynamicNr2), static_cast<int32_t>(kSampleBits), colour ? 1 : 0);
    }
    const int32_t demosaic = static_cast<int32_t>((fs.nCiThr << kCiThresholdShift) + fs.nCiMode);
    const int32_t pixelGain = fs.nExpMode <= kExpModeDouble ? static_cast<int32_t>(fs.nPixGain) : 0;
    uint8_t* converted = ctx.work[2].data();
    ImgConvert16(image, static_cast<int32_t>(o.format), demosaic, static_cast<int32_t>(bayer),
                 static_cast<int32_t>(fs.nBinning), static_cast<int32_t>(o.depth), pixelGain, static_cast<int32_t>(W),
                 static_cast<int32_t>(rows), p.fullWidth ? static_cast<int32_t>(fs.nRoiX) : 0, 0,
                 static_cast<int32_t>(w), static_cast<int32_t>(Hout), raster, converted,
                 static_cast<int32_t>(kSampleBits), 0);
    uint32_t wb[9];
    ctx.host->WhiteBalance(wb);
    FinishImage(*ctx.host, fs, converted, w, Hout, o.depth, wb, ctx.work[1],
                {.noise = FinishNoise::Gaussian, .naturalOnly = true, .colourSensor = colour, .lut = FinishLut::Raw});
    DeliverImage(o, converted, static_cast<uint8_t*>(args.buffer), uint64_t{w} * Hout);
}

}  // namespace

QV_ERROR CameraReadDataP(const ReadOutContext& ctx, const ReadOutArgs& args) {
    // Any flag but the memory-block bit asks for the frame as transferred.
    const bool undecoded = (args.flags & ~kReadOutMemoryBlock) != 0;
    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    if (args.file == nullptr) return QV_ERR_FAILED;

    const PTransferPlan p = PlanPTransfer(ctx.cam, *args.file, args.address);
    PRead read{
        .ctx = ctx, .args = args, .p = p, .rules = PReadOutRulesOf(ctx.cam.traits.pReadOut), .fs = args.file->Settings};
    if (!p.Sound() || p.S > ctx.work[0].size()) return read.Refused();
    if (!undecoded)
        if (const QV_ERROR r = read.Plan(); r != QV_ERR_NONE) return r;

    uint8_t* transfer = ctx.work[0].data();
    const uint32_t start = OS_GetTickCount();
    uint32_t delivered = 0;
    // The raw-file player finds the frame by its index in the recording.
    const uint32_t third = p.player ? static_cast<uint32_t>(args.frameIndex) : 0;
    const QV_ERROR r =
        ReadTransfer(ctx.port, p.address, transfer, p.S, args.mode1 + args.mode2, args.timeoutMs, delivered, third);
    if (r != QV_ERR_NONE) return r;
    // A played record shorter than the transfer holds a compressed frame's
    // stream as the camera's address list sized it, the rest of the transfer
    // being none of the frame; a plain frame cannot be made of less than its
    // samples.
    if (p.player && delivered != 0 && delivered < p.S && !p.compressed && !undecoded) return read.Refused();
    if (undecoded) AddUndecodedRead(ctx.stats, start, p.S);
    KeepPFrameHeader(ctx.cam, transfer, ctx.lastFrame);
    if (undecoded) {
        std::memcpy(args.buffer, transfer, p.S);
        return QV_ERR_NONE;
    }

    // A read names the calibration it used, none until it has chosen.
    LastFrame& last = ctx.lastFrame;
    last.m_pActiveBkgBuf = nullptr;
    last.m_pActiveGainBuf = nullptr;
    last.m_nActiveCalIndex = 0;

    read.Decode(p.packets ? CompactPackets(transfer, p.S, p.payload) : p.L);
    const _CAMERA_SETTINGS& fs = read.fs;
    const uint32_t bayer = BayerCodeAt(args.file->nBayerPattern, fs.bPlus != 0 ? 1 : 0, fs.nRoiX, fs.nRoiY);

    uint16_t* raster = Samples(ctx, 1);
    if (read.darkLead) {
        // The rows come with the camera's dark samples, which only the P4
        // repair reads: the image follows the first 32 of them, as in the
        // rows the dark-column stage reads, and the rest of the read wants
        // the image alone.
        uint16_t* image = Samples(ctx, 2);
        SkipDarkColumns(image, raster, static_cast<int>(p.W), static_cast<int>(p.H), static_cast<int>(ctx.cam.darkCols),
                        0);
        std::memcpy(raster, image, size_t{p.W} * p.H * kSampleBytes);
    }
    uint32_t O = 0;
    int32_t shutterLine = 0;
    switch (read.rules.repair) {
    case PRepair::P5Rows:
        RepairP5EdgeRows(raster, p.W, p.H);
        CameraRemoveJP5Row(ctx.cam, raster, p.W, p.H);
        break;
    case PRepair::P4Columns:
        if (read.p4Columns) {
            const P4Repair repair = RepairP4Columns(ctx.cam, raster, Samples(ctx, 2), read.layout, read.levels);
            O = repair.pedestal;
            shutterLine = repair.shutterLine;
        }
        break;
    case PRepair::None: break;
    }
    if (read.calibrate) read.Calibrate(O, shutterLine, bayer);
    read.Finish(bayer);
    return QV_ERR_NONE;
}
