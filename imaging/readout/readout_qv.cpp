// The read-outs of the oldest cameras: the QV3's 10-bit samples packed 40 in
// 50 bytes in either of its two packings, and the 8-bit cameras with their
// byte-order repairs. All three read through the old read protocol (or one
// image read on the raw-file player), correct the frame against the
// calibration banks, convert it with the image library and finish it.
//
// Legend: W the raster width (the sensor's full width: the region is cut out
// by the conversion), R its rows, N = W x R samples, G = N / 40 packed groups,
// S the transfer's bytes, O the data offset (a first row that is no image),
// w x h the output image (the region), E the read-out and exposure and P the
// period in clock steps, g the gain level.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/models/qv_readout_rules.h"
#include "camera/settings_read_rules.h"
#include "imagelib/bayer_mosaic.h"
#include "imagelib/image_bytes.h"
#include "imaging/decompress/qv_unpack.h"
#include "imaging/decompress/unscramble.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/filters/shutter_line_repair.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/qv_calibration.h"
#include "imaging/readout/qv_protocol.h"
#include "imaging/readout/qv_quirks.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "imaging/xdr/plus_rebuild.h"
#include "platform/os_clock.h"

namespace {

constexpr uint64_t kSeparatePackedAlign = 4096;  // where the packed data go when they cannot share the samples' room
constexpr uint32_t kQv3BlankColumns = 20;        // the QV3's last 20 columns carry no image
constexpr uint32_t kBits10 = 10, kBits8 = 8;
constexpr uint32_t kSampleBytes10 = 2;

uint64_t RoundUp(uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; }

// A read the frame's settings (from a file on the player) do not allow.
QV_ERROR Refused(bool player) { return player ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED; }

// What a read works on, decided before the port is touched.
struct QvRead {
    const _CAMERA_SETTINGS* s = nullptr;  // the frame's settings
    const _CAMERA_FILE* file = nullptr;   // ... and sensor constants
    bool player = false;
    bool undecoded = false;
    bool colour = false;
    uint32_t W = 0, R = 0;
    uint64_t N = 0;
    uint32_t w = 0, h = 0;
    OutputPixels o{};           // the output's pixels
    uint64_t imageBytes = 0;    // the finished image: w x h at the depth's bytes per pixel
    uint64_t convertBytes = 0;  // what the conversion writes: w x h in the format
    uint32_t bayer = 0;
};

// The frame's geometry and the output's size: rows R divided by the plus
// factor when `plusRows`. Refused when the sizes are empty or the output does
// not fit the caller's image.
QV_ERROR PlanQvRead(const ReadOutContext& ctx, const ReadOutArgs& args, bool plusRows, QvRead& r) {
    if (args.file == nullptr || args.buffer == nullptr) return QV_ERR_BAD_PARAMETER;
    r.file = args.file;
    r.s = &args.file->Settings;
    const _CAMERA_SETTINGS& s = *r.s;
    r.player = ctx.cam.RawPlayer();
    r.undecoded = args.flags != 0;
    r.colour = ctx.cam.id.color != 0;
    const uint64_t rows = uint64_t{s.nRoiHeight} * (uint64_t{s.nBinning} + 1) /
                          (plusRows ? uint64_t{ctx.cam.file.Settings.bPlus} + 1 : 1);
    if (args.file->nMaxWidth == 0 || rows == 0 || rows > UINT32_MAX) return Refused(r.player);
    r.W = args.file->nMaxWidth;
    r.R = static_cast<uint32_t>(rows);
    r.N = uint64_t{r.W} * r.R;
    if (r.undecoded) return QV_ERR_NONE;

    if (ctx.host == nullptr) return QV_ERR_FAILED;
    r.w = s.nRoiWidth;
    r.h = s.nRoiHeight;
    if (r.w == 0 || r.h == 0) return Refused(r.player);
    // The conversion writes the format's bytes per pixel; the finishing must
    // not treat the image as deeper than that.
    r.o = OutputPixelsOf(s.nImgFormat, s.nPixDepth);
    if (r.o.bytes > GetImageSizeBytes(r.o.format, 1)) return QV_ERR_NOT_SUPPORTED;
    r.imageBytes = uint64_t{r.w} * r.h * r.o.bytes;
    r.convertBytes = uint64_t{r.w} * r.h * GetImageSizeBytes(r.o.format, 1);
    // The calibration procedures size their buffers for the frames they ask for.
    const bool calibrating =
        ctx.options.calAcquiring != 0 || ctx.options.bkgAcquiring != 0 || ctx.options.curCalAcquiring != 0;
    if (!calibrating && uint64_t{r.w} * r.h * r.o.DeliveredBytes() > CallerImageBytes(s))
        return QV_ERR_BUFFER_TOO_SMALL;
    return QV_ERR_NONE;
}

// Each work buffer holds what the read puts there.
bool WorkHolds(const ReadOutContext& ctx, uint64_t b0, uint64_t b1, uint64_t b2) {
    return b0 <= ctx.work[0].size() && b1 <= ctx.work[1].size() && b2 <= ctx.work[2].size();
}

// The read-out and exposure, and the period, of the frame's settings: the
// read-out of `rows` rows, doubled for double exposures.
struct QvTiming {
    uint32_t E, P;
};
QvTiming TimingOf(const QvRead& r, uint32_t rows) {
    const _CAMERA_SETTINGS& s = *r.s;
    uint32_t RO = ComputeReadOutSteps(rows + r.file->nExtraRows, r.file->nClocksPerRow, r.file->nClockDivider);
    if ((s.nFlags1 & kFlags1DoubleExposure) != 0) RO *= 2;
    return {RO + s.nExposureSteps, s.nPeriodSteps};
}

// The calibration of a frame runs for a frame of a pair (not -1) with noise
// reduction on or with calibration frames that match the current conditions.
bool Matches(const ReadOutContext& ctx, const _CAMERA_SETTINGS& s, uint32_t R) {
    return s.bNoiseAuto != 0 && R == ctx.cal.m_nCalRoiHeight;
}

// The planes a calibrated read takes, recorded in the last-frame record.
struct QvPlanes {
    calcorr::CalWalk background, gain;
};
void RecordPlanes(const ReadOutContext& ctx, const QvPlanes& planes) {
    ctx.lastFrame.m_pActiveBkgBuf = planes.background.p;
    ctx.lastFrame.m_pActiveGainBuf = planes.gain.p;
    ctx.lastFrame.m_nActiveCalIndex = 0;
}

// The offset of the region's first row in a full-size plane.
uint64_t RoiOffset(const QvRead& r) { return uint64_t{r.W} * r.s->nRoiY * (uint64_t{r.s->nBinning} + 1); }

// The conversion into work buffer 2 (10-bit samples) or 1 (8-bit), its
// finishing there, then the image into the caller's buffer.
QV_ERROR ConvertAndFinish(const ReadOutContext& ctx, const ReadOutArgs& args, const QvRead& r, const void* image,
                          uint32_t rows, uint32_t bits, const uint32_t* matrix) {
    const _CAMERA_SETTINGS& s = *r.s;
    const HIMG handle = ctx.host->ImageHandle();
    const auto ci = static_cast<int32_t>(s.nCiMode + s.nCiThr * 256);
    uint8_t* converted = bits == kBits10 ? ctx.work[2].data() : ctx.work[1].data();
    std::span<uint8_t> finishWork = bits == kBits10 ? ctx.work[1] : ctx.work[2];
    int32_t done = 0;
    if (bits == kBits10)
        done = ImgConvert16(handle, static_cast<int32_t>(r.o.format), ci, static_cast<int32_t>(r.bayer),
                            static_cast<int32_t>(s.nBinning), static_cast<int32_t>(r.o.depth),
                            static_cast<int32_t>(s.nPixGain), static_cast<int32_t>(r.W), static_cast<int32_t>(rows),
                            static_cast<int32_t>(s.nRoiX), 0, static_cast<int32_t>(r.w), static_cast<int32_t>(r.h),
                            static_cast<const uint16_t*>(image), converted, kBits10, 0);
    else
        done = ImgConvert8(handle, static_cast<int32_t>(r.o.format), ci, static_cast<int32_t>(r.bayer),
                           static_cast<int32_t>(s.nBinning), static_cast<int32_t>(r.W), static_cast<int32_t>(rows),
                           static_cast<int32_t>(s.nRoiX), 0, static_cast<int32_t>(r.w), static_cast<int32_t>(r.h),
                           static_cast<const uint8_t*>(image), converted, kBits8, 0);
    if (done == 0) return Refused(r.player);  // the library refused the region: nothing reached the caller
    const FinishingSteps steps{.noise = bits == kBits10 ? FinishNoise::RangeFilter : FinishNoise::Gaussian,
                               .naturalOnly = true,
                               .colourSensor = r.colour,
                               .lut = bits == kBits10 ? FinishLut::None : FinishLut::Camera};
    FinishImage(*ctx.host, s, converted, r.w, r.h, r.o.depth, matrix, finishWork, steps);
    DeliverImage(r.o, converted, static_cast<uint8_t*>(args.buffer), uint64_t{r.w} * r.h);
    return QV_ERR_NONE;
}

// The stop of the old protocol when the read ends, on every path after a
// frame was read (the player has none).
class StopAtEnd {
public:
    StopAtEnd(ReadOutPort* port, const QvProtocol& protocol, int32_t mode2, bool armed)
        : m_port(port), m_protocol(protocol), m_mode2(mode2), m_armed(armed) {}
    ~StopAtEnd() {
        if (m_armed) StopQvRead(*m_port, m_protocol, m_mode2);
    }
    StopAtEnd(const StopAtEnd&) = delete;
    StopAtEnd& operator=(const StopAtEnd&) = delete;

private:
    ReadOutPort* m_port;
    const QvProtocol& m_protocol;
    int32_t m_mode2;
    bool m_armed;
};

// ---- The 10-bit packings ----

// Where the packed frame lies in work buffer 0: at its upper end, ending at
// twice the sensor's pixel count, and unpacked into the buffer's start. When
// rounding or a region taller than the pixel count leaves the packed groups
// too close to the samples, they lie past the samples instead.
struct PackedPlacement {
    uint64_t at = 0;     // byte offset of the packed data
    uint64_t bytes = 0;  // S
    uint64_t groups = 0;
    bool fits = false;
};
PackedPlacement PlacePacked(const ReadOutContext& ctx, const QvRead& r, uint64_t transferBytes) {
    PackedPlacement p;
    p.groups = r.N / kQvGroupSamples;
    p.bytes = transferBytes;
    const uint64_t work = ctx.work[0].size();
    const uint64_t end = uint64_t{kSampleBytes10} * r.file->nMaxPixels;
    const uint64_t samples = uint64_t{kSampleBytes10} * r.N;
    if (end <= work && p.bytes <= end && end - p.bytes >= QvInPlaceLead(p.groups)) {
        p.at = end - p.bytes;
        p.fits = true;
        return p;
    }
    p.at = RoundUp(samples, kSeparatePackedAlign);
    p.fits = p.at + p.bytes <= work;
    return p;
}

// Bytes of the packed frame as the camera sends it.
uint64_t PackedBytes(const QvRead& r) { return QvPackedBytes(r.N); }

// The samples of the packed groups into the buffer's start; samples past the
// last whole group are zeros.
void UnpackFrame(const ReadOutContext& ctx, const QvRead& r, const PackedPlacement& p, bool secondHardware) {
    uint8_t* work = ctx.work[0].data();
    auto* samples = reinterpret_cast<uint16_t*>(work);
    if (secondHardware)
        UnpackQv3CGroups(work + p.at, p.groups, samples);
    else
        UnpackQv3Groups(work + p.at, p.groups, samples);
    const uint64_t unpacked = p.groups * kQvGroupSamples;
    std::fill(samples + unpacked, samples + r.N, uint16_t{0});
}

// The read of the packed frame, under the lock: through the old protocol, or
// one image read on the player. The undecoded request ends here.
QV_ERROR TransferPacked(const ReadOutContext& ctx, const ReadOutArgs& args, const QvRead& r, const QvProtocol& protocol,
                        const PackedPlacement& p, uint32_t& delivered) {
    uint8_t* into = ctx.work[0].data() + p.at;
    const auto bytes = static_cast<uint32_t>(p.bytes);
    if (r.player)
        return ReadQvPlayerFrame(*ctx.port, static_cast<uint64_t>(args.address), into, bytes, args.mode1 + args.mode2,
                                 delivered);
    return ReadQvFrame(ctx, protocol, static_cast<uint64_t>(args.address), into, bytes, args.mode2, delivered);
}

// The checks both 10-bit read-outs make before the port is touched.
QV_ERROR PlanPacked(const ReadOutContext& ctx, const QvRead& r, uint64_t transferBytes, uint64_t rasterSamples,
                    PackedPlacement& p) {
    if (transferBytes > UINT32_MAX) return Refused(r.player);
    p = PlacePacked(ctx, r, transferBytes);
    if (!p.fits) return Refused(r.player);
    if (r.undecoded) return QV_ERR_NONE;
    const uint64_t raster = uint64_t{kSampleBytes10} * rasterSamples;
    if (!WorkHolds(ctx, std::max(raster, p.at + p.bytes), std::max(raster, r.imageBytes), r.convertBytes))
        return Refused(r.player);
    return QV_ERR_NONE;
}

}  // namespace

