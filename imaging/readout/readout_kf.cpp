// The read-out of the text-protocol cameras (KF and BN): one frame through the
// port's data read, in one of three forms, and its border block.
// - raw: one byte per sensor pixel, converted by the image library (always for
//   BN, for KF when raw frames are asked for in camera memory or the caller
//   wants the bytes undecoded; on the raw-file player the frame is an image
//   read with the border after the frame's bytes);
// - compressed: the JPEG file behind its byte count, handed on unchanged;
// - decoded: B, G, R or grey bytes at the sensor area's size or half of it,
//   brought to the region's size here, and to the format asked for: grey, or
//   B, G, R with a grey sensor's sample in all three channels.
// Then the finishing pipeline. Each request names its frame and form in a
// TextFrameRequest at the head of the buffer the port fills.
//
// Legend: W x H the sensor area (region x (binning + 1)), N = W x H, S the
// transfer's bytes, w x h the output image (the region).
#include <cstring>

#include "Pixform.h"
#include "QvPort.h"
#include "imagelib/image_bytes.h"
#include "imaging/readout/border_block.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/kf_reduce.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

enum class KfForm : uint8_t { Raw, Compressed, Decoded };

constexpr uint32_t kDecodedTransferFactor = 4;  // a decoded frame's transfer: 4 bytes per sensor pixel
constexpr uint64_t kPlayerAlignMemConfig = 4096, kPlayerAlign = 512;
constexpr uint32_t kJpegPassThrough = 2;  // QVP_JPEG: the JPEG file goes to the caller
constexpr uint32_t kLengthWordBytes = 4;  // the compressed answer's byte count ahead of the file
constexpr uint32_t kBayerCodeShift = 3;   // Bayer code = (pixel layout + 3) & 3
constexpr uint32_t kRawSampleBits = 8;

uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// What one read does, decided before the port is touched.
struct KfRead {
    KfForm form = KfForm::Raw;
    bool undecoded = false;  // the caller wants the transferred bytes and the border
    bool player = false;     // the raw-file player: an image read with the border inside
    uint32_t W = 0, H = 0, w = 0, h = 0;
    uint64_t N = 0, S = 0;
    uint32_t frameFlags = 0;  // the request's flag word for the frame
    OutputPixels o{};         // the pixels the finishing works on and the caller receives
};

// The formats a decoded frame of bytes can be delivered in: grey bytes, and
// the colour formats (a grey sensor's sample in all three channels).
bool DecodedFormat(uint32_t format) {
    return format == IMG_FMT_GREY8 || format == IMG_FMT_MONO8 || format == IMG_FMT_BGR24 || format == IMG_FMT_XRGB32 ||
           format == IMG_FMT_XRGB32B || format == IMG_FMT_BGR48;
}

constexpr uint32_t kDecodedGreyDepth = 8;
constexpr uint32_t kBgrBytesDepth = 24, kBgrWordsMaxDepth = 48;

// Where the image is built and finished: in the caller's buffer, or for 4-byte
// pixels in work buffer 1, from which it is delivered.
uint8_t* ImageOf(const ReadOutContext& ctx, const KfRead& r, uint8_t* out) {
    return r.o.xrgb ? ctx.work[1].data() : out;
}

