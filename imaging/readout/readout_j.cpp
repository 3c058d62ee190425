// The J-family read-out, the read-out of every newer camera: one pass under the
// port lock from the transfer plan through the port read, the frame header and
// the early returns to the decoding of the transferred bytes, and on to the
// stage that finishes the frame.
//
// Every size that comes from a frame's settings (which on a player come from a
// file) is checked against the camera and the work buffers before the port is
// asked for anything, and every decoder's output is bounded by its buffer.
//
// Legend: p the transfer plan and fs the settings of the frame; cur the
// camera's current settings; w, h the JPEG image's width and height, g its
// geometry; c the transfer's aligned bytes; n the bytes a buffer must hold; d
// the bits of one colour sample; r a decoder's result; v a depth looked for in
// a set.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "Ravelin.h"
#include "camera/zoom.h"
#include "imagelib/image_bytes.h"
#include "imagelib/packed_samples.h"
#include "imaging/decompress/pelinor.h"
#include "imaging/readout/j_decode.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/pipeline_extract.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

// QVP_JPEG 2: the caller receives the JPEG file behind its length.
constexpr uint32_t kJpegFileToCaller = 2;
constexpr size_t kJpegLengthBytes = 4;
// The compression ratio of a JPEG frame: 24-bit pixels per compressed byte, x 100.
constexpr uint64_t kJpegRatioScale = 300;
constexpr uint32_t kJpegComponents = 3;
// A 1016-wide region comes from the camera's JPEG encoder 1024 wide: the 8 extra
// columns (2 on the left) are cut off.
constexpr uint32_t kJpegSensorWidth = 1024, kJ4NarrowWidth = 1016;
constexpr int32_t kJpegCropExtra = 8, kJpegCropLeft = 2;
// Depths of decoded JPEG samples widened to 16 bits: grey 9-12, colour 27-36.
constexpr uint32_t kFirstWideGreyDepth = 9, kLastWideGreyDepth = 12;
constexpr uint32_t kWideColourDepths[] = {27, 30, 33, 36};
constexpr uint32_t kColourDepthBase = 24, kByteBits = 8;
// Twelve-bit samples brought down to the frame's depth, and 10-bit samples to 9.
constexpr uint32_t kNarrowedDepths[] = {9, 10, 11, 27, 30, 33};
constexpr uint32_t kNineBitDepths[] = {9, 27};
constexpr uint32_t kGreyDepthLimit = 12;
constexpr uint32_t kUnpackedBits = 12;
constexpr uint32_t kNineBits = 9;  // what a 9-bit frame's 10-bit samples are brought to
constexpr uint32_t kExpModeCameraMerge = 3;
// The raw-file player's frames of models 11 and 20 repeat row H - 3 in row H - 1;
// a new-generation camera's header fills the first 24 bytes of its first row.
constexpr uint32_t kRepeatedRowFromEnd = 3, kLastRowFromEnd = 1;
constexpr size_t kHeaderInFirstRowBytes = 24;

