// Legend: fs the frame's settings, cur the camera's current settings; W, H, N,
// B, dx, dy, ox, oy as in the header; dc, dr the camera's dark columns and
// rows; plusRows 2 in the current plus mode, else 1; p the plan being made,
// w, h its width and height as signed numbers and n its samples; r a region's
// real size; z the zoom with its rounding; s a settings record; v a value
// held to 32 bits.
#include "imaging/readout/j_transfer_plan.h"

#include <algorithm>
#include <limits>

#include "Pixform.h"
#include "camera/roi_j4.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"
#include "camera/zoom.h"
#include "imaging/readout/readout_context.h"

using roi::Size;

namespace {

// Firmware of the J3 class from which frames are 10-bit samples whatever the depth.
constexpr uint32_t kFirstPackedJ3Firmware = 67;
// Rows the P5 windows by index add below the region.
constexpr uint32_t kIndexWindowRows = 8;
// Rows the Z5 and Z7 resizers add beyond their deltas.
constexpr uint32_t kZ5ExtraRows = 4;
constexpr uint32_t kZ7ExtraRows = 4;
// Dark columns a J6 window outside the predefined ones carries.
constexpr uint32_t kJ6WindowDarkColumns = 32;
using sizes::kSensor1016Width;
using sizes::kSuper1024Width;
// Dark columns a player frame loses when the camera removed them.
constexpr uint32_t kRemovedDarkColumns = 32;
// Pixel depths of 12-bit samples (grey, and colour from above 30).
constexpr uint32_t kWideGreyDepths[] = {11, 12};
constexpr uint32_t kWideColourDepthAbove = 30;
// Depths above this count three channels.
constexpr uint32_t kGreyDepthLimit = 16;
// Samples of 9 and 11 bits are stored as 10 and 12 bits.
constexpr uint32_t kOddDepth9 = 9, kOddDepth11 = 11;
constexpr uint32_t kJ6WideDepth = 9;  // from this depth J6 samples are stored as 12 bits
// Exposure modes in which the camera merges the two images itself.
constexpr uint32_t kExpModeCameraMerge2 = 2, kExpModeCameraMerge3 = 3;
// Preview frames: preview mode 1 on a live read, or on any read from firmware 165.
constexpr uint32_t kPreviewMode = 1;
constexpr uint32_t kPreviewAnyReadFirmware = 165;
// The HDMI output: mode 2 adds 4 to the port's mode sum from hardware revision
// 7; before it, a sum of 0 becomes 3. A sum above 2 sends the frame to the
// video output.
constexpr uint32_t kHdmiMode2 = 2;
constexpr uint32_t kHdmiAddRevision = 7;
constexpr int32_t kHdmiModeAdd = 4, kOldHdmiModeSum = 3;
constexpr int32_t kLastDeliveringModeSum = 2;
// Alignment of the transfer: the camera-memory page, 512 bytes for JPEG frames
// and the raw-file player without a memory configuration; 4096 bytes of header
// when only the header is read.
constexpr uint32_t kSmallPage = 512, kLargePage = 4096, kHeaderOnlyBytes = 4096;
constexpr uint32_t kNoZoom = 100;
constexpr uint64_t kZoomScale = 10000, kZoomRounding = 2;

bool HasPipelineBit(const _CAMERA_SETTINGS& s) { return (s.nPipeFlags & kPipe12BitFlag) != 0; }

uint32_t SampleDepth(uint32_t depth) { return depth > kGreyDepthLimit ? depth / 3 : depth; }

bool PackedByFormat(uint32_t format) { return format == IMG_FMT_MONO16 || format == IMG_FMT_BGR48; }

uint32_t Clamp32(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

struct Inputs {
    const CameraView& cam;
    const _CAMERA_FILE& frame;
    const _CAMERA_SETTINGS& fs;
    const _CAMERA_SETTINGS& cur;
    uint32_t dc, dr;
    uint32_t plusRows;
    bool newGen;
};

// Samples as deep as the frame's pixel depth, packed only for 16-bit formats.
void DepthSamples(const Inputs& in, JTransferPlan& p) {
    p.bits = SampleDepth(in.fs.nPixDepth);
    p.packed = PackedByFormat(in.fs.nImgFormat);
}

void ZoomDeltas(const Inputs& in, JTransferPlan& p, bool offsets) {
    const int zoom = static_cast<int>(in.cur.nImgZoom);
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    if (offsets)
        ZoomAdjustDeltaAndOffsets(zoom, w, h, p.dx, p.dy, p.ox, p.oy);
    else
        ZoomAdjustDelta(zoom, w, h, p.dx, p.dy);
}

uint64_t Area(uint64_t w, uint64_t h) { return w * h; }

// (W + dc) x H, or W x H when the camera removed the dark columns.
uint64_t WithDarkColumnsUnlessRemoved(const Inputs& in, const JTransferPlan& p) {
    const bool removed = p.pipeline && in.cur.bNoiseDkCol != 0;
    return Area(p.width + (removed ? 0 : in.dc), p.height);
}

// (W + dc) x (H + dr / plusRows): the sensor's own rows and dark columns.
uint64_t SensorRowsAndDark(const Inputs& in, const JTransferPlan& p) {
    return Area(p.width + in.dc, p.height + in.dr / in.plusRows);
}

// The deltas of the J7 and J8 resizers by the frame's HD settings.
void HdDeltas(const Inputs& in, JTransferPlan& p, bool player) {
    const bool j7 = in.cam.traits.roiFamily == RoiFamily::J7;
    const uint32_t cls = in.fs.nHdRoi;
    if (in.fs.nHdZoom2R != 0) {
        if (player)
            (j7 ? J7ResizedToResizedDeltaX : J8ResizedToResizedDeltaX)(cls, p.width, p.height, p.dx, p.dy, p.ox, p.oy);
        else
            (j7 ? J7ResizedToResizedDelta : J8ResizedToResizedDelta)(cls, p.width, p.height, p.dx, p.dy, p.ox, p.oy);
    } else {
        (j7 ? J7IndexToResizedDelta : J8IndexToResizedDelta)(cls, in.fs.nHdZoom, p.dx, p.dy, p.ox, p.oy);
    }
}

void J4Deltas(const Inputs& in, JTransferPlan& p) {
    const int dkcol = static_cast<int>(in.fs.bNoiseDkCol);
    if (in.frame.bSuper1024 == 0 || p.native) {
        J4RealToRealDelta(p.width, p.height, dkcol, p.dx, p.dy, p.ox, p.oy);
        return;
    }
    if (p.width == kSensor1016Width) p.width = kSuper1024Width;
    J4ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy);
}

// The extra columns and rows a resizing camera sends around the region W x H
// (and the region's offset in them, J7 and J8), before the image zoom.
void ResizerDeltas(const Inputs& in, JTransferPlan& p) {
    using R = JTransferRule;
    const int dkcol = static_cast<int>(in.fs.bNoiseDkCol);
    switch (p.rule) {
    case R::Z5: Z5ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy); break;
    case R::J10: J10ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy); break;
    case R::Z7:
        if (in.cam.traits.roiFamily == RoiFamily::Z7)
            Z7ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy);
        else
            TR7ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy);
        break;
    case R::Z9: Z9ResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy); break;
    case R::Hd: HdDeltas(in, p, false); break;
    case R::J3S: J3SResizedToResizedDelta(p.width, p.height, dkcol, p.dx, p.dy); break;
    default: break;
    }
}

