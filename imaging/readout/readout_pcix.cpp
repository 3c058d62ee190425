// The read-out of the PCI-X cameras: 8-bit gamma-coded samples through the
// PCI-X port plug-in, each transfer row led (or, on the first boards, also
// followed) by dark bytes. The dark bytes are dropped (and kept for the
// calibration procedures when they ask), the samples brought to 10-bit linear
// values, corrected against the calibration of the current conditions or a
// per-pixel polynomial response, cleared of hot pixels, and built into the
// image by the image library, which the finishing then bins, turns (the
// sensor is mounted upside down), flips and maps. The raw-file player stores
// the corrected 10-bit samples and skips to the build.
//
// Legend: W x R the frame's samples (region x (binning + 1)), D the dark bytes
// of a transfer row, S the leading ones skipped.
#include <algorithm>
#include <cstring>

#include "QvImageFilters.h"
#include "imaging/readout/built_frame_output.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/pcix_calibration.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "platform/os_clock.h"

namespace {

// The port's code for a DMA buffer that overflowed during the transfer.
constexpr int32_t kPortDmaOverrunResult = 3005;
// The camera information item the board is asked for before the polynomial
// correction; its answer is not used, but the board expects the request.
constexpr uint32_t kPciXInfoItem = 205;
constexpr uint32_t kSampleBits = 10;
constexpr uint32_t kSampleBytes = 2;
constexpr uint64_t kPlayerAlign = 4096;
constexpr int32_t kBuildMode = 0;      // the image library's full build
constexpr uint32_t kTablesAbove = 16;  // tone table and matrix only for colour output depths
constexpr int32_t kStripFlags = kReadOutMemoryBlock | kReadOutSecondRawMode;

uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// What one read does, decided before the port is touched.
struct PciXRead {
    uint32_t W = 0, R = 0;
    uint32_t D = 0, S = 0;  // dark bytes of a transfer row, the leading ones skipped
    uint32_t pitch = 0;     // bytes of a transfer row
    uint32_t transfer = 0;  // bytes asked of the port
    bool player = false;
    bool undecoded = false;
    uint64_t samplesBytes = 0;  // the W x R 10-bit samples
};

QV_ERROR PlanPciXRead(const ReadOutContext& ctx, const ReadOutArgs& args, PciXRead& r) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    const PciXRules& rules = PciXRulesOf(ctx.cam.traits.pciX);
    r.player = ctx.cam.RawPlayer();
    r.undecoded = (args.flags & ~kStripFlags) != 0;
    const PciXGeometry g = PciXGeometryOf(fs);
    r.W = g.W;
    r.R = g.R;
    const QV_ERROR refused = r.player ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    // The frame's region must be one the camera has; its settings may come from a file.
    if (r.W == 0 || r.R == 0 || r.W > ctx.cam.file.nMaxWidth || r.R > ctx.cam.file.nMaxHeight) return refused;
    r.samplesBytes = uint64_t{kSampleBytes} * r.W * r.R;
    uint64_t transfer = 0;
    if (r.player) {
        transfer = RoundUp(r.samplesBytes, kPlayerAlign);
    } else {
        r.D = ctx.cam.darkCols;
        r.S = r.D != 0 ? PciXLeadingSkip(rules, ctx.cam.id.hwVersion) : 0;
        if (r.S > r.D) return refused;
        r.pitch = r.D + r.W;
        transfer = uint64_t{r.pitch} * r.R;
    }
    if (transfer > UINT32_MAX) return refused;
    r.transfer = static_cast<uint32_t>(transfer);
    const uint64_t need = std::max<uint64_t>(transfer, r.samplesBytes);
    for (const std::span<uint8_t>& work : ctx.work)
        if (work.size() < need) return refused;
    return QV_ERR_NONE;
}