template <typename T, size_t N>
bool OneOf(T v, const T (&set)[N]) {
    return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

enum class Decoder : uint8_t { None, Jpeg, Unpack12, Pelinor, Unpack9, Unpack10 };

Decoder ChooseDecoder(const ReadOutContext& ctx, const JTransferPlan& p, const _CAMERA_SETTINGS& fs) {
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    if (cur.nJpeg != 0 && p.pipeline && !p.undecoded && ctx.cam.Fw().Has(kFwJpegEncoder)) return Decoder::Jpeg;
    // Images the camera built itself, and chroma-subsampled previews, arrive finished.
    if ((p.pipeline && (fs.nImgFormat == IMG_FMT_MONO8 || fs.nImgFormat == IMG_FMT_BGR24)) || p.preview)
        return Decoder::None;
    if (!p.packed) return Decoder::None;
    if (p.rule == JTransferRule::J6) return ctx.options.j6PlainFrames != 0 ? Decoder::Unpack12 : Decoder::Pelinor;
    if (p.bits == kUnpackedBits) return Decoder::Unpack12;
    if (p.bits == 9 && !p.pipeline) return Decoder::Unpack9;
    return Decoder::Unpack10;
}

uint64_t SampleBytes(const JTransferPlan& p) { return p.bits > kByteBits ? 2 : 1; }

struct JpegGeometry {
    uint32_t width, height;
    bool cropped;  // a 1016-wide region cut from the encoder's 1024 columns
    uint64_t Bytes() const { return uint64_t{width} * height * kJpegComponents; }
};

JpegGeometry JpegGeometryOf(const _CAMERA_SETTINGS& cur) {
    // The JPEG image's size, words 904 and 908 of the current settings.
    const uint32_t w = cur.anOutWindow[2], h = cur.anOutWindow[3];
    return {w, h, w == kJpegSensorWidth && cur.nRoiWidth == kJ4NarrowWidth};
}

// The bytes each work buffer must hold for the transfer and its decoding.
struct BufferNeeds {
    uint64_t bytes[kWorkBuffers] = {};
    void Need(uint32_t buffer, uint64_t n) { bytes[buffer] = std::max(bytes[buffer], n); }
};

// Bytes of the 16-bit samples that the whole groups of packedBytes unpack to.
uint64_t UnpackedBytes(const packed::SampleGroup& group, uint64_t packedBytes) {
    return packedBytes / group.bytes * group.samples * sizeof(uint16_t);
}

BufferNeeds NeedsOf(const ReadOutContext& ctx, const JTransferPlan& p, Decoder decoder) {
    BufferNeeds needs;
    const uint64_t c = p.alignedBytes;
    needs.Need(p.transferBuffer, c);
    switch (decoder) {
    case Decoder::Jpeg: {
        const JpegGeometry g = JpegGeometryOf(ctx.cam.file.Settings);
        needs.Need(2, JpegFrameFileBytes(c));
        if (ctx.cam.file.Settings.nJpeg != kJpegFileToCaller) {
            // Decoded pixels, perhaps widened to 16 bits; the crop's copy.
            needs.Need(p.transferBuffer, 2 * g.Bytes());
            if (g.cropped) needs.Need(2, g.Bytes());
        }
        break;
    }
    case Decoder::Unpack12: needs.Need(0, UnpackedBytes(packed::kGroup12, c)); break;
    case Decoder::Unpack10: needs.Need(0, UnpackedBytes(packed::kGroup10, c)); break;
    case Decoder::Unpack9: needs.Need(0, UnpackedBytes(packed::kGroup9, c)); break;
    case Decoder::Pelinor: needs.Need(0, uint64_t{p.width} * p.height * SampleBytes(p)); break;
    case Decoder::None: break;
    }
    return needs;
}

// The frame's region W x H within the camera's largest, and every buffer the
// read will use large enough.
bool FitsTheCamera(const ReadOutContext& ctx, const JTransferPlan& p, Decoder decoder) {
    const _CAMERA_FILE& camera = ctx.cam.file;
    if (p.regionWidth == 0 || p.regionHeight == 0) return false;
    if (p.regionWidth > camera.nMaxWidth || p.regionHeight > camera.nMaxHeight) return false;
    const BufferNeeds needs = NeedsOf(ctx, p, decoder);
    for (uint32_t i = 0; i < kWorkBuffers; ++i)
        if (needs.bytes[i] > ctx.work[i].size()) return false;
    return true;
}

// The header of the frame and the three values of its word 4.
void KeepHeader(const ReadOutContext& ctx, const JTransferPlan& p, const uint8_t* frame) {
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    LastFrame& last = ctx.lastFrame;
    const bool stamped = p.Player() || cur.bIrig != 0;
    if (stamped)
        std::memcpy(last.m_abFrameHeader, frame, kFrameHeaderBytes);
    else
        std::memset(last.m_abFrameHeader, 0, kFrameHeaderBytes);
    constexpr uint32_t kMarkerHwVersion = 128;
    const uint32_t w4 = LoadLE32(frame + kFrameHeaderWord4Offset);
    last.m_nFrameMarker =
        cur.nMarkerCfg != 0 && ctx.cam.id.hwVersion >= kMarkerHwVersion && cur.nJpeg == 0 ? w4 >> kHeaderMarkerBit : 0;
    last.m_bFrameTimeValid = cur.nJpeg == 0 && stamped ? 1 - ((w4 >> kHeaderTimeInvalidBit) & 1) : 0;
    last.m_nFrameAeSteps = w4 & kHeaderAeStepsMask;
}

QV_ERROR DecodeJpeg(const ReadOutContext& ctx, const ReadOutArgs& args, JDecodedFrame& frame) {
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    const JTransferPlan& p = frame.plan;
    uint8_t* pixels = ctx.work[p.transferBuffer].data();
    LastFrame& last = ctx.lastFrame;
    const JpegGeometry g = JpegGeometryOf(cur);
    last.m_nFrameAeSteps = 0;

    // The scan data: what the port reported, or the whole transfer.
    size_t scanBytes = frame.bytesRead;
    if (scanBytes == 0) {
        scanBytes = p.alignedBytes;
        last.m_nLastCmpRatio = 0;
    } else {
        last.m_nLastCmpRatio = static_cast<uint32_t>(kJpegRatioScale * g.width * g.height / scanBytes);
    }
    const std::span<uint8_t> fileBuffer = ctx.work[2];
    const size_t fileBytes =
        BuildJpegFrameFile(fileBuffer, static_cast<int>(g.width), static_cast<int>(g.height),
                           JpegFrameScale(ctx.cam.id.firmware, cur.nJpegQual), {pixels, scanBytes});

    if (cur.nJpeg == kJpegFileToCaller) {
        if (kJpegLengthBytes + fileBytes > CallerImageBytes(fs)) return QV_ERR_BUFFER_TOO_SMALL;
        auto* out = static_cast<uint8_t*>(args.buffer);
        StoreLE32(out, static_cast<uint32_t>(fileBytes));
        std::memcpy(out + kJpegLengthBytes, fileBuffer.data(), fileBytes);
        return QV_ERR_NONE;
    }

    // A frame the reader cannot decode is a transfer that went wrong.
    const int stride = static_cast<int>(g.width * kJpegComponents);
    if (ReadJPGFileData(fileBuffer.data(), static_cast<int>(fileBytes), stride, static_cast<int>(g.height), pixels) !=
        0)
        return QV_ERR_PORT;
    uint32_t width = g.width;
    if (g.cropped) {
        std::memcpy(fileBuffer.data(), pixels, g.Bytes());
        ExtractPipelineImageJ4Ex(fileBuffer.data(), pixels, kJ4NarrowWidth, static_cast<int32_t>(g.height),
                                 IMG_FMT_BGR24, kJpegCropExtra, kJpegCropLeft, 0);
        width = kJ4NarrowWidth;
    }
    const size_t area = size_t{width} * g.height;
    if (fs.nImgFormat == IMG_FMT_MONO8 || fs.nImgFormat == IMG_FMT_MONO16) KeepFirstOfThree(pixels, area);
    const uint32_t depth = fs.nPixDepth;
    frame.bits = kByteBits;
    if (depth >= kFirstWideGreyDepth && depth <= kLastWideGreyDepth) {
        WidenBytes(pixels, area, static_cast<int>(depth - kByteBits));
        frame.bits = depth;
    } else if (OneOf(depth, kWideColourDepths)) {
        WidenBytes(pixels, kJpegComponents * area, static_cast<int>((depth - kColourDepthBase) / kJpegComponents));
        frame.bits = depth / kJpegComponents;
    }
    frame.jpeg = true;
    frame.jpegWidth = width;
    frame.jpegHeight = g.height;
    frame.buffer = p.transferBuffer;
    return QV_ERR_NONE;
}

// Unpacks or decompresses the transfer into the first work buffer.
void DecodeSamples(const ReadOutContext& ctx, const ReadOutArgs& args, Decoder decoder, JDecodedFrame& frame) {
    const _CAMERA_SETTINGS& fs = args.file->Settings;
    const JTransferPlan& p = frame.plan;
    const uint8_t* in = ctx.work[p.transferBuffer].data();
    uint8_t* out = ctx.work[0].data();
    const size_t c = p.alignedBytes;
    const bool adjust = !p.rawPlayer && p.pipeline;
    frame.buffer = 0;
    switch (decoder) {
    case Decoder::Unpack12: {
        const size_t groups = c / packed::kGroup12.bytes;
        packed::UnpackGroups12(in, groups, out);
        const uint32_t depth = fs.nPixDepth;
        if (adjust && OneOf(depth, kNarrowedDepths) && ctx.cam.file.Settings.nExpMode != kExpModeCameraMerge) {
            const uint32_t d = depth > kGreyDepthLimit ? depth / 3 : depth;
            ShiftAndLimitSamples(out, groups * packed::kGroup12.samples, static_cast<int>(kUnpackedBits - d),
                                 static_cast<uint16_t>((1u << d) - 1));
            frame.bits = d;
        } else {
            frame.bits = kUnpackedBits;
        }
        break;
    }
    case Decoder::Pelinor:
        PelinorDecompress(out, in, static_cast<int>(c), static_cast<int>(p.width), static_cast<int>(p.height),
                          static_cast<int>(p.bits));
        break;
    case Decoder::Unpack9: packed::UnpackGroups9(in, c / packed::kGroup9.bytes, out); break;
    case Decoder::Unpack10: {
        const size_t groups = c / packed::kGroup10.bytes;
        packed::UnpackGroups10(in, groups, out);
        if (adjust && OneOf(fs.nPixDepth, kNineBitDepths)) {
            constexpr size_t kWholeGroupsOf = 8;
            const size_t samples = groups * packed::kGroup10.samples / kWholeGroupsOf * kWholeGroupsOf;
            FitNineBitSamples(out, samples, fs.nPixGain == 0);
            frame.bits = kNineBits;
        }
        break;
    }
    case Decoder::None:
    case Decoder::Jpeg: frame.buffer = p.transferBuffer; break;
    }
}

// Repairs of the raw-file player's frames before the host pipeline.
void RepairPlayerFrame(const ReadOutContext& ctx, JDecodedFrame& frame) {
    const JTransferPlan& p = frame.plan;
    const _CAMERA_SETTINGS& cur = ctx.cam.file.Settings;
    const std::span<uint8_t> samples = ctx.work[frame.buffer];
    const size_t rowBytes = size_t{p.width} * SampleBytes(p);
    if (p.rule == JTransferRule::P5 && p.height >= kRepeatedRowFromEnd && rowBytes * p.height <= samples.size())
        CopyRow(samples.data(), rowBytes, p.height - kRepeatedRowFromEnd, p.height - kLastRowFromEnd);
    if (ctx.cam.id.newGen != 0 && (cur.bIrig != 0 || cur.nAeEnable != 0)) {
        const size_t pitch = rowBytes * (ctx.cam.id.color != 0 ? 2 : 1);
        if (pitch + kHeaderInFirstRowBytes <= samples.size())
            HideHeaderInFirstRow(samples.data(), pitch, kHeaderInFirstRowBytes);
    }
}

}  // namespace