// A player frame holds the sensor's window, but the resizer's extra columns
// and rows around the region stay what the camera would have sent: the
// players' emulation of the resizer resizes to them and cuts the region out.
void PlayerResizerDeltas(const Inputs& in, JTransferPlan& p) {
    ResizerDeltas(in, p);
    ZoomDeltas(in, p, p.rule == JTransferRule::Hd);
}

// The frame as a live camera sends it.
void LiveGeometry(const Inputs& in, JTransferPlan& p) {
    using R = JTransferRule;
    const int dkcol = static_cast<int>(in.fs.bNoiseDkCol);
    const Size region{p.width, p.height};
    uint64_t n = Area(p.width, p.height);
    switch (p.rule) {
    case R::Depth: DepthSamples(in, p); break;
    case R::J3:
        if (in.cam.id.firmware < kFirstPackedJ3Firmware) DepthSamples(in, p);
        break;
    case R::P5:
        n = in.cur.nHdRoi <= 1 ? WithDarkColumnsUnlessRemoved(in, p) : Area(p.width, p.height + kIndexWindowRows);
        break;
    case R::Z5Index:
        if (p.native)
            n = WithDarkColumnsUnlessRemoved(in, p);
        else if (in.cur.nHdRoi >= 2)
            n = Area(p.width, p.height + kIndexWindowRows);
        break;
    case R::Z5:
        if (p.native) {
            n = WithDarkColumnsUnlessRemoved(in, p);
            break;
        }
        ResizerDeltas(in, p);
        n = Area(p.width + p.dx, p.height + kZ5ExtraRows);
        ZoomDeltas(in, p, false);
        break;
    case R::J6:
        p.bits = 12;
        if (in.newGen && !p.native && !p.rawPlayer) {
            p.dx = J6IsPredefinedROI(p.width, p.height) ? 0 : kJ6WindowDarkColumns;
            n = Area(p.width + p.dx, p.height);
        } else {
            J6ResizedToRealSize(in.newGen, p.native, region.width, region.height, p.width, p.height);
            n = Area(p.width, p.height);
        }
        break;
    case R::J4:
        if (!in.newGen) {
            if (in.frame.nSensorVariant > 1) p.width = in.frame.nMaxWidth;
            n = SensorRowsAndDark(in, p);
            p.bits = 8;
            p.packed = false;
        } else if (in.frame.bSuper1024 == 0 || p.native) {
            J4Deltas(in, p);
            n = SensorRowsAndDark(in, p);
        } else {
            J4Deltas(in, p);
            n = Area(p.width + p.dx, p.height + p.dy);
            ZoomDeltas(in, p, false);
        }
        break;
    case R::J10:
        if (p.native) {
            n = SensorRowsAndDark(in, p);
            break;
        }
        ResizerDeltas(in, p);
        n = Area(p.width + p.dx, p.height + p.dy);
        ZoomDeltas(in, p, false);
        break;
    case R::Z10Fixed: n = p.native ? SensorRowsAndDark(in, p) : Area(p.width, p.height + in.dr); break;
    case R::Z9Fixed: n = p.native ? Area(p.width + in.dc, p.height) : Area(p.width, p.height + in.dr); break;
    case R::Z7:
        if (p.native) {
            n = Area(p.width + in.dc, p.height);
            break;
        }
        ResizerDeltas(in, p);
        n = Area(p.width + p.dx, p.height + p.dy + kZ7ExtraRows);
        ZoomDeltas(in, p, false);
        break;
    case R::Z9:
        if (p.native) {
            n = Area(p.width + in.dc, p.height);
            break;
        }
        ResizerDeltas(in, p);
        n = Area(p.width + p.dx, p.height + p.dy);
        ZoomDeltas(in, p, false);
        break;
    case R::Z16:
        // In its own geometry the camera sends every row with its dark columns.
        n = p.native ? Area(p.width + in.dc, p.height) : Area(p.width, p.height + in.dr);
        break;
    case R::Hd:
    case R::J3S:
        if (p.native) {
            J4RealToRealDelta(p.width, p.height, dkcol, p.dx, p.dy, p.ox, p.oy);
            n = SensorRowsAndDark(in, p);
            break;
        }
        ResizerDeltas(in, p);
        n = Area(p.width + p.dx, p.height + p.dy);
        ZoomDeltas(in, p, p.rule == R::Hd);
        break;
    }
    p.samples = Clamp32(n);
}