QV_ERROR CameraReadDataQV3(const ReadOutContext& ctx, const ReadOutArgs& args) {
    // This hardware has no recordings of its own: the player does not read it.
    if (ctx.cam.RawPlayer()) return QV_ERR_NOT_SUPPORTED;
    QvRead r;
    if (const QV_ERROR planned = PlanQvRead(ctx, args, false, r); planned != QV_ERR_NONE) return planned;
    if (ctx.host == nullptr) return QV_ERR_FAILED;
    if (r.R < 2) return Refused(r.player);  // the added row copies one of the last two
    const _CAMERA_SETTINGS& s = *r.s;
    r.bayer = BayerCodeAt(r.file->nBayerPattern, 0, s.nRoiX, s.nRoiY);
    PackedPlacement p;
    // The image takes one row more than the frame: a copy after its last.
    if (const QV_ERROR planned = PlanPacked(ctx, r, PackedBytes(r), r.N + r.W, p); planned != QV_ERR_NONE)
        return planned;

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    uint32_t delivered = 0;
    if (const QV_ERROR read = TransferPacked(ctx, args, r, kQv3Protocol, p, delivered); read != QV_ERR_NONE)
        return read;
    const StopAtEnd stop(ctx.port, kQv3Protocol, 0, true);
    if (r.undecoded) {
        std::memcpy(args.buffer, ctx.work[0].data() + p.at, p.bytes);
        return QV_ERR_NONE;
    }
    UnpackFrame(ctx, r, p, false);
    auto* raster = reinterpret_cast<uint16_t*>(ctx.work[0].data());

    // Rows 1 to R - 1 are corrected against the plane's rows from the region's first on.
    bool gainOn = false;
    if (args.pairIndex != -1 && (s.bNoiseRed != 0 || Matches(ctx, s, r.R))) {
        const uint64_t n = r.N - r.W;
        const uint64_t offset = RoiOffset(r);
        QvPlanes planes;
        planes.background =
            Matches(ctx, s, r.R) ? QvPlane(ctx.cal.m_apCurBkgBuf[0], 0, n) : QvPlane(ctx.cal.m_apBkgBuf[0], offset, n);
        if (s.bNoiseSens != 0 || s.bNoiseApsc != 0)
            planes.gain = s.bNoiseApsc != 0 ? QvPlane(ctx.cal.m_pCurGainBuf, offset, n)
                                            : QvPlane(ctx.cal.m_apPscBuf[0], offset, n);
        gainOn = planes.gain.p != nullptr;
        QvCorrect10(std::span<uint16_t>(raster + r.W, n), planes.background, planes.gain);
        RecordPlanes(ctx, planes);
    }
    // The image is rows 1 to R: the frame's first row is dropped and a copy of
    // its last image row (of the same colour phase on a colour sensor) added.
    AppendRowCopy(ctx.work[0].data(), size_t{r.W} * kSampleBytes10, r.R, r.colour ? r.R - 2 : r.R - 1);
    uint16_t* image = raster + r.W;
    const uint32_t blank = std::min(kQv3BlankColumns, r.W);
    for (uint32_t y = 0; y < r.R; ++y) std::fill_n(image + size_t{y} * r.W + (r.W - blank), blank, uint16_t{0});
    auto* imageBytes = reinterpret_cast<uint8_t*>(image);
    if (gainOn)
        CorrectImageDots(imageBytes, ctx.work[1].data(), static_cast<int32_t>(r.W), static_cast<int32_t>(r.R),
                         r.colour ? 1 : 0, kBits10);
    if (s.nGain != 0) calcorr::ApplyGainFactor(image, r.W, r.R, kBits10, calcorr::DigitalGainFactor(s.nGain));

    uint32_t matrix[9];
    ctx.host->WhiteBalance(matrix);
    return ConvertAndFinish(ctx, args, r, image, r.R, kBits10, matrix);
}

