// The read-out of the D family behind frame grabbers: 8-bit samples of the
// full sensor width, read by the frame's index in the grabber's memory (a byte
// address on the raw-file player). The D5's dark columns level its rows, or
// its shutter rows are repaired; plus-mode frames are completed; the samples
// are offset, corrected against the calibration banks and cleared of hot
// pixels; then the image library builds the full-width image in a work
// buffer, whose region is cut out, binned, turned, flipped and mapped into the
// caller's buffer.
//
// Legend: W the sensor's width, R the rows read (then the rows of the
// completed frame), D the dark bytes leading each D5 row, O the offset the
// dark-level stage leaves in the samples, K the background gain, b the
// binning code.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "calibration/calibration_store.h"
#include "camera/clock_steps.h"
#include "imagelib/image_bytes.h"
#include "imaging/dark_columns/image_offset.h"
#include "imaging/filters/shutter_line_repair.h"
#include "imaging/readout/built_frame_output.h"
#include "imaging/readout/d_calibration.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "imaging/xdr/plus_rebuild.h"
#include "platform/os_clock.h"

namespace {

constexpr uint32_t kSampleBits = 8;
constexpr int32_t kBuildMode = 0;                // the image library's full build
constexpr uint32_t kMatrixAbove = 16;            // the colour matrix only for colour output depths
constexpr uint32_t kDoubleReadOutBit = 1u << 3;  // settings flag word: each row is read out twice
constexpr uint32_t kCiThresholdShift = 8;        // the demosaic threshold sits above the mode
constexpr uint32_t kMaxLutExpMode = kExpModeDouble;
constexpr uint32_t kRepairSourceRow = 2;  // row 0 of a D5 frame without dark columns is unusable
// The image library builds bytes into grey bytes or B, G, R bytes only; it
// writes nothing for deeper outputs, which would leave an earlier frame's
// bytes in the image.
constexpr uint32_t kGreyBuildDepth = 8, kColourBuildDepth = 24;

// What one read does, decided before the port is touched.
struct DRead {
    DGeometry g;
    uint32_t transfer = 0;  // bytes asked of the port
    bool player = false;
    bool undecoded = false;
    bool plus = false;        // the camera's current plus mode: the frame holds half its rows
    bool dkcol = false;       // QVP_NOISE_DKCOL of the frame
    bool match = false;       // the current-conditions calibration was taken at this height
    bool keepLevels = false;  // the D5 levels are kept for the calibration to subtract
    uint32_t rows = 0;        // rows of the completed frame
    DarkLevelArrays levels{};
};

QV_ERROR PlanDRead(const ReadOutContext& ctx, const ReadOutArgs& args, DRead& r) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    r.player = ctx.cam.RawPlayer();
    r.undecoded = args.flags != 0;
    r.plus = ctx.cam.file.Settings.bPlus != 0;
    r.dkcol = fs.bNoiseDkCol != 0;
    r.g = DGeometryOf(ctx.cam, *args.file);
    const QV_ERROR refused = r.player ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    // Sizes come from the frame's settings, from a file on the player.
    if (r.g.W == 0 || r.g.R == 0 || r.g.W > ctx.cam.file.nMaxWidth || r.g.R > ctx.cam.file.nMaxHeight) return refused;
    r.transfer = DUndecodedBytes(ctx.cam, *args.file);
    r.rows = r.plus ? 2 * r.g.R : r.g.R;
    const uint64_t need = std::max<uint64_t>(r.transfer, uint64_t{r.g.W} * r.rows);
    if (r.transfer == 0) return refused;
    for (const std::span<uint8_t>& work : ctx.work)
        if (work.size() < need) return refused;
    r.match = fs.bNoiseAuto != 0 && r.g.R == ctx.cal.m_nCalRoiHeight;
    r.keepLevels = r.g.D >= kD5DarkBytes && r.dkcol && (r.match || fs.bNoiseRed != 0);
    if (r.g.D >= kD5DarkBytes && r.dkcol && !r.undecoded) {
        if (ctx.host == nullptr) return QV_ERR_FAILED;
        r.levels = ctx.host->DarkLevelRows(r.g.R);
        if (r.levels.firstEven == nullptr) return QV_ERR_FAILED;
    }
    return QV_ERR_NONE;
}