// The HD resizers whose raw-file frames keep the resizer's margins: J7 with
// memory configurations 2 to 4, J8 up to 4.
bool HdMarginsStored(const Inputs& in) {
    constexpr uint32_t kFirstJ7MarginConfig = 2, kLastMarginConfig = 4;
    const uint32_t mem = in.cam.id.memConfig;
    if (in.cam.traits.roiFamily == RoiFamily::J7) return mem >= kFirstJ7MarginConfig && mem <= kLastMarginConfig;
    return mem <= kLastMarginConfig;
}

// Dark columns a player frame keeps in its rows, for the later stages.
void KeepDarkColumns(const Inputs& in, JTransferPlan& p) {
    p.darkColumnsKept = true;
    if (in.fs.bNoiseDkCol == 0) p.width += in.dc;
}

// A player frame as the player stores it (the sensor's real geometry); false
// where the live rule holds for the player too.
bool PlayerGeometry(const Inputs& in, JTransferPlan& p) {
    using R = JTransferRule;
    if (p.native) return false;
    const bool raw = p.rawPlayer, both = p.rawPlayer || p.flashPlayer;
    const Size region{p.width, p.height};
    uint64_t n = 0;
    const auto realSize = [&](Size s) {
        p.width = s.width;
        p.height = s.height;
    };
    switch (p.rule) {
    case R::J3:
        if (!raw || !sizes::J3IndexRule(in.cam, in.fs)) return false;
        realSize(sizes::J3Index(in.fs.nHdRoi, region));
        n = Area(p.width, p.height);
        break;
    case R::P5:
    case R::Z5Index:
        if (!raw || in.cur.nHdRoi < 2) return false;
        realSize(sizes::P5Index(in.fs.nHdRoi, region));
        n = Area(p.width + in.dc, p.height + in.dr);
        break;
    case R::Z5:
        if (!raw) return false;
        PlayerResizerDeltas(in, p);
        realSize(in.cur.nHdRoi >= 2 ? sizes::Z5Index(in.fs.nHdRoi, region) : sizes::Z5Real(region));
        n = Area(p.width + in.dc, p.height);
        KeepDarkColumns(in, p);
        break;
    case R::J4:
        if (!raw || !in.newGen || (in.cam.id.capabilities & kCapsOwnCalibration) != 0) return false;
        J4Deltas(in, p);
        p.darkRowsInHeight = in.dr / in.plusRows;
        p.height += p.darkRowsInHeight;
        p.width += in.dc;
        n = Area(p.width, p.height);
        if (in.fs.bNoiseDkCol != 0) p.width -= kRemovedDarkColumns;
        break;
    case R::J10:
        if (!both) return false;
        PlayerResizerDeltas(in, p);
        realSize(in.cur.nHdRoi >= 2 ? sizes::J10Index(in.fs.nHdRoi, region) : sizes::J10Real(region));
        p.darkRowsInHeight = in.dr;
        p.height += in.dr;
        n = Area(p.width + in.dc, p.height);
        KeepDarkColumns(in, p);
        break;
    case R::Z10Fixed:
    case R::Z9Fixed:
    case R::Z16:
        if (p.rule == R::Z16 ? !raw : !both) return false;
        // The stored rows hold the dark columns the later stages keep: the
        // transfer counts them.
        n = Area(p.width + in.dc, p.height + in.dr);
        p.darkRowsInHeight = in.dr;
        p.height += in.dr;
        KeepDarkColumns(in, p);
        break;
    case R::Z7:
    case R::Z9:
        if (!both) return false;
        PlayerResizerDeltas(in, p);
        if (p.rule == R::Z9)
            realSize(sizes::Z9Real(region));
        else
            realSize(in.cam.traits.roiFamily == RoiFamily::Z7 ? sizes::Z7Real(region) : sizes::TR7Real(region));
        p.darkRowsInHeight = in.dr;
        p.height += in.dr;
        n = Area(p.width + in.dc, p.height);
        KeepDarkColumns(in, p);
        break;
    case R::Hd:
    case R::J3S:
        if (!raw) return false;
        if (p.rule == R::Hd && HdMarginsStored(in)) {
            HdDeltas(in, p, true);
            p.width += p.dx;
            p.height += p.dy;
            n = Area(p.width, p.height);
            break;
        }
        PlayerResizerDeltas(in, p);
        realSize(sizes::SensorWindow(in.cam, in.fs, region));
        p.darkRowsInHeight = in.dr;
        p.height += in.dr;
        p.width += in.dc;
        n = Area(p.width, p.height);
        p.darkColumnsKept = true;
        if (in.fs.bNoiseDkCol != 0) p.width -= kRemovedDarkColumns;
        break;
    case R::Depth:
    case R::J6: return false;
    }
    p.samples = Clamp32(n);
    return true;
}