// The read's plan, or the result that ends it before any transfer.
QV_ERROR PlanKfRead(const ReadOutContext& ctx, const ReadOutArgs& args, KfRead& r) {
    const _CAMERA_SETTINGS& s = args.file->Settings;
    r.undecoded = (args.flags & kReadOutUndecoded) != 0;
    r.player = ctx.cam.RawPlayer();
    const bool bn = ctx.cam.traits.group == ModelGroup::BN;
    const uint32_t flags = s.nProcessingOff & ~uint32_t{kTextFrameBorder | kTextFramePassJpeg};
    const bool rawAsked = args.mode1 == 0 && (flags & kTextFrameRaw8) != 0;
    // An undecoded read asks for the raw form: the bytes as the camera streams them.
    if (r.player || bn || rawAsked || r.undecoded)
        r.form = KfForm::Raw;
    else
        r.form = s.nJpeg == kJpegPassThrough ? KfForm::Compressed : KfForm::Decoded;
    r.frameFlags = flags | (r.undecoded ? uint32_t{kTextFrameRaw8} : 0);
    if (r.form == KfForm::Compressed) r.frameFlags |= kTextFramePassJpeg;

    r.w = s.nRoiWidth;
    r.h = s.nRoiHeight;
    const uint64_t W = uint64_t{r.w} * (uint64_t{s.nBinning} + 1), H = uint64_t{r.h} * (uint64_t{s.nBinning} + 1);
    if (r.w == 0 || r.h == 0 || W > UINT32_MAX || H > UINT32_MAX) return QV_ERR_FAILED;
    r.W = static_cast<uint32_t>(W);
    r.H = static_cast<uint32_t>(H);
    r.N = W * H;
    r.S = r.form == KfForm::Raw ? r.N : kDecodedTransferFactor * r.N;
    if (r.player)
        r.S = RoundUp(r.N + kBorderDataBytes, ctx.cam.id.memConfig != 0 ? kPlayerAlignMemConfig : kPlayerAlign);
    // Sizes come from the settings (from a file on the player): the transfer
    // must fit the work buffer it goes to, the border request its own block.
    const std::span<uint8_t> work = ctx.work[0];
    if (r.S > work.size() || r.S > UINT32_MAX || r.S < sizeof(TextFrameRequest)) return QV_ERR_FAILED;
    if (r.undecoded || r.form == KfForm::Compressed) return QV_ERR_NONE;

    if (ctx.host == nullptr) return QV_ERR_FAILED;
    r.o = OutputPixelsOf(s.nImgFormat, s.nPixDepth);
    if (r.form == KfForm::Decoded) {
        if (!DecodedFormat(s.nImgFormat)) return QV_ERR_NOT_SUPPORTED;
        if (s.nBinning > kMaxDecodedBinning) return QV_ERR_FAILED;
        // Bytes decoded: grey bytes, B, G, R bytes, or B, G, R words of the
        // depth's channels for BGR48.
        if (r.o.format == IMG_FMT_BGR48) {
            if (r.o.depth <= kBgrBytesDepth || r.o.depth > kBgrWordsMaxDepth) return QV_ERR_NOT_SUPPORTED;
        } else {
            r.o.depth = r.o.format == IMG_FMT_BGR24 ? kBgrBytesDepth : kDecodedGreyDepth;
        }
        r.o.bytes = FinishingPixelBytes(r.o.depth);
    } else if (r.o.bytes > GetImageSizeBytes(r.o.format, 1)) {
        // The conversion writes the format's bytes per pixel; the finishing must
        // not treat the image as deeper than that.
        return QV_ERR_NOT_SUPPORTED;
    }
    const uint64_t imageBytes = uint64_t{r.w} * r.h * r.o.bytes;
    if (imageBytes > work.size() || (r.o.xrgb && imageBytes > ctx.work[1].size())) return QV_ERR_FAILED;
    return QV_ERR_NONE;
}

void PutRequest(uint8_t* at, int32_t mode, int64_t address, uint32_t flags) {
    StoreLE32(at + offsetof(TextFrameRequest, mode), static_cast<uint32_t>(mode));
    StoreLE32(at + offsetof(TextFrameRequest, frame), static_cast<uint32_t>(address));
    StoreLE32(at + offsetof(TextFrameRequest, flags), flags);
}

// One data read: the request at the head of `into`, the answer over it.
bool ReadRequested(ReadOutPort* port, uint8_t* into, uint32_t bytes, int32_t mode, int64_t address, uint32_t flags) {
    PutRequest(into, mode, address, flags);
    return port->ReadData(into, bytes) == 0;
}

// The frame's bytes (S) into work buffer 0 and its border block into `border`.
QV_ERROR TransferFrame(const ReadOutContext& ctx, const ReadOutArgs& args, const KfRead& r, BorderBytes& border) {
    uint8_t* work = ctx.work[0].data();
    const auto S = static_cast<uint32_t>(r.S);
    if (r.player) {
        uint32_t bytes = 0;
        if (ctx.port->ReadImage(static_cast<uint64_t>(args.address), 0, work, S, args.mode1, 0, &bytes) != 0)
            return QV_ERR_PORT;
        std::memcpy(border.data(), work + r.N, kBorderDataBytes);
        return QV_ERR_NONE;
    }
    if (!ReadRequested(ctx.port, work, S, args.mode1, args.address, r.frameFlags)) return QV_ERR_PORT;
    if (r.form == KfForm::Compressed) return QV_ERR_NONE;  // no border comes with the file
    const uint32_t borderFlags = (r.frameFlags & ~uint32_t{kTextFramePassJpeg}) | kTextFrameBorder;
    if (!ReadRequested(ctx.port, border.data(), kBorderDataBytes, args.mode1, args.address, borderFlags))
        return QV_ERR_PORT;
    return QV_ERR_NONE;
}

// The JPEG file behind its byte count L, handed on as it came: L must lie
// within the transfer and the caller's image.
QV_ERROR DeliverCompressed(const ReadOutContext& ctx, const ReadOutArgs& args, const KfRead& r) {
    const _CAMERA_SETTINGS& s = args.file->Settings;
    const uint8_t* work = ctx.work[0].data();
    const uint64_t L = LoadLE32(work);
    const uint64_t imageBytes = GetImageSizeBytes(s.nImgFormat, r.w * r.h);
    if (L > r.S - kLengthWordBytes || L + kLengthWordBytes > imageBytes) return QV_ERR_PORT;
    std::memcpy(args.buffer, work, L + kLengthWordBytes);
    return QV_ERR_NONE;
}