// The transfer into work buffer 0: the grabber reads the frame by its index in
// the third word, the raw-file player at its address. A recording keeps a
// plus-mode frame (half its rows) in a record of its own, and the player's
// addresses step by two such records: the address is halved, as the other
// read-outs halve it. What the port did not deliver is cleared.
QV_ERROR Transfer(const ReadOutContext& ctx, const ReadOutArgs& args, const DRead& r) {
    uint8_t* into = ctx.work[0].data();
    const int32_t mode = args.mode1 + args.mode2;
    const auto timeout = static_cast<uint32_t>(args.timeoutMs);
    uint32_t bytes = 0;
    const uint32_t start = OS_GetTickCount();
    const uint64_t recorded = static_cast<uint64_t>(args.address) / (r.plus ? 2 : 1);
    const int32_t result =
        r.player ? ctx.port->ReadImage(recorded, 0, into, r.transfer, mode, timeout, &bytes)
                 : ctx.port->ReadImage(0, static_cast<uint32_t>(args.address), into, r.transfer, mode, timeout, &bytes);
    if (r.undecoded) AddUndecodedRead(ctx.stats, start, r.transfer);
    if (result != 0) return PortReadFailure(result);
    if (bytes != 0 && bytes < r.transfer) std::memset(into + bytes, 0, r.transfer - bytes);
    return QV_ERR_NONE;
}

// The D5's rows of D dark bytes and W samples (in buffer 1) back into buffer 0
// as W samples each, levelled by their dark references. Returns O.
uint32_t LevelD5Rows(const ReadOutContext& ctx, const DRead& r) {
    const uint32_t W = r.g.W, D = r.g.D, pitch = W + D;
    const uint8_t* transfer = ctx.work[1].data();
    uint8_t* rows = ctx.work[0].data();
    for (uint32_t y = 0; y < r.g.R; ++y) {
        const uint8_t* dark = transfer + size_t{y} * pitch;
        const uint8_t* image = dark + D;
        uint8_t* row = rows + size_t{y} * W;
        if (D < kD5DarkBytes) {
            std::memcpy(row, image, W);
        } else if (!r.dkcol) {
            // Left as they are, with the references shown in the edge columns.
            std::memcpy(row, image, W);
            const uint32_t edge = std::min(kD5ReferenceBytes, W);
            std::memcpy(row, dark, edge);
            std::memcpy(row + W - edge, dark + kD5ReferenceBytes, edge);
        } else {
            const DarkLevels levels = D5RowLevels(dark);
            if (r.keepLevels) {
                r.levels.Set(y, levels);
                std::memcpy(row, image, W);
            } else {
                for (uint32_t c = 0; c < W; ++c) row[c] = D5LevelSample(image[c], D5DarkLevel(levels, c, W));
            }
        }
    }
    return r.keepLevels ? kD5DarkPedestal : 0;
}

// The rows the shutter disturbs in a D5 frame without dark columns.
void RepairD5Rows(const ReadOutContext& ctx, const ReadOutArgs& args, const DRead& r) {
    const uint32_t W = r.g.W, R = r.g.R;
    uint8_t* raster = ctx.work[0].data();
    if (R > kRepairSourceRow) std::memcpy(raster, raster + size_t{kRepairSourceRow} * W, W);
    if (ctx.cam.id.hwVersion > kDRowRepairD5Hardware)
        CameraRemoveD5Row(ctx.cam, raster, W, R);
    else
        CameraRemoveW5Row(ctx.cam, raster, W, R, ctx.cam.id.color != 0, args.mode1 == 0, false);
}

// A plus-mode frame's missing rows: its copy, or the rows rebuilt between its own.
void CompletePlus(const ReadOutContext& ctx, const DRead& r) {
    const uint32_t W = r.g.W, R = r.g.R;
    uint8_t* raster = ctx.work[0].data();
    const bool colour = ctx.cam.id.color != 0;
    if (r.dkcol) CameraRemoveD5Row2(ctx.cam, raster, W, R, colour);
    if (ctx.options.plusDuplicate != 0)
        std::memcpy(raster + size_t{W} * R, raster, size_t{W} * R);
    else
        BuildPlusImage(ctx.host->ImageHandle(), raster, ctx.work[1].data(), ctx.work[2].data(), W, 2 * R, kSampleBits,
                       colour, false);
}

// A calibration frame from `offset` samples on, when it holds the W x rows
// samples the read corrects; else none.
const uint16_t* PlaneAt(const ReadOutContext& ctx, const uint16_t* frame, uint64_t offset, const DRead& r) {
    if (frame == nullptr) return nullptr;
    if (ctx.cal.BytesFrom(frame) / sizeof(uint16_t) < offset + uint64_t{r.g.W} * r.rows) return nullptr;
    return frame + offset;
}