// The sensor's own frame size of the region W x H, which an undecoded read of
// a camera-processed frame transfers.
Size SensorFrameOfRegion(const Inputs& in, const JTransferPlan& p, Size region) {
    using R = JTransferRule;
    switch (p.rule) {
    case R::J3: return sizes::J3IndexRule(in.cam, in.fs) ? sizes::J3Index(in.fs.nHdRoi, region) : region;
    case R::P5:
    case R::Z5Index: return in.fs.nHdRoi >= 2 ? sizes::P5Index(in.fs.nHdRoi, region) : region;
    case R::Z5: return in.fs.nHdRoi >= 2 ? sizes::Z5Index(in.fs.nHdRoi, region) : sizes::Z5Real(region);
    case R::J10: return in.fs.nHdRoi >= 2 ? sizes::J10Index(in.fs.nHdRoi, region) : sizes::J10Real(region);
    case R::J6: {
        Size r = region;
        J6ResizedToRealSize(in.newGen, p.native, region.width, region.height, r.width, r.height);
        return r;
    }
    case R::J4:
        if (region.width == kSensor1016Width) region.width = kSuper1024Width;
        return region;
    case R::Depth:
    case R::Z10Fixed:
    case R::Z7:
    case R::Z9:
    case R::Z9Fixed:
    case R::Z16:
    case R::Hd:
    case R::J3S: break;
    }
    return sizes::SensorWindow(in.cam, in.fs, region);
}