// The transfer into work buffer 0. A time-out keeps what arrived; the rest of
// the transfer is cleared, so no earlier frame's bytes show through.
QV_ERROR Transfer(const ReadOutContext& ctx, const ReadOutArgs& args, const PciXRead& r) {
    uint8_t* into = ctx.work[0].data();
    const int32_t mode = args.mode1 + args.mode2;
    const auto timeout = static_cast<uint32_t>(args.timeoutMs);
    uint32_t bytes = r.transfer;  // a port that reports nothing delivered everything
    const uint32_t start = OS_GetTickCount();
    const int32_t result =
        r.player ? ctx.port->ReadImage(static_cast<uint64_t>(args.address), 0, into, r.transfer, mode, timeout, &bytes)
                 : ctx.port->ReadImage(0, static_cast<uint32_t>(args.address), into, r.transfer, mode, timeout, &bytes);
    if (r.undecoded) AddUndecodedRead(ctx.stats, start, r.transfer);
    if (result == kPortDmaOverrunResult) return QV_ERR_DMA_OVERRUN;
    if (result != 0 && result != kPortTimeoutResult) return QV_ERR_PORT;
    if (result == kPortTimeoutResult && bytes < r.transfer) std::memset(into + bytes, 0, r.transfer - bytes);
    return QV_ERR_NONE;
}

// The calibration frames and their samples from `p` on: a walk over the
// frame when it holds W x R samples from p, else none.
calcorr::CalWalk FrameWalk(const ReadOutContext& ctx, const uint16_t* p, const PciXRead& r) {
    if (p == nullptr || ctx.cal.BytesFrom(p) / sizeof(uint16_t) < uint64_t{r.W} * r.R) return {};
    return {.p = p, .W = r.W};
}

// The polynomial planes' walk over the region, when every plane holds it:
// rows of the camera's maximum width plus the planes' own dark samples.
bool PlaneWalk(const ReadOutContext& ctx, const _CAMERA_SETTINGS& fs, const PciXRead& r, const float* (&planes)[4],
               calcorr::CalWalk& walk) {
    const PciXRules& rules = PciXRulesOf(ctx.cam.traits.pciX);
    const uint64_t rowLength = uint64_t{ctx.cam.file.nMaxWidth} + rules.planeDarks;
    if (r.W > rowLength - rules.planeDarks) return false;
    const uint64_t origin = uint64_t{fs.nRoiY} * rowLength + fs.nRoiX + rules.planeDarks;
    const uint64_t extent = origin + (uint64_t{r.R} - 1) * rowLength + r.W;
    for (uint32_t i = 0; i < 4; ++i) {
        const float* plane = ctx.cal.m_apMultiPscBuf[i].Data();
        if (plane == nullptr || ctx.cal.BytesFrom(plane) / sizeof(float) < extent) return false;
        planes[i] = plane + origin;
    }
    walk = {.W = r.W, .rowStep = static_cast<uint32_t>(rowLength - r.W)};
    return true;
}

// Background or response correction of the samples in work buffer 0, then
// the hot pixels.
void Calibrate(const ReadOutContext& ctx, const ReadOutArgs& args, const PciXRead& r) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    auto* samples = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    const std::span<uint16_t> v(samples, size_t{r.W} * r.R);
    ctx.lastFrame.m_pActiveBkgBuf = nullptr;
    ctx.lastFrame.m_pActiveGainBuf = nullptr;
    const bool match = fs.bNoiseAuto != 0 && r.R == ctx.cal.m_nCalRoiHeight;
    if (match) {
        const calcorr::CalWalk background = FrameWalk(ctx, ctx.cal.m_apCurBkgBuf[0].Data(), r);
        const calcorr::CalWalk gain = FrameWalk(ctx, ctx.cal.m_pCurGainBuf.Data(), r);
        ctx.lastFrame.m_pActiveBkgBuf = background.p;
        ctx.lastFrame.m_pActiveGainBuf = gain.p;
        PciXCurrentCalibration(v, background, gain, ctx.options.dcsOffset, ctx.options.bkgGain, fs.bNoiseApsc != 0);
    } else {
        const float* planes[4] = {};
        calcorr::CalWalk walk;
        if (fs.bNoiseRed == 0 || !PlaneWalk(ctx, fs, r, planes, walk)) return;
        uint32_t value = 0, value2 = 0;
        ctx.port->ReadInfo(kPciXInfoItem, &value, &value2);
        PciXPolynomial(v, planes, walk);
    }
    CorrectImageDots(ctx.work[0].data(), ctx.work[1].data(), static_cast<int32_t>(r.W), static_cast<int32_t>(r.R),
                     ctx.cam.id.color != 0 ? 1 : 0, static_cast<int32_t>(kSampleBits));
}

