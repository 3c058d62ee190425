// Legend: S the settings record; F the bytes of one frame in memory; A the
// memory after the live buffer; n the frames it holds and c those the
// recording to disk counts on (whole 256-frame blocks, less one); d the frames
// asked for and N their bytes; q the 256-frame blocks that fit and r their
// frames; w, h the image's width and height and x, y its corner (unused) as a
// resize gives them; hd the HD ROI index.
#include "camera/memory_capacity.h"

#include "camera/frame_size.h"
#include "camera/less_or_zero.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/zoom.h"
#include "imagelib/image_bytes.h"
#include "platform/wide_int.h"

namespace {

constexpr uint32_t kRecMemoryDiskModes[] = {2, 3, 5};

// Live buffer of the cameras counted in sensor frames: 12 of them before
// firmware 154, then 18 raised to 16 KiB; 150 on the TR-M cameras; a fixed
// 24 MiB on the TRMH firmware.
constexpr uint32_t kSensorFramesFirstFirmware = 154;
constexpr uint32_t kOldSensorFrames = 12, kSensorFrames = 18, kSensorFramesBlock = 16384;
constexpr uint32_t kTrMiniSensorFrames = 150;
constexpr uint32_t kTrmhLiveBufferBytes = 24u << 20;
// The output size of the new-generation J6 camera's HD ROI indexes: 2 gives
// 1600 x 1200, the others above 1 give 1920 x 1080.
constexpr uint32_t kJ6Hd2Width = 1600, kJ6Hd2Height = 1200;
constexpr uint32_t kJ6HdWidth = 1920, kJ6HdHeight = 1080;

// Memory left after the live buffer; 0 when the live buffer takes it all.
uint64_t MemoryAfterLiveBuffer(const CameraView& cam) {
    return LessOrZero<uint64_t>(cam.memSize, ComputeLiveBufSize(cam));
}

}  // namespace

uint32_t ComputeLiveBufSize(const CameraView& cam) {
    if (cam.FlashPlayer() || cam.RawPlayer()) return 0;
    const auto frame = [&] { return ComputeFrameSize(cam, cam.file.Settings, 1); };
    const auto sensor = [&] { return ComputeSensorFrameSize(cam); };
    switch (cam.traits.liveBuffer) {
    case LiveBuffer::None: return 0;
    case LiveBuffer::Frames2: return 2 * frame();
    case LiveBuffer::Frames4: return 4 * frame();
    case LiveBuffer::Frames8: return 8 * frame();
    case LiveBuffer::Frames12: return 12 * frame();
    case LiveBuffer::SensorFrames:
        if (cam.id.firmware < kSensorFramesFirstFirmware) return kOldSensorFrames * sensor();
        return (kSensorFrames * sensor() + kSensorFramesBlock - 1) / kSensorFramesBlock * kSensorFramesBlock;
    case LiveBuffer::TrMini: return cam.TrmhFirmware() ? kTrmhLiveBufferBytes : kTrMiniSensorFrames * sensor();
    }
    return 0;
}

uint64_t ComputeMaxDiskFrames(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint64_t disk = cam.id.diskSize;
    const uint64_t ssd = cam.file.nSsdSpeed;
    if (disk == 0 || ssd == 0) return 0;
    const uint64_t F = ComputeFrameSize(cam, S, 0);
    if (F == 0 || S.nPeriodNs == 0) return 0;
    const uint64_t n = MemoryAfterLiveBuffer(cam) / F;
    uint64_t c = n & ~uint64_t{0xFF};
    if (c > 256) c -= 256;
    const uint64_t diskFrames = disk / F;
    // Bytes per second the recording produces.
    const uint64_t rate = F * 1000000000ull / S.nPeriodNs;
    if (ssd >= rate) return diskFrames;
    // Frames the memory absorbs while the disk lags behind; 128 bits, since the
    // product exceeds 64 bits for large frames at short periods.
    const uint128_t absorbed = static_cast<uint128_t>(c) * rate / (rate - ssd);
    if (absorbed > diskFrames) return diskFrames;
    return absorbed > n ? static_cast<uint64_t>(absorbed) : n;
}