uint64_t PackedBytes(uint64_t samples, uint32_t bits) {
    switch (bits) {
    case 9: return samples * 9 / 8;
    case 10: return samples * 5 / 4;
    case 12: return samples * 6 / 4;
    default: return samples;
    }
}

}  // namespace

JTransferRule JTransferRuleOf(const CameraTraits& traits) {
    using R = JTransferRule;
    switch (traits.frame) {
    case FrameFamily::J3: return R::J3;
    case FrameFamily::P5: return traits.group == ModelGroup::Z ? R::Z5Index : R::P5;
    case FrameFamily::Z5: return R::Z5;
    case FrameFamily::J6: return R::J6;
    case FrameFamily::J4: return R::J4;
    case FrameFamily::Z10: return traits.withoutResizer ? R::Z10Fixed : R::J10;
    case FrameFamily::Z10Fixed: return R::Z10Fixed;
    case FrameFamily::Z7: return R::Z7;
    case FrameFamily::Z9: return traits.roiFamily == RoiFamily::Z9 ? R::Z9 : R::Z9Fixed;
    case FrameFamily::Z16: return R::Z16;
    case FrameFamily::J3SOrHd: return traits.roiFamily == RoiFamily::J3S ? R::J3S : R::Hd;
    case FrameFamily::Other: break;
    }
    return R::Depth;
}