// Bytes of the finished image the caller's buffer holds: the frame's format
// over its zoomed region.
uint64_t CallerImageBytes(const _CAMERA_SETTINGS& fs) {
    const int zoom = static_cast<int>(fs.nImgZoom);
    const uint64_t w = static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(fs.nRoiWidth)));
    const uint64_t h = static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(fs.nRoiHeight)));
    return w * h * GetImageSizeBytes(fs.nImgFormat, 1);
}

QV_ERROR CameraReadDataJ(const ReadOutContext& ctx, const ReadOutArgs& args) {
    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();

    const _CAMERA_SETTINGS& fs = args.file->Settings;
    JDecodedFrame frame;
    frame.plan = PlanJTransfer(ctx.cam, *args.file, args.address,
                               {.mode1 = args.mode1,
                                .mode2 = args.mode2,
                                .flags = args.flags,
                                .rawReadTimestamps = ctx.options.rawReadTimestamps});
    const JTransferPlan& p = frame.plan;
    frame.bits = p.bits;
    // The Z group's cameras before the new generation record 8-bit samples of
    // whole sensor rows, as the oldest cameras do; no rule of this read-out
    // builds an image from such a frame. Its bytes still go undecoded to a
    // download or a copy.
    const bool decodes = !p.undecoded || p.flashPlayer;
    if (p.Player() && decodes && ctx.cam.traits.group == ModelGroup::Z && ctx.cam.id.newGen == 0)
        return QV_ERR_NOT_SUPPORTED;
    const Decoder decoder = ChooseDecoder(ctx, p, fs);
    if (!FitsTheCamera(ctx, p, decoder)) return p.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;

    uint8_t* transfer = ctx.work[p.transferBuffer].data();
    const uint32_t start = OS_GetTickCount();
    const QV_ERROR read =
        ReadTransfer(ctx.port, p.address, transfer, p.alignedBytes, p.portFlags, args.timeoutMs, frame.bytesRead);
    if (read != QV_ERR_NONE) return read;
    if (p.undecoded) AddUndecodedRead(ctx.stats, start, p.alignedBytes);

    if (p.toVideoOutput) return QV_ERR_NONE;
    KeepHeader(ctx, p, transfer);
    if (p.headerOnly) return QV_ERR_NONE;
    // Undecoded frames go to the caller as transferred; the flash-file player
    // delivers them processed.
    if (p.undecoded && !p.flashPlayer) {
        std::memcpy(args.buffer, transfer, p.alignedBytes);
        return QV_ERR_NONE;
    }

    if (decoder == Decoder::Jpeg) {
        const QV_ERROR r = DecodeJpeg(ctx, args, frame);
        if (r != QV_ERR_NONE || ctx.cam.file.Settings.nJpeg == kJpegFileToCaller) return r;
        return JCameraProcessedStage(ctx, args, frame);
    }
    DecodeSamples(ctx, args, decoder, frame);
    if (p.rawPlayer) RepairPlayerFrame(ctx, frame);
    if (p.pipeline && !p.rawPlayer && !(p.undecoded && p.flashPlayer)) return JCameraProcessedStage(ctx, args, frame);
    return JHostPipelineStage(ctx, args, frame);
}