// The frame's levels row for row y of the completed frame.
uint32_t LevelsRow(const ReadOutContext& ctx, const DRead& r, uint32_t y) {
    if (!r.plus) return y;
    return ctx.options.plusDuplicate != 0 ? y % r.g.R : y / 2;
}

// The background and gain correction of the completed frame in buffer 0.
void Calibrate(const ReadOutContext& ctx, const ReadOutArgs& args, const DRead& r, uint32_t O) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    const _CAMERA_FILE& file = *args.file;
    const DReadRules& rules = DReadRulesOf(ctx.cam.traits.dRead);
    // Whether the exposure runs into the next frame's read-out.
    uint64_t readOut = ComputeReadOutSteps(r.g.R + file.nExtraRows, file.nClocksPerRow, file.nClockDivider);
    if ((ctx.cam.file.Settings.nFlags1 & kDoubleReadOutBit) != 0) readOut *= 2;
    const uint64_t E = readOut + fs.nExposureSteps, P = fs.nPeriodSteps;
    const bool odd = P <= E && (args.mode2 != 0 || args.mode1 == 0);
    const DIndices i = DCalibrationIndices(rules.indexRule, fs.nGain, fs.nPixGain, odd, args.pairIndex, r.player);

    // Banks chosen outside their slots leave the frame without that plane.
    const uint32_t W = r.g.W;
    const uint64_t roiOffset = uint64_t{W} * fs.nRoiY * (uint64_t{fs.nBinning} + 1);
    const uint16_t* background = nullptr;
    const uint16_t* gain = nullptr;
    bool gainOn = false;
    if (r.match) {
        if (i.current < kCurBkgSlots) background = PlaneAt(ctx, ctx.cal.m_apCurBkgBuf[i.current].Data(), 0, r);
        gain = PlaneAt(ctx, ctx.cal.m_pCurGainBuf.Data(), roiOffset, r);
        gainOn = fs.bNoiseApsc != 0;
    } else {
        if (i.bank < kCalSlots) background = PlaneAt(ctx, ctx.cal.m_apBkgBuf[i.bank].Data(), roiOffset, r);
        if (i.gain < kCalSlots) gain = PlaneAt(ctx, ctx.cal.m_apPscBuf[i.gain].Data(), roiOffset, r);
        gainOn = fs.bNoiseSens != 0;
    }
    gainOn = gainOn && gain != nullptr;
    ctx.lastFrame.m_pActiveBkgBuf = background;
    ctx.lastFrame.m_pActiveGainBuf = gainOn ? gain : nullptr;

    const uint32_t K = ctx.options.bkgGain;
    const int64_t left = int64_t{fs.nBinning + 1} * fs.nRoiX;  // the region's first column on the sensor
    uint8_t* samples = ctx.work[0].data();
    for (uint32_t y = 0; y < r.rows; ++y) {
        uint8_t* row = samples + size_t{y} * W;
        const size_t at = size_t{y} * W;
        const DarkLevels levels = r.keepLevels ? r.levels.Get(LevelsRow(ctx, r, y)) : DarkLevels{};
        for (uint32_t c = 0; c < W; ++c) {
            const uint32_t b = background != nullptr ? background[at + c] : 0;
            const uint32_t G = gainOn ? gain[at + c] : 0;
            const int32_t dark = r.keepLevels ? D5DarkLevel(levels, left + c, W) : 0;
            row[c] = DCalibrateSample(row[c], b, G, dark, O, K, r.dkcol, gainOn);
        }
    }
    const bool colour = ctx.cam.id.color != 0;
    if (gainOn)
        CorrectImageDots(samples, ctx.work[1].data(), static_cast<int32_t>(W), static_cast<int32_t>(r.rows),
                         colour ? 1 : 0, static_cast<int32_t>(kSampleBits));
    if (!r.plus && r.dkcol) CameraRemoveD5Row2(ctx.cam, samples, W, r.rows, colour);
}

void LookupTable(ReadOutHost& host, void* image, uint32_t w, uint32_t h, uint32_t d) {
    host.ApplyLookupTable(image, static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
}

}  // namespace