JTransferPlan PlanJTransfer(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address,
                            const JReadRequest& request) {
    const _CAMERA_SETTINGS& fs = frame.Settings;
    const _CAMERA_SETTINGS& cur = cam.file.Settings;
    const Inputs in{.cam = cam,
                    .frame = frame,
                    .fs = fs,
                    .cur = cur,
                    .dc = cam.darkCols,
                    .dr = cam.darkRows,
                    // Plus mode halves the rows, whatever non-zero word says it is on.
                    .plusRows = cur.bPlus != 0 ? 2u : 1u,
                    .newGen = cam.id.newGen != 0};
    JTransferPlan p;
    p.rule = JTransferRuleOf(cam.traits);
    p.pipeline = HasPipelineBit(cur);
    p.native = frame.bRealSize != 0;
    p.rawPlayer = cam.RawPlayer();
    p.flashPlayer = cam.FlashPlayer();

    // Working geometry: the unbinned region, rows halved in plus mode. Sizes
    // from a stored record are checked against the camera by the read-out; here
    // they only must not wrap.
    const uint64_t binning = uint64_t{fs.nBinning} + 1;
    p.width = Clamp32(fs.nRoiWidth * binning);
    p.height = Clamp32(fs.nRoiHeight * binning / in.plusRows);
    const Size region{p.width, p.height};
    p.regionWidth = p.width;
    p.regionHeight = p.height;
    p.address = p.Player() && p.pipeline ? address : address / static_cast<int64_t>(in.plusRows);

    const uint32_t depth = fs.nPixDepth;
    p.widePixel = cam.Fw().Has(kFwWidePixels) && (std::find(std::begin(kWideGreyDepths), std::end(kWideGreyDepths),
                                                            depth) != std::end(kWideGreyDepths) ||
                                                  depth > kWideColourDepthAbove);

    constexpr int32_t kPassedToPort = kReadOutMemoryBlock | kReadOutSecondRawMode;
    const int32_t passed = request.flags & kPassedToPort;
    p.undecoded = (request.flags & ~kPassedToPort) != 0;

    // Twelve-bit samples where the camera merges or processes frames itself.
    const bool liveRead = !p.undecoded && !p.Player() && p.pipeline;
    const bool merge3 = frame.bFwXdrMerge != 0 && cur.nExpMode == kExpModeCameraMerge3;
    const bool merge2 = frame.bFwPipe12 != 0 && cur.nExpMode == kExpModeCameraMerge2;
    if (cam.traits.group == ModelGroup::Z)
        p.twelveBit = p.widePixel && p.pipeline;
    else if (p.rule == JTransferRule::J3 || p.rule == JTransferRule::P5)
        p.twelveBit = liveRead && merge3;
    else if (p.rule == JTransferRule::J4 || p.rule == JTransferRule::J3S || p.rule == JTransferRule::Hd)
        p.twelveBit = liveRead && (merge2 || merge3);
    p.bits = p.twelveBit ? 12 : 10;
    p.packed = true;

    if (!PlayerGeometry(in, p)) LiveGeometry(in, p);

    // A new-generation camera's frames on the raw-file player are as deep as the
    // pixel depth, unless the camera keeps its own calibration.
    if (p.rawPlayer && in.newGen && (cam.id.capabilities & kCapsOwnCalibration) == 0) {
        uint32_t bits = SampleDepth(depth);
        if (bits == kOddDepth9 || bits == kOddDepth11) ++bits;
        if (p.rule == JTransferRule::J6 && bits >= kJ6WideDepth) bits = 12;
        p.bits = bits;
        p.packed = PackedByFormat(fs.nImgFormat);
    }

    p.preview = fs.nPrevMode == kPreviewMode && (request.mode1 != 0 || cam.id.firmware >= kPreviewAnyReadFirmware);

    // Byte count.
    uint64_t count = p.packed ? PackedBytes(p.samples, p.bits) : p.samples;
    if (p.pipeline) {
        if (p.preview)
            count = count * 3 / 2;
        else if (!p.rawPlayer && fs.nImgFormat == IMG_FMT_BGR24)
            count = count * 3 * 8 / 10;
        else if (!p.rawPlayer && fs.nImgFormat == IMG_FMT_MONO8)
            count = count * 8 / 10;
        else if (!p.rawPlayer && fs.nImgFormat == IMG_FMT_BGR48)
            count = count * 3;
        if (fs.bPlus != 0) count *= 2;
        if (p.undecoded && !p.native) {
            const Size sensor = SensorFrameOfRegion(in, p, region);
            count = Area(sensor.width + in.dc, sensor.height + in.dr);
            if (fs.nImgFormat == IMG_FMT_MONO16)
                count = p.widePixel || p.rule == JTransferRule::J6 ? count * 3 / 2 : count * 5 / 4;
        }
        if (cur.nImgZoom != kNoZoom) {
            const uint64_t z = uint64_t{cur.nImgZoom} + kZoomRounding;
            count = count * z * z / kZoomScale;
        }
    }
    p.byteCount = Clamp32(count);

    // Alignment.
    if (p.rawPlayer && request.rawReadTimestamps != 0) {
        p.headerOnly = true;
        p.alignedBytes = kHeaderOnlyBytes;
    } else {
        const uint32_t page = cur.nJpeg != 0 || (p.rawPlayer && cam.id.memConfig == 0) ? kSmallPage : kLargePage;
        p.alignedBytes = Clamp32((uint64_t{p.byteCount} + page - 1) / page * page);
    }

    // Flags word of the port read.
    int32_t sum = request.mode1 + request.mode2;
    if (cam.id.hwRevision >= kHdmiAddRevision) {
        if (cur.nHdmiMode == kHdmiMode2) sum += kHdmiModeAdd;
    } else if (sum == 0 && cur.nHdmiMode == kHdmiMode2) {
        sum = kOldHdmiModeSum;
    }
    p.modeSum = sum;
    p.portFlags = sum + passed;
    p.toVideoOutput = sum > kLastDeliveringModeSum;
    p.transferBuffer = p.packed ? 1 : 0;
    return p;
}