QV_ERROR CameraReadDataQV3C(const ReadOutContext& ctx, const ReadOutArgs& args) {
    QvRead r;
    if (const QV_ERROR planned = PlanQvRead(ctx, args, false, r); planned != QV_ERR_NONE) return planned;
    if (!r.player && ctx.host == nullptr) return QV_ERR_FAILED;
    const _CAMERA_SETTINGS& s = *r.s;
    r.bayer = BayerCodeAt(r.file->nBayerPattern, 0, s.nRoiX, s.nRoiY);
    const uint64_t packed = PackedBytes(r);
    const uint64_t transfer = r.player ? QvPlayerBytes(packed, ctx.cam.id.memConfig) : packed;
    PackedPlacement p;
    if (const QV_ERROR planned = PlanPacked(ctx, r, transfer, r.N, p); planned != QV_ERR_NONE) return planned;

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const uint32_t start = OS_GetTickCount();
    uint32_t delivered = 0;
    if (const QV_ERROR read = TransferPacked(ctx, args, r, kQv3CProtocol, p, delivered); read != QV_ERR_NONE)
        return read;
    const StopAtEnd stop(ctx.port, kQv3CProtocol, args.mode2, !r.player);
    if (r.undecoded) {
        std::memcpy(args.buffer, ctx.work[0].data() + p.at, delivered);
        AddUndecodedRead(ctx.stats, start, delivered);
        return QV_ERR_NONE;
    }
    if (ctx.cam.id.firmware == kQvScrambledFirmware)
        UnscrambleData(ctx.work[0].data() + p.at, static_cast<uint32_t>(p.groups * kQvGroupBytes), 0);
    UnpackFrame(ctx, r, p, true);
    auto* raster = reinterpret_cast<uint16_t*>(ctx.work[0].data());

    if (args.pairIndex != -1 && (s.bNoiseRed != 0 || Matches(ctx, s, r.R))) {
        const QvTiming t = TimingOf(r, r.R);
        const QvCalIndices index = QvCIndices(s.nGain, t.E, t.P, args.mode1, args.mode2, r.player);
        const uint64_t offset = RoiOffset(r);
        QvPlanes planes;
        if (Matches(ctx, s, r.R)) {
            planes.background = QvPlane(ctx.cal.m_apCurBkgBuf[0], 0, r.N);
            if (s.bNoiseApsc != 0) planes.gain = QvPlane(ctx.cal.m_pCurGainBuf, offset, r.N);
        } else {
            planes.background = QvPlane(ctx.cal.m_apBkgBuf, index.background, offset, r.N);
            if (s.bNoiseSens != 0) planes.gain = QvPlane(ctx.cal.m_apPscBuf, index.gain, offset, r.N);
        }
        QvCorrect10(std::span<uint16_t>(raster, r.N), planes.background, planes.gain);
        RecordPlanes(ctx, planes);
    }
    uint32_t matrix[9];
    ctx.host->WhiteBalance(matrix);
    return ConvertAndFinish(ctx, args, r, raster, r.R, kBits10, matrix);
}