QV_ERROR CameraReadDataD(const ReadOutContext& ctx, const ReadOutArgs& args) {
    if (args.file == nullptr || args.buffer == nullptr || ctx.port == nullptr) return QV_ERR_FAILED;
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    DRead r;
    const QV_ERROR planned = PlanDRead(ctx, args, r);
    if (planned != QV_ERR_NONE) return planned;
    const uint32_t factor = fs.nBinning + 1;
    const OutputPixels o = OutputPixelsOf(fs.nImgFormat, fs.nPixDepth);
    const BuiltFrame built{.buffer = 1,
                           .W = r.g.W,
                           .R = r.rows,
                           .x0 = factor * fs.nRoiX,
                           .regionWidth = factor * fs.nRoiWidth,
                           .binning = fs.nBinning,
                           .depth = o.depth,
                           .xrgb = o.xrgb};
    if (!r.undecoded) {
        if (ctx.host == nullptr) return QV_ERR_FAILED;
        if (ctx.options.bkgAcquiring != 0) {
            // The conversion writes the region of the frame's format.
            if (uint64_t{factor} * (uint64_t{fs.nRoiX} + fs.nRoiWidth) > r.g.W ||
                uint64_t{factor} * fs.nRoiHeight > r.rows)
                return r.player ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
            if (uint64_t{fs.nRoiWidth} * fs.nRoiHeight * GetImageSizeBytes(fs.nImgFormat, 1) > CallerImageBytes(fs))
                return QV_ERR_BUFFER_TOO_SMALL;
        } else {
            if (o.depth != kGreyBuildDepth && o.depth != kColourBuildDepth) return QV_ERR_NOT_SUPPORTED;
            const QV_ERROR checked = CheckBuiltFrame(ctx, fs, built);
            if (checked != QV_ERR_NONE) return checked;
        }
    }

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const QV_ERROR read = Transfer(ctx, args, r);
    if (read != QV_ERR_NONE) return read;
    if (r.undecoded) {
        std::memcpy(args.buffer, ctx.work[0].data(), r.transfer);
        return QV_ERR_NONE;
    }

    const DReadRules& rules = DReadRulesOf(ctx.cam.traits.dRead);
    uint32_t O = 0;
    if (r.g.D != 0) {
        std::memcpy(ctx.work[1].data(), ctx.work[0].data(), r.g.Bytes());
        O = LevelD5Rows(ctx, r);
    } else if (rules.rowRepair == DRowRepair::D5OrW5) {
        RepairD5Rows(ctx, args, r);
    }
    if (r.plus) CompletePlus(ctx, r);
    if (ctx.options.imageOffset != 0)
        AddImageOffset(ctx.work[0].data(), r.g.W * r.rows, static_cast<int>(kSampleBits), ctx.options.imageOffset);
    if (args.pairIndex != -1 && (r.match || fs.bNoiseRed != 0)) Calibrate(ctx, args, r, O);

    HIMG image = ctx.host->ImageHandle();
    const bool colour = ctx.cam.id.color != 0;
    const auto bayer = static_cast<int32_t>(ctx.cam.file.nBayerPattern);
    const int32_t demosaic = DDemosaicCode(fs.nCiMode);
    if (ctx.options.bkgAcquiring != 0) {
        ImgConvert8(
            image, static_cast<int32_t>(fs.nImgFormat), demosaic + static_cast<int32_t>(fs.nCiThr << kCiThresholdShift),
            bayer, static_cast<int32_t>(fs.nBinning), static_cast<int32_t>(r.g.W), static_cast<int32_t>(r.rows),
            static_cast<int32_t>(fs.nRoiX), 0, static_cast<int32_t>(fs.nRoiWidth), static_cast<int32_t>(fs.nRoiHeight),
            ctx.work[0].data(), static_cast<uint8_t*>(args.buffer), static_cast<int32_t>(kSampleBits), 0);
        return QV_ERR_NONE;
    }

    // The full-width, unbinned image into buffer 1; the caller's settings are
    // only read.
    ImgBuild(image, kBuildMode, static_cast<int32_t>(r.g.W), static_cast<int32_t>(r.rows),
             static_cast<int32_t>(kSampleBits), ctx.work[0].data(), ctx.work[2].data(), ctx.work[1].data(),
             colour ? 1 : 0, bayer, demosaic, static_cast<int32_t>(fs.nPixGain), 0, static_cast<int32_t>(o.depth),
             static_cast<int32_t>(fs.nDynamicNr2), static_cast<int32_t>(fs.nGaussFlt),
             static_cast<int32_t>(fs.nSharpen), static_cast<int32_t>(fs.nSharpenThr), ctx.host->ToneTable(),
             fs.nPixDepth > kMatrixAbove ? ctx.host->ColourMatrix() : nullptr);
    const BuiltFrameFinish finish{
        .rotation = fs.nRotAngle,
        .flip = fs.nFlip,
        .lookupTable = fs.nLut != 0 && fs.nExpMode <= kMaxLutExpMode ? LookupTable : nullptr,
    };
    FinishBuiltFrame(ctx, built, finish, static_cast<uint8_t*>(args.buffer));
    return QV_ERR_NONE;
}
