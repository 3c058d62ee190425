#include "camera/memory_capacity.h"

#include "camera/frame_size.h"
#include "camera/less_or_zero.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/zoom.h"
#include "imaging/pixel_utils.h"

namespace {

constexpr uint32_t kRecMemoryDiskModes[] = {2, 3, 5};

// Memory left after the live buffer; 0 when the live buffer takes it all.
uint64_t MemoryAfterLiveBuffer(const CameraView& cam) {
    return LessOrZero<uint64_t>(cam.memSize, ComputeLiveBufSize(cam));
}

}  // namespace

uint32_t ComputeLiveBufSize(const CameraView& cam) {
    const uint32_t model = cam.id.modelCode, iface = cam.id.interfaceType;
    if (iface == 3 || iface == 4) return 0;
    const auto frame = [&] { return ComputeFrameSize(cam, cam.file.Settings, 1); };
    const auto sensor = [&] { return ComputeSensorFrameSize(cam); };
    switch (model) {
    case 6:
    case 7:
    case 8:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 46:
    case 47: return 0;
    case 1: return 4 * frame();
    case 2:
    case 4: return 8 * frame();
    default: break;
    }
    if ((model >= 9 && model <= 11) || (model >= 18 && model <= 26)) return 12 * frame();
    if ((model >= 27 && model <= 36) || (model >= 38 && model <= 40)) {
        if (cam.id.firmware < 154) return 12 * sensor();
        constexpr uint32_t kBlock = 16384;
        return (18 * sensor() + kBlock - 1) / kBlock * kBlock;
    }
    if (model == 43 && cam.IsTrmh()) return 24u << 20;
    if (cam.traits.trMini) return 150 * sensor();
    return 2 * frame();  // 0, 3, 5 and unknown codes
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
    const unsigned __int128 absorbed = static_cast<unsigned __int128>(c) * rate / (rate - ssd);
    if (absorbed > diskFrames) return diskFrames;
    return absorbed > n ? static_cast<uint64_t>(absorbed) : n;
}

uint64_t ComputeFrameCapacity(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode;
    if (model >= 12 && model <= 17) {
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
        const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, hd = S.nHdRoi;
        uint32_t x = 0, y = 0;
        const RoiFamily family = cam.traits.roiFamily;
        if ((family == RoiFamily::P5 || family == RoiFamily::Z5) && hd > 1) {
            if (family == RoiFamily::P5)
                P5IndexToResizedROI(hd, x, y, w, h);
            else
                Z5IndexToResizedROI(hd, x, y, w, h);
        } else if (family == RoiFamily::J3 && ((model == 9 && sub == 3) || hd == 2)) {
            J3IndexToResizedROI(hd, x, y, w, h);
        } else if (model == 30 && sub < 5 && hd > 1) {
            J10IndexToResizedROI(hd, x, y, w, h);
        } else if (family == RoiFamily::J7 && S.nHdZoom2R == 0) {
            J7IndexToResizedSize(hd, w, h);
        } else if (family == RoiFamily::J8 && S.nHdZoom2R == 0) {
            J8IndexToResizedSize(hd, w, h);
        } else if (family == RoiFamily::J6 && cam.id.newGen != 0 && hd > 1) {
            w = hd == 2 ? 1600 : 1920;
            h = hd == 2 ? 1200 : 1080;
        }
    }
    const int zoom = static_cast<int>(S.nImgZoom);
    const uint32_t pixels = static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(w))) *
                            static_cast<uint32_t>(ZoomedValue(zoom, static_cast<int>(h)));
    return GetImageSizeBytes(S.nImgFormat, pixels);
}