namespace {

// ---- The 8-bit cameras ----

bool Listed(std::span<const uint32_t> serials, uint32_t serial) {
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// The time-code bits of a frame that carries them, into the frame header's
// first bytes; a frame too short for them gives zeros.
void StoreIrigBits(const ReadOutContext& ctx, const uint8_t* frame, size_t bytes, uint32_t high, uint32_t low) {
    uint8_t bits[kIrigBits];
    ReadIrigBits(frame, bytes, high, low, bits);
    static_assert(sizeof bits <= sizeof ctx.lastFrame.m_abFrameHeader);
    std::memcpy(ctx.lastFrame.m_abFrameHeader, bits, sizeof bits);
}

// The byte-order repairs, the time code, the dither and the Ethernet
// rotations of a frame of R rows in `frame`, `bytes` of them delivered.
void RepairOthersFrame(const ReadOutContext& ctx, const QvRead& r, const QvReadOutRules& rules, uint8_t* frame,
                       uint32_t bytes) {
    const uint32_t fw = ctx.cam.id.firmware;
    const size_t held = std::min<uint64_t>(bytes, r.N);  // what the frame holds of the time code's bytes
    uint8_t* scratch = ctx.work[1].data();
    if (fw == kQvScrambledFirmware || (rules.scrambledFirmware != 0 && fw == rules.scrambledFirmware))
        UnscrambleData(frame, bytes, 0);
    const bool irig = ctx.cam.id.irigInput != 0 && (r.s->nFlags2 & kFlags2IrigOn) != 0;
    if (rules.interleavedRowsAboveFw != 0 && fw > rules.interleavedRowsAboveFw) {
        if (irig && rules.irig == QvIrig::InterleavedRows)
            StoreIrigBits(ctx, frame, held, kQvIrigInterleavedHigh, kQvIrigInterleavedLow);
        DeinterleaveRowPairs(frame, r.W, r.R, scratch);
    }
    if (irig && rules.irig == QvIrig::Standard)
        StoreIrigBits(ctx, frame, held, kQvIrigStandardHigh, kQvIrigStandardLow);
    if (irig && rules.irig == QvIrig::ByFirmware) {
        const bool late = fw >= kQvIrigLateFirmware;
        StoreIrigBits(ctx, frame, held, late ? kQvIrigLateHigh : kQvIrigEarlyHigh,
                      late ? kQvIrigLateLow : kQvIrigEarlyLow);
    }
    if (rules.blockReorderFirmware != 0) {
        const bool oldFirmware = fw < rules.blockReorderFirmware;
        for (uint32_t y = 0; y < r.R; ++y) ReorderBlocks8(frame + size_t{y} * r.W, r.W, oldFirmware, scratch);
        if (rules.w5Repair) CameraRemoveW5Row(ctx.cam, frame, r.W, r.R, r.colour, true, true);
    }
    if (rules.dither && ctx.cam.id.hasFlash == 0) DitherMidGrey(frame, r.N, ctx.host->Dither());
    if (ctx.cam.id.interfaceType != kInterfaceEthernet) return;
    switch (rules.ethernet) {
    case QvEthernet::None: break;
    case QvEthernet::RowsLeftOrFrameRight:
        if (fw <= kQvRowRotationFirmware)
            RotateFrameRight2(frame, r.N);
        else if (Listed(kQvRowsLeftSerials, ctx.cam.id.serialNo))
            RotateRowsLeft1(frame, r.W, r.R);
        break;
    case QvEthernet::RowsRightThenCopy: {
        const uint16_t order = ctx.cam.file.wReadOutOption;
        if ((order >= kQvRowOrderRotatedFirst && order <= kQvRowOrderRotatedLast) ||
            Listed(kQvRowsRightSerials, ctx.cam.id.serialNo))
            RotateRowsRight1(frame, r.W, r.R);
        CopyRows01From23(frame, r.W, r.R);
        break;
    }
    }
}

}  // namespace

QV_ERROR CameraReadDataOthers(const ReadOutContext& ctx, const ReadOutArgs& args) {
    QvRead r;
    if (const QV_ERROR planned = PlanQvRead(ctx, args, true, r); planned != QV_ERR_NONE) return planned;
    if (!r.player && ctx.host == nullptr) return QV_ERR_FAILED;
    const _CAMERA_SETTINGS& s = *r.s;
    const QvReadOutRules& rules = QvReadOutRulesOf(ctx.cam.traits.qvReadOut);
    const bool plus = ctx.cam.file.Settings.bPlus != 0;
    const int64_t address = args.address / (int64_t{ctx.cam.file.Settings.bPlus} + 1);
    const uint64_t transfer = r.player ? QvPlayerBytes(r.N, ctx.cam.id.memConfig) : r.N;
    if (transfer > UINT32_MAX) return Refused(r.player);
    // Room for the frame as it grows: a row added before or after the image
    // (the first row is none), and twice the rows in plus mode.
    const uint64_t added = rules.dataOffsetRow ? r.W : 0;
    const uint64_t room = (plus ? 2 * r.N : r.N) + added;
    if (r.undecoded ? transfer > ctx.work[0].size()
                    : !WorkHolds(ctx, std::max(transfer, room), std::max({uint64_t{2} * r.W, room, r.convertBytes}),
                                 std::max(plus ? 2 * r.N : 0, r.imageBytes)))
        return Refused(r.player);

    uint32_t matrix[9] = {};
    if (!r.undecoded) ctx.host->WhiteBalance(matrix);
    // A rebuilt plus frame of the QV5 starts on the sensor's first phase.
    r.bayer = plus && rules.dataOffsetRow ? 0 : r.file->nBayerPattern;

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const uint32_t start = OS_GetTickCount();
    uint8_t* frame = ctx.work[0].data();
    uint32_t delivered = 0;
    const QV_ERROR read = r.player
                              ? ReadQvPlayerFrame(*ctx.port, static_cast<uint64_t>(address), frame,
                                                  static_cast<uint32_t>(transfer), args.mode1 + args.mode2, delivered)
                              : ReadQvFrame(ctx, kOthersProtocol, static_cast<uint64_t>(address), frame,
                                            static_cast<uint32_t>(r.N), args.mode2, delivered);
    if (read != QV_ERR_NONE) return read;
    const StopAtEnd stop(ctx.port, kOthersProtocol, args.mode2, !r.player);
    if (r.undecoded) {
        std::memcpy(args.buffer, frame, delivered);
        AddUndecodedRead(ctx.stats, start, delivered);
        return QV_ERR_NONE;
    }

    RepairOthersFrame(ctx, r, rules, frame, delivered);
    const bool doubleExposure = (s.nFlags1 & kFlags1DoubleExposure) != 0;
    uint32_t rows = r.R;
    uint64_t O = rules.dataOffsetRow ? r.W : 0;
    if (plus) {
        // The QV5's image starts at row 1 with a row added after it; the
        // rebuilt frame is moved to the buffer's start, so that the
        // calibration and the conversion read the same rows.
        uint8_t* image = frame;
        if (rules.dataOffsetRow) {
            AppendRowCopy(frame, r.W, r.R, doubleExposure ? r.R - 1 : 0);
            image = frame + r.W;
        }
        BuildPlusImage(ctx.host->ImageHandle(), image, ctx.work[1].data(), ctx.work[2].data(), r.W, 2 * r.R, kBits8,
                       r.colour, rules.plusDrop);
        if (image != frame) std::memmove(frame, image, 2 * r.N);
        rows = 2 * r.R;
        O = 0;
    }
    const uint64_t n = uint64_t{r.W} * rows;

    // The player's recordings were calibrated as they were made: its noise
    // flags stand for the automatic ones, and nothing matches its conditions.
    const bool red = s.bNoiseRed != 0 || (r.player && s.bNoiseAuto != 0);
    const bool sens = s.bNoiseSens != 0 || (r.player && s.bNoiseApsc != 0);
    const bool match = !r.player && Matches(ctx, s, rows);
    if (args.pairIndex != -1 && (red || match)) {
        const QvTiming t = TimingOf(r, plus ? rows / 2 : rows);
        const QvCalIndices index = OthersIndices(rules.index, s.nGain, t.E, t.P, args.mode1, args.mode2, args.pairIndex,
                                                 s.nPixGain, ctx.cam.id.hasFlash != 0, r.player);
        const uint64_t count = n - O;
        QvPlanes planes;
        if (match) {
            planes.background = QvPlane(ctx.cal.m_apCurBkgBuf, index.current, 0, count);
            if (s.bNoiseApsc != 0) planes.gain = QvPlane(ctx.cal.m_pCurGainBuf, 0, count);
        } else {
            const uint64_t offset = RoiOffset(r);
            planes.background = QvPlane(ctx.cal.m_apBkgBuf, index.background, offset, count);
            if (sens) planes.gain = QvPlane(ctx.cal.m_apPscBuf, index.gain, offset, count);
        }
        QvCorrect8(std::span<uint8_t>(frame + O, count), planes.background, planes.gain);
        RecordPlanes(ctx, planes);
        if (rules.dotsAfterCal && planes.gain.p != nullptr)
            CorrectImageDots(frame, ctx.work[1].data(), static_cast<int32_t>(r.W), static_cast<int32_t>(rows),
                             r.colour ? 1 : 0, kBits8);
    }
    uint8_t* image = frame;
    if (!plus && rules.dataOffsetRow) {
        AppendRowCopy(frame, r.W, rows, doubleExposure ? rows - 1 : 0);
        image = frame + r.W;
    }
    if (s.nDynamicNr2 != 0) {
        std::memcpy(ctx.work[1].data(), image, n);
        BayerDenoise(ctx.work[1].data(), image, static_cast<int32_t>(r.W), static_cast<int32_t>(rows),
                     static_cast<int32_t>(s.nDynamicNr2), kBits8, r.colour ? 1 : 0);
    }
    return ConvertAndFinish(ctx, args, r, image, rows, kBits8, matrix);
}