// A decoded frame brought to w x h into `image`: grey bytes for the grey
// formats (a colour frame made grey), B, G, R for the colour formats (a grey
// frame's sample in all three channels).
QV_ERROR BuildDecoded(const ReadOutContext& ctx, const ReadOutArgs& args, const KfRead& r, const BorderBytes& border,
                      uint8_t* image) {
    const _CAMERA_SETTINGS& s = args.file->Settings;
    const bool colour = border[kBorderSensorKindOffset] == kBorderColourSensor;
    // The delivered size, from the border the transport sent: the sensor area or
    // half of it, else the frame is not the one the settings describe.
    const uint32_t dw = BorderU16(border.data(), kBorderFrameWidthOffset);
    const uint32_t dh = BorderU16(border.data(), kBorderFrameHeightOffset);
    const bool full = dw == r.W && dh == r.H;
    const bool half = uint64_t{dw} * 2 == r.W && uint64_t{dh} * 2 == r.H;
    if (!full && !half) return QV_ERR_PORT;
    uint8_t* work = ctx.work[0].data();
    const DecodedShape shape{.W = r.W, .H = r.H, .c = colour ? 3u : 1u, .half = half, .binning = s.nBinning};
    ReduceDecodedFrame(work, shape);
    const uint64_t pixels = uint64_t{r.w} * r.h;
    if (r.o.depth == kDecodedGreyDepth) {
        if (colour) BgrToGrey(work, pixels);
        std::memcpy(image, work, pixels);
    } else {
        DecodedToBgr(work, shape.c, pixels, r.o.depth / 3, image);
    }
    return QV_ERR_NONE;
}

}  // namespace

QV_ERROR CameraReadDataKF(const ReadOutContext& ctx, const ReadOutArgs& args) {
    if (args.file == nullptr || args.buffer == nullptr) return QV_ERR_BAD_PARAMETER;
    KfRead r;
    if (const QV_ERROR planned = PlanKfRead(ctx, args, r); planned != QV_ERR_NONE) return planned;

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const uint32_t start = OS_GetTickCount();
    BorderBytes border{};
    if (const QV_ERROR read = TransferFrame(ctx, args, r, border); read != QV_ERR_NONE) return read;
    if (r.form == KfForm::Compressed) return DeliverCompressed(ctx, args, r);
    ctx.lastFrame.m_Border.Store(border.data());  // once, whole

    const _CAMERA_SETTINGS& s = args.file->Settings;
    auto* out = static_cast<uint8_t*>(args.buffer);
    const uint8_t* work = ctx.work[0].data();
    if (r.undecoded) {
        std::memcpy(out, work, r.S);
        std::memcpy(out + r.S, border.data(), kBorderDataBytes);
        AddUndecodedRead(ctx.stats, start, r.S);
        return QV_ERR_NONE;
    }
    uint32_t whiteBalance[9];
    const uint32_t* matrix = kIdentityColourMatrix;
    uint8_t* image = ImageOf(ctx, r, out);
    if (r.form == KfForm::Raw) {
        const bool bn = ctx.cam.traits.group == ModelGroup::BN;
        const uint32_t bayer = bn ? 0 : (border[kBorderPixelLayoutOffset] + kBayerCodeShift) & 3;
        const int32_t converted =
            ImgConvert8(ctx.host->ImageHandle(), static_cast<int32_t>(r.o.format),
                        static_cast<int32_t>(s.nCiThr * 256 + s.nCiMode), static_cast<int32_t>(bayer),
                        static_cast<int32_t>(s.nBinning), static_cast<int32_t>(r.W), static_cast<int32_t>(r.H), 0, 0,
                        static_cast<int32_t>(r.w), static_cast<int32_t>(r.h), work, image, kRawSampleBits, 0);
        if (converted == 0) return QV_ERR_FAILED;  // the image library refused the conversion: nothing was written
        if (r.player) {
            ctx.host->WhiteBalance(whiteBalance);
            matrix = whiteBalance;
        }
    } else if (const QV_ERROR built = BuildDecoded(ctx, args, r, border, image); built != QV_ERR_NONE) {
        return built;
    }
    FinishImage(*ctx.host, s, image, r.w, r.h, r.o.depth, matrix, ctx.work[0]);
    if (image != out) DeliverImage(r.o, image, out, uint64_t{r.w} * r.h);
    return QV_ERR_NONE;
}