void LookupTable(ReadOutHost& host, void* image, uint32_t w, uint32_t h, uint32_t d) {
    host.ApplyLookupTableRaw(image, static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
}

}  // namespace

QV_ERROR CameraReadDataPCIX(const ReadOutContext& ctx, const ReadOutArgs& args) {
    if (args.file == nullptr || args.buffer == nullptr || ctx.port == nullptr) return QV_ERR_FAILED;
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    PciXRead r;
    const QV_ERROR planned = PlanPciXRead(ctx, args, r);
    if (planned != QV_ERR_NONE) return planned;
    const bool delivered = r.undecoded || (!r.player && ctx.options.bkgAcquiring != 0);
    const OutputPixels o = OutputPixelsOf(fs.nImgFormat, fs.nPixDepth);
    BuiltFrame built{
        .buffer = 0, .W = r.W, .R = r.R, .regionWidth = r.W, .binning = fs.nBinning, .depth = o.depth, .xrgb = o.xrgb};
    if (!delivered) {
        if (ctx.host == nullptr) return QV_ERR_FAILED;
        const QV_ERROR checked = CheckBuiltFrame(ctx, fs, built);
        if (checked != QV_ERR_NONE) return checked;
    }

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const QV_ERROR read = Transfer(ctx, args, r);
    if (read != QV_ERR_NONE) return read;

    auto* samples = reinterpret_cast<uint16_t*>(ctx.work[0].data());
    if (!r.player) {
        // The transfer to buffer 1, its picture's bytes back as linear samples.
        uint8_t* transfer = ctx.work[1].data();
        std::memcpy(transfer, ctx.work[0].data(), r.transfer);
        if (r.D != 0 && !ctx.xcal.empty()) {
            const PciXRules& rules = PciXRulesOf(ctx.cam.traits.pciX);
            PciXKeepDarkSamples(transfer, r.pitch, r.R, rules.xcalCount,
                                PciXSecondDarkGroup(rules, ctx.cam.id.hwVersion, r.W), ctx.xcal);
        }
        PciXDegammaRows(transfer, r.pitch, r.S, samples, r.W, r.R);
        Calibrate(ctx, args, r);
    }
    if (delivered) {
        std::memcpy(args.buffer, samples, r.samplesBytes);
        return QV_ERR_NONE;
    }

    // Built from a copy into buffer 0, full width and unbinned.
    const _CAMERA_SETTINGS& current = ctx.cam.file.Settings;
    std::memcpy(ctx.work[1].data(), samples, r.samplesBytes);
    const bool tables = current.nPixDepth > kTablesAbove;
    ImgBuild(ctx.host->ImageHandle(), kBuildMode, static_cast<int32_t>(r.W), static_cast<int32_t>(r.R),
             static_cast<int32_t>(kSampleBits), ctx.work[1].data(), ctx.work[2].data(), ctx.work[0].data(),
             ctx.cam.id.color != 0 ? 1 : 0, static_cast<int32_t>(ctx.cam.file.nBayerPattern),
             PciXDemosaicCode(ctx.cam.file.bRealSize, fs.nCiMode), static_cast<int32_t>(fs.nPixGain), 0,
             static_cast<int32_t>(o.depth), static_cast<int32_t>(fs.nDynamicNr2), static_cast<int32_t>(fs.nGaussFlt),
             static_cast<int32_t>(fs.nSharpen), static_cast<int32_t>(fs.nSharpenThr),
             tables ? ctx.host->ToneTable() : nullptr, tables ? ctx.host->ColourMatrix() : nullptr);
    const BuiltFrameFinish finish{
        .rotation = ctx.options.skipOrientation != 0 ? 0 : PciXRotationIndex(fs.nRotAngle),
        .flip = fs.nFlip,
        .lookupTable = fs.nLut != 0 ? LookupTable : nullptr,
    };
    FinishBuiltFrame(ctx, built, finish, static_cast<uint8_t*>(args.buffer));
    return QV_ERR_NONE;
}