uint64_t ComputeFrameCapacity(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const ModelGroup group = cam.traits.group;
    if (group == ModelGroup::KF || group == ModelGroup::BN) {
        uint32_t frames = 0;
        return cam.port.Read(kPortParamFrameCapacity, frames) ? frames : 0;
    }
    const uint64_t F = ComputeFrameSize(cam, S, 0);
    if (F == 0) return 0;
    const _CAMERA_SETTINGS& cur = cam.file.Settings;
    const uint64_t start = uint64_t{cur.nStartAddrHi} << 32 | cur.nStartAddrLo;
    bool toDisk = false;
    for (const uint32_t mode : kRecMemoryDiskModes) toDisk = toDisk || S.nProp == mode;
    const uint64_t end = toDisk && cam.id.diskSize != 0 ? cam.id.diskSize : cam.memSize;
    return end > start ? (end - start) / F : 0;
}

uint32_t ComputeStreamingDDRFrames(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint64_t F = ComputeFrameSourceSize(cam, S);
    const uint64_t A = MemoryAfterLiveBuffer(cam);
    const uint32_t d = S.nFrames;
    const uint64_t N = uint64_t{d} * F;
    if (A >= N) return d + 1;
    if (A == 0) return 0;  // N > 0, so F > 0 below
    if (S.nRecMode != 0) return static_cast<uint32_t>((A / F) & ~uint64_t{0xFF});
    const uint64_t q = A / (256 * F);
    const uint32_t r = static_cast<uint32_t>(256 * q);
    // The comparison is the camera's own 32-bit one.
    if (static_cast<uint32_t>(N / A + 1) * r > d + 1) return static_cast<uint32_t>(256 * (q - 1));
    return r;
}

uint32_t ComputeImageSizeInBytes(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    uint32_t w = S.nRoiWidth, h = S.nRoiHeight;
    if (!cam.RealSize()) {
        const uint32_t hd = S.nHdRoi;
        uint32_t x = 0, y = 0;
        switch (cam.traits.roiFamily) {
        case RoiFamily::P5:
            if (hd > 1) P5IndexToResizedROI(hd, x, y, w, h);
            break;
        case RoiFamily::Z5:
            if (hd > 1) Z5IndexToResizedROI(hd, x, y, w, h);
            break;
        case RoiFamily::J3:
            if (cam.traits.j3ByHdRoi || hd == 2) J3IndexToResizedROI(hd, x, y, w, h);
            break;
        case RoiFamily::J10:
            if (hd > 1) J10IndexToResizedROI(hd, x, y, w, h);
            break;
        case RoiFamily::J7:
            if (S.nHdZoom2R == 0) J7IndexToResizedSize(hd, w, h);
            break;
        case RoiFamily::J8:
            if (S.nHdZoom2R == 0) J8IndexToResizedSize(hd, w, h);
            break;
        case RoiFamily::J6:
            if (cam.id.newGen != 0 && hd > 1) {
                w = hd == 2 ? kJ6Hd2Width : kJ6HdWidth;
                h = hd == 2 ? kJ6Hd2Height : kJ6HdHeight;
            }
            break;
        case RoiFamily::None:
        case RoiFamily::J3S:
        case RoiFamily::J4:
        case RoiFamily::Z7:
        case RoiFamily::TR7:
        case RoiFamily::TR7M:
        case RoiFamily::Z9:
        case RoiFamily::TR9M: break;
        }
    }
    const int zoom = static_cast<int>(S.nImgZoom);
    const uint64_t pixels = uint64_t{static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(w)))} *
                            static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(h)));
    // A size beyond 32 bits is the image of no camera: none, rather than a
    // wrapped count smaller than what the settings describe.
    const uint64_t bytes = pixels * GetImageSizeBytes(S.nImgFormat, 1);
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}
